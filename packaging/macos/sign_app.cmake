# CPack pre-build script of the disk image: checks and signs the staged KOVA.app before CPack puts
# it into KOVA.dmg (a signature cannot be added to an app inside a finished image).
#   1. The bundle must load system libraries only (check_linkage.cmake, with otool).
#   2. KOVA_SIGN_IDENTITY set (a "Developer ID Application: ..." identity in the keychain): signed
#      with it, the hardened runtime on, a secure timestamp and entitlements.plist; then verified.
#      KOVA_LOCAL_BUILD=1 instead: an ad-hoc signature, which Apple silicon needs to run the program
#      at all, and the image is for this Mac only. Neither: refused, so that no unsigned image can
#      be mistaken for a release.
# Notarizing and stapling the finished image is scripts/package-macos.sh's part.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY)
  message(FATAL_ERROR "sign_app.cmake runs from CPack only")
endif()
file(GLOB _apps LIST_DIRECTORIES TRUE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.app")
list(LENGTH _apps _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "sign_app.cmake: expected one application bundle in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(APP "${_apps}")

set(_identity "$ENV{KOVA_SIGN_IDENTITY}")
if(_identity STREQUAL "" AND NOT "$ENV{KOVA_LOCAL_BUILD}" STREQUAL "1")
  message(FATAL_ERROR "refusing to build an unsigned release image: set KOVA_SIGN_IDENTITY to a Developer ID "
                      "Application identity, or KOVA_LOCAL_BUILD=1 for an image to try on this Mac only "
                      "(scripts/package-macos.sh does both and notarizes)")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/check_linkage.cmake")

find_program(_codesign codesign)
if(NOT _codesign)
  message(FATAL_ERROR "sign_app.cmake: codesign not found (xcode-select --install)")
endif()
# Inside out: whatever sits in Contents/Frameworks first, then the bundle itself.
file(GLOB _nested LIST_DIRECTORIES TRUE "${APP}/Contents/Frameworks/*")
if(_identity STREQUAL "")
  message(WARNING "KOVA_LOCAL_BUILD=1: ad-hoc signature only. This image is not a release: on another Mac "
                  "Gatekeeper refuses to open the app.")
  set(_sign --force --sign -)
else()
  set(_sign --force --timestamp --options runtime --sign "${_identity}")
endif()
foreach(item IN LISTS _nested)
  execute_process(COMMAND "${_codesign}" ${_sign} "${item}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "codesign failed for ${item}")
  endif()
endforeach()
execute_process(COMMAND "${_codesign}" ${_sign} --entitlements "${CMAKE_CURRENT_LIST_DIR}/entitlements.plist" "${APP}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "codesign failed for ${APP}")
endif()
execute_process(COMMAND "${_codesign}" --verify --deep --strict --verbose=2 "${APP}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the signature of ${APP} does not verify")
endif()
