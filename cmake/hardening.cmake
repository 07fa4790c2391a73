# Hardening of every Linux program the tree builds, as Debian builds its packages: position-independent
# executables, relocations resolved at start and then read-only (-z relro -z now), the stack
# protector, and, where the compiler optimises, glibc's checked string and memory functions
# (_FORTIFY_SOURCE needs optimisation; sanitizer and fuzzing builds bring their own checks).
if(APPLE)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT KOVA_SANITIZE AND NOT KOVA_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
