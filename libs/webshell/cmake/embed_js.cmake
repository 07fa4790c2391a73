# Writes the contents of INPUT as a C++ string constant named NAME (in namespace webshell) into OUTPUT.
file(READ "${INPUT}" js)
string(FIND "${js}" ")__js__\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
get_filename_component(_source "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${_source}.\n#include <string_view>\nnamespace webshell {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"__js__(${js})__js__\";\n}\n")
