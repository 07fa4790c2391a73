# Writes the contents of INPUT as a C++ string constant into OUTPUT.
file(READ "${INPUT}" js)
string(FIND "${js}" ")__js__\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}" "// Generated from js/webshell.js.\n#include <string_view>\nnamespace webshell {\nextern const std::string_view k_global_script_template;\nconst std::string_view k_global_script_template = R\"__js__(${js})__js__\";\n}\n")
