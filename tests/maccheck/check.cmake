# Runs one file of the macOS compile check (cmake -P). Two modes:
#   MODE=check    SOURCE must compile cleanly in PASS.
#   MODE=mistake  CASE names a seeded-mistake file (mistakes/*.cmake): its edit is applied to a copy
#                 of the source, and the copy must FAIL to compile with a diagnostic matching EXPECT.
# Other inputs: CLANGXX, CHECK_DIR (this directory), BUILD_DIR (the build tree), INCLUDES
# ("|"-separated include directories of the target), WARNINGS ("|"-separated warning options of the
# project), THIRD_PARTY (a directory of links to the third-party headers alone), WORK_DIR (scratch
# directory of this test).
#
# Passes:
#   host   the host's target and C++ library, Darwin's C declarations from libc/ and the frameworks
#          from sdk/; every macOS file.
#   arm64  the real target, arm64-apple-macos11, with nothing but sdk/ and the compiler's own
#          headers; only files that include no C++ library header. Availability errors here catch
#          an API newer than the deployment target.
#   darwin the real target with LLVM's C++ library (LIBCXX) configured as Apple ships it, its
#          availability rules on (libcxx/), Darwin's C library as libsystem/ declares it, the
#          third-party headers alone (THIRD_PARTY) and the frameworks from sdk/; every source the
#          macOS build compiles that needs a C++ library, with the definitions of its target
#          (DEFINES, "|"-separated). Nothing of the host's C library is in sight, so a Linux-only
#          call fails, and so does a C++ library feature newer than macOS 11. The compiler does not
#          define the Coroutines TS macro __cpp_coroutines, as clang 17 and later (Xcode 16's) no
#          longer do: code that finds coroutines only through it is caught here.
cmake_minimum_required(VERSION 3.25)

foreach(required CLANGXX CHECK_DIR BUILD_DIR THIRD_PARTY MODE WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check.cmake: ${required} is not set")
  endif()
endforeach()

if(MODE STREQUAL "mistake")
  # A case sets SOURCE (relative to the repository), FROM and TO (the edit), PASS, EXPECT (a regular
  # expression the compiler's output must match) and, optionally, TARGET (another target triple),
  # and HEADER with HEADER_FROM and HEADER_TO: an edit of a quoted header beside the source, whose
  # edited copy the source's copy then includes (a quoted include looks beside the including file
  # first).
  include("${CASE}")
  get_filename_component(_case_repo "${CHECK_DIR}/../.." ABSOLUTE)
  set(SOURCE "${_case_repo}/${SOURCE}")
endif()
foreach(required SOURCE PASS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check.cmake: ${required} is not set")
  endif()
endforeach()

get_filename_component(_source_dir "${SOURCE}" DIRECTORY)
get_filename_component(_name "${SOURCE}" NAME)
get_filename_component(_ext "${SOURCE}" LAST_EXT)

# Flags of every pass: every warning an error, and those this check exists for named
# explicitly (missing protocol methods, nullability, messages no interface declares, selectors
# nothing declares, implementations whose types disagree with their declarations).
set(_flags -fsyntax-only -std=c++20 -DKOVA_MACCHECK=1 -Wall -Wextra -Werror
    -Werror=protocol -Werror=incomplete-implementation -Werror=objc-method-access
    -Werror=nullability -Werror=nullability-completeness -Werror=nullable-to-nonnull-conversion
    -Werror=undeclared-selector -Werror=mismatched-parameter-types -Werror=mismatched-return-types
    -Werror=objc-designated-initializers -Werror=objc-missing-super-calls -Werror=implicit-retain-self
    -Werror=arc-retain-cycles -Werror=incompatible-pointer-types)
# The project's own warning set (kova::warnings), as a real build on a Mac applies it.
string(REPLACE "|" ";" _warnings "${WARNINGS}")
list(APPEND _flags ${_warnings})
if(_ext STREQUAL ".mm")
  list(APPEND _flags -x objective-c++ -fobjc-arc -fblocks)
else()
  list(APPEND _flags -x c++)
endif()

# Only the project's own include directories, in the source tree or the build tree (wherever that
# is): the host's toolkit headers (GTK, WebKit) must stay out of sight of macOS files, and
# -I /usr/include would put the host's C headers before the declaration headers. The third-party
# code kept in the source tree (third_party/) comes in through THIRD_PARTY, as system headers.
get_filename_component(_repo "${CHECK_DIR}/../.." ABSOLUTE)
get_filename_component(_build "${BUILD_DIR}" ABSOLUTE)
string(REPLACE "|" ";" _includes "${INCLUDES}")
set(_project_includes "")
foreach(dir IN LISTS _includes)
  string(FIND "${dir}/" "${_repo}/" _in_repo)
  string(FIND "${dir}/" "${_repo}/third_party/" _in_third_party)
  string(FIND "${dir}/" "${_build}/" _in_build)
  if((_in_repo EQUAL 0 AND NOT _in_third_party EQUAL 0) OR _in_build EQUAL 0)
    list(APPEND _project_includes "-I${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _project_includes)

if(PASS STREQUAL "host")
  list(APPEND _flags -fobjc-runtime=macosx-10.13 -isystem "${CHECK_DIR}/libc" -isystem "${CHECK_DIR}/sdk"
       -isystem "${THIRD_PARTY}")
  list(APPEND _flags ${_project_includes})
elseif(PASS STREQUAL "darwin")
  foreach(required LIBCXX)
    if(NOT DEFINED ${required})
      message(FATAL_ERROR "check.cmake: ${required} is not set for the darwin pass")
    endif()
  endforeach()
  if(NOT DEFINED TARGET)
    set(TARGET arm64-apple-macos11)
  endif()
  list(APPEND _flags "--target=${TARGET}" -nostdlibinc -nostdinc++
       -isystem "${CHECK_DIR}/libcxx" -isystem "${LIBCXX}" -isystem "${CHECK_DIR}/libsystem"
       -isystem "${THIRD_PARTY}" -isystem "${CHECK_DIR}/sdk"
       -Wunguarded-availability -Werror=unguarded-availability-new -Werror=unguarded-availability
       -U__cpp_coroutines)
  list(APPEND _flags ${_project_includes})
  string(REPLACE "|" ";" _defines "${DEFINES}")
  foreach(definition IN LISTS _defines)
    if(NOT definition STREQUAL "")
      list(APPEND _flags "-D${definition}")
    endif()
  endforeach()
  if(_ext STREQUAL ".mm")
    list(APPEND _flags -fobjc-runtime=macosx-11.0)
  endif()
elseif(PASS STREQUAL "arm64")
  if(NOT DEFINED TARGET)
    set(TARGET arm64-apple-macos11)
  endif()
  list(APPEND _flags "--target=${TARGET}" -nostdlibinc -nostdinc++ -isystem "${CHECK_DIR}/sdk"
       -Wunguarded-availability -Werror=unguarded-availability-new)
else()
  message(FATAL_ERROR "check.cmake: unknown pass '${PASS}'")
endif()

set(_compiled "${SOURCE}")
if(MODE STREQUAL "mistake")
  # The copy sits in the scratch directory; its own directory stays searchable for "local" headers.
  file(READ "${SOURCE}" _text)
  if(DEFINED FROM)
    string(FIND "${_text}" "${FROM}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "seeded mistake ${CASE}: the text to change is no longer in ${SOURCE}; "
                          "update the case to the current source:\n${FROM}")
    endif()
    string(REPLACE "${FROM}" "${TO}" _text "${_text}")
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(_compiled "${WORK_DIR}/${_name}")
  file(WRITE "${_compiled}" "${_text}")
  if(DEFINED HEADER)
    set(_header "${_case_repo}/${HEADER}")
    file(READ "${_header}" _header_text)
    string(FIND "${_header_text}" "${HEADER_FROM}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "seeded mistake ${CASE}: the text to change is no longer in ${_header}; "
                          "update the case to the current header:\n${HEADER_FROM}")
    endif()
    string(REPLACE "${HEADER_FROM}" "${HEADER_TO}" _header_text "${_header_text}")
    get_filename_component(_header_name "${_header}" NAME)
    file(WRITE "${WORK_DIR}/${_header_name}" "${_header_text}")
  endif()
  list(APPEND _flags -iquote "${_source_dir}")
endif()

execute_process(COMMAND "${CLANGXX}" ${_flags} "${_compiled}"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)

if(MODE STREQUAL "check")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "macOS compile check (${PASS}) failed for ${SOURCE}:\n${_out}")
  endif()
  message(STATUS "macOS compile check (${PASS}): ${SOURCE} is clean")
else()
  if(_rc EQUAL 0)
    message(FATAL_ERROR "seeded mistake ${CASE} compiled without error: the check missed it")
  endif()
  if(NOT _out MATCHES "${EXPECT}")
    message(FATAL_ERROR "seeded mistake ${CASE} failed, but not with the expected diagnostic "
                        "(${EXPECT}):\n${_out}")
  endif()
  message(STATUS "seeded mistake caught as expected:\n${_out}")
endif()
