# Builds the Debian package from the build tree with CPack, in a fresh scratch directory
# (cmake -P; inputs CPACK, CONFIG = the build tree's CPackConfig.cmake, OUT). CPack only installs
# what is already built: the program must have been built before (the package tests depend on it).
cmake_minimum_required(VERSION 3.25)
foreach(required CPACK CONFIG OUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_deb.cmake: ${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${OUT}, found ${count}:\n${out}")
endif()
message(STATUS "built ${debs}")
