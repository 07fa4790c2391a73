# What scripts/package-macos.sh refuses before any of Apple's tools runs (cmake -P). Each case: the
# environment (KOVA_* and VCPKG_ROOT only; nothing else of the caller's leaks in), the arguments,
# the exit status expected (2 refused, 3 accepted and then stopped because this is not a Mac) and a
# regular expression its message must match. No case may echo a credential.
# Inputs: SCRIPT, WORK_DIR.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(_key "${WORK_DIR}/AuthKey_TEST.p8")
file(WRITE "${_key}" "not a key\n")
set(_id "KOVA_SIGN_IDENTITY=Developer ID Application: Example (TEAM123456)")
set(_secret "s3cr3t-profile-name")
# A stand-in vcpkg checkout: what the script looks for in VCPKG_ROOT.
file(WRITE "${WORK_DIR}/vcpkg/scripts/buildsystems/vcpkg.cmake" "# stand-in\n")
set(_vcpkg "VCPKG_ROOT=${WORK_DIR}/vcpkg")

# name | environment (";"-separated in <>) | arguments | status | message
set(_cases
  "nothing set|||2|refusing to build an unsigned release image: KOVA_SIGN_IDENTITY is not set"
  "identity without notary credentials|${_id}||2|cannot be notarized"
  "notary credentials without identity|KOVA_NOTARY_PROFILE=${_secret}||2|unsigned release image"
  "development certificate|KOVA_SIGN_IDENTITY=Apple Development: Example (TEAM123456)<>KOVA_NOTARY_PROFILE=${_secret}||2|must be a \"Developer ID Application"
  "part of an API key|${_id}<>KOVA_NOTARY_KEY_ID=ABC123||2|needs all of KOVA_NOTARY_KEY, KOVA_NOTARY_KEY_ID and KOVA_NOTARY_ISSUER"
  "API key file missing|${_id}<>KOVA_NOTARY_KEY=${WORK_DIR}/missing.p8<>KOVA_NOTARY_KEY_ID=ABC123<>KOVA_NOTARY_ISSUER=${_secret}||2|does not name a key file"
  "unknown argument||--sign|2|unknown argument '--sign'"
  "release without VCPKG_ROOT|${_id}<>KOVA_NOTARY_PROFILE=${_secret}||2|VCPKG_ROOT is not set: the macos preset takes vcpkg's toolchain file from it"
  "local build without VCPKG_ROOT||--local|2|VCPKG_ROOT is not set"
  "VCPKG_ROOT without vcpkg|KOVA_LOCAL_BUILD=1<>VCPKG_ROOT=${WORK_DIR}/missing||2|VCPKG_ROOT is .*/missing, which holds no vcpkg checkout"
  "release with a keychain profile|${_id}<>KOVA_NOTARY_PROFILE=${_secret}<>${_vcpkg}||3|built on a Mac"
  "release with an API key|${_id}<>KOVA_NOTARY_KEY=${_key}<>KOVA_NOTARY_KEY_ID=ABC123<>KOVA_NOTARY_ISSUER=${_secret}<>${_vcpkg}||3|built on a Mac"
  "release with the hash of an identity|KOVA_SIGN_IDENTITY=0123456789abcdef0123456789ABCDEF01234567<>KOVA_NOTARY_PROFILE=${_secret}<>${_vcpkg}||3|built on a Mac"
  "local build by argument|${_vcpkg}|--local|3|built on a Mac"
  "local build by environment|KOVA_LOCAL_BUILD=1<>${_vcpkg}||3|built on a Mac"
  "local build flag other than 1|KOVA_LOCAL_BUILD=yes<>${_vcpkg}||2|unsigned release image")

set(_failures "")
foreach(case IN LISTS _cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 _name)
  list(GET case 1 _env)
  list(GET case 2 _args)
  list(GET case 3 _status)
  list(GET case 4 _expect)
  string(REPLACE "<>" ";" _env "${_env}")
  execute_process(COMMAND env -i "PATH=$ENV{PATH}" "HOME=${WORK_DIR}" ${_env} bash "${SCRIPT}" ${_args}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc STREQUAL _status)
    list(APPEND _failures "${_name}: exit status ${_rc}, expected ${_status}: ${_out}")
  elseif(NOT _out MATCHES "${_expect}")
    list(APPEND _failures "${_name}: message does not match '${_expect}': ${_out}")
  elseif(_out MATCHES "${_secret}|ABC123")
    list(APPEND _failures "${_name}: a credential appears in the output: ${_out}")
  endif()
endforeach()
if(_failures)
  list(JOIN _failures "\n" _text)
  message(FATAL_ERROR "package-macos.sh:\n${_text}")
endif()
list(LENGTH _cases _n)
message(STATUS "package-macos.sh: all ${_n} cases behave")
