# Installation rules and packages of KOVA desktop: on macOS an application bundle, KOVA.app, in a
# drag-to-install disk image, KOVA.dmg; on Linux a Debian package with the program, a desktop
# entry and the icons in the hicolor theme. Identity, version and icons come from the manifest.
if(NOT TARGET kova-desktop)
  return()
endif()

# ------------------------------------------------------------------------------------------------
# The manifest: the one source of the product's name, identifier, version and icons.

set(_kova_manifest_file "${CMAKE_SOURCE_DIR}/kova-desktop/kova.conf.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kova_manifest_file}")
file(READ "${_kova_manifest_file}" _kova_manifest)
string(JSON KOVA_PRODUCT_NAME GET "${_kova_manifest}" productName)
string(JSON KOVA_VERSION GET "${_kova_manifest}" version)
string(JSON KOVA_IDENTIFIER GET "${_kova_manifest}" identifier)
string(JSON KOVA_MANIFEST_MINIMUM_SYSTEM GET "${_kova_manifest}" bundle macOS minimumSystemVersion)
string(JSON KOVA_PACKAGE_NAME GET "${_kova_manifest}" package packageName)
string(JSON KOVA_AUTHORS GET "${_kova_manifest}" package authors)
string(JSON _kova_description GET "${_kova_manifest}" package description)
# The description names the production host, which is a build setting.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" _kova_production_host "${KOVA_PRODUCTION_ORIGIN}")
string(REPLACE "{production_host}" "${_kova_production_host}" KOVA_DESCRIPTION "${_kova_description}")

# Icons are listed relative to the manifest's directory; the file name says the size.
set(_kova_icons_png "")
set(KOVA_ICON_ICNS "")
string(JSON _kova_icon_count LENGTH "${_kova_manifest}" bundle icon)
math(EXPR _kova_icon_last "${_kova_icon_count} - 1")
foreach(i RANGE ${_kova_icon_last})
  string(JSON _icon GET "${_kova_manifest}" bundle icon ${i})
  get_filename_component(_icon "${CMAKE_SOURCE_DIR}/kova-desktop/${_icon}" ABSOLUTE)
  if(_icon MATCHES "\\.icns$")
    set(KOVA_ICON_ICNS "${_icon}")
  elseif(_icon MATCHES "\\.png$")
    list(APPEND _kova_icons_png "${_icon}")
  endif()
endforeach()

# Who answers for the package: its Maintainer field, the changelog's signature, the AppStream
# update contact.
set(KOVA_MAINTAINER "KOVA desktop team <desktop@kova.app>" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")
set(KOVA_HOMEPAGE "https://kova.app/")
# One line that says what the program is (package managers and software centres show it beside the
# name), and a few sentences more for the Debian package's extended description.
set(KOVA_SUMMARY "Desktop shell for the ${KOVA_PRODUCT_NAME} web application")
# Lines of at most 80 columns, as Debian shows them; paragraphs apart by an empty line.
set(KOVA_LONG_DESCRIPTION
    "${KOVA_PRODUCT_NAME} desktop shows the ${KOVA_PRODUCT_NAME} web application (${KOVA_PRODUCTION_ORIGIN}) in a
window of its own, in the system's web engine (WebKitGTK), and keeps its
website data between starts.

Websites ask once before they send notifications or use the camera, the
microphone, screen sharing, the location or the clipboard, and the answer is
remembered until it is forgotten. Downloads go through a save dialog, and
pages that cannot be loaded say why and are tried again. Pages of the
application may download the current installer of the desktop program and
hand it to the system's opener.")

# ------------------------------------------------------------------------------------------------
# CPack settings common to both platforms. Only the "desktop" component is packaged, whatever
# other install rules the tree may gain.

set(CPACK_PACKAGE_NAME "${KOVA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${KOVA_AUTHORS}")
set(CPACK_PACKAGE_VERSION "${KOVA_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KOVA_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${KOVA_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KOVA_HOMEPAGE}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};desktop;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# The macOS packaging scripts run from CPack; they are copied on every platform when CMake runs, so
# a missing one fails configuration here too, not only on the first Mac package.
foreach(_kova_script IN ITEMS applications_link sign_app check_linkage)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/macos/${_kova_script}.cmake"
                 "${CMAKE_BINARY_DIR}/packaging/macos/${_kova_script}.cmake" COPYONLY)
endforeach()

if(APPLE)
  # ----------------------------------------------------------------------------------------------
  # macOS: KOVA.app with the manifest's identity, the ICNS icon, and a disk image KOVA.dmg.
  #
  # The manifest asks for macOS 10.13 at least, but the program is built for arm64 only, which
  # needs macOS 11 (and the backend requires 11 as well): the bundle says 11.0 then.
  set(KOVA_BUNDLE_MINIMUM_SYSTEM "${KOVA_MANIFEST_MINIMUM_SYSTEM}")
  if(KOVA_BUNDLE_MINIMUM_SYSTEM VERSION_LESS 11.0)
    message(STATUS "Info.plist: LSMinimumSystemVersion ${KOVA_MANIFEST_MINIMUM_SYSTEM} from the manifest raised "
                   "to 11.0 (arm64 only)")
    set(KOVA_BUNDLE_MINIMUM_SYSTEM 11.0)
  endif()
  set(KOVA_BUNDLE_EXECUTABLE "${KOVA_PRODUCT_NAME}")
  get_filename_component(KOVA_BUNDLE_ICON "${KOVA_ICON_ICNS}" NAME)
  set(_kova_plist "${CMAKE_BINARY_DIR}/packaging/Info.plist")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/macos/Info.plist.in" "${_kova_plist}" @ONLY)

  set_target_properties(kova-desktop PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME "${KOVA_BUNDLE_EXECUTABLE}"
    MACOSX_BUNDLE_INFO_PLIST "${_kova_plist}")
  target_sources(kova-desktop PRIVATE "${KOVA_ICON_ICNS}")
  set_source_files_properties("${KOVA_ICON_ICNS}" TARGET_DIRECTORY kova-desktop
                              PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  install(TARGETS kova-desktop BUNDLE DESTINATION . COMPONENT desktop)

  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_PACKAGE_FILE_NAME "${KOVA_PRODUCT_NAME}")  # KOVA.dmg
  set(CPACK_DMG_VOLUME_NAME "${KOVA_PRODUCT_NAME}")
  set(CPACK_DMG_FORMAT UDZO)
  # Before the image is made: the /Applications link, then the load-command check and the signature
  # of the staged app (sign_app.cmake refuses an unsigned image unless KOVA_LOCAL_BUILD=1).
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_BINARY_DIR}/packaging/macos/applications_link.cmake"
                              "${CMAKE_BINARY_DIR}/packaging/macos/sign_app.cmake")
else()
  # ----------------------------------------------------------------------------------------------
  # Linux: /usr/bin/kova-desktop, its desktop entry named after the application identifier (the
  # GTK application id, which desktops match windows by), and the icons under that same name.
  include(GNUInstallDirs)
  install(TARGETS kova-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT desktop)

  set(KOVA_PROGRAM kova-desktop)
  set(_kova_entry "${CMAKE_BINARY_DIR}/packaging/${KOVA_IDENTIFIER}.desktop")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/linux/desktop-entry.in" "${_kova_entry}" @ONLY)
  install(FILES "${_kova_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT desktop)

  # "WxH.png" goes to WxH, "WxH@2x.png" (the same size at double scale) to the directory of twice
  # the size: 128x128@2x.png is the 256x256 icon.
  foreach(icon IN LISTS _kova_icons_png)
    get_filename_component(_name "${icon}" NAME)
    if(NOT _name MATCHES "^([0-9]+)x([0-9]+)(@2x)?\\.png$")
      message(FATAL_ERROR "icon ${_name}: the file name must say its size (WxH.png or WxH@2x.png)")
    endif()
    set(_w ${CMAKE_MATCH_1})
    set(_h ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_3)
      math(EXPR _w "${_w} * 2")
      math(EXPR _h "${_h} * 2")
    endif()
    install(FILES "${icon}" RENAME "${KOVA_IDENTIFIER}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_w}x${_h}/apps" COMPONENT desktop)
  endforeach()

  # What Debian asks of every package: its copyright, its changelog (compressed without a time
  # stamp, as dpkg-deb's reproducible packages have them) and a manual page; and the AppStream
  # metadata that software centres describe the application with.
  set(_kova_doc "${CMAKE_INSTALL_DATADIR}/doc/${KOVA_PACKAGE_NAME}")
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/linux/copyright" DESTINATION "${_kova_doc}" COMPONENT desktop)
  set(_kova_manual "${CMAKE_BINARY_DIR}/packaging/${KOVA_PROGRAM}.1")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/linux/${KOVA_PROGRAM}.1.in" "${_kova_manual}" @ONLY)
  find_program(KOVA_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz" "${_kova_manual}.gz"
    COMMAND "${KOVA_GZIP}" -9n -c "${CMAKE_CURRENT_LIST_DIR}/linux/changelog" > "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    COMMAND "${KOVA_GZIP}" -9n -c "${_kova_manual}" > "${_kova_manual}.gz"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/linux/changelog" "${_kova_manual}"
    COMMENT "Compressing the changelog and the manual page"
    VERBATIM)
  add_custom_target(kova_package_docs ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz" "${_kova_manual}.gz")
  install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${_kova_doc}" COMPONENT desktop)
  install(FILES "${_kova_manual}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT desktop)
  set(_kova_metainfo "${CMAKE_BINARY_DIR}/packaging/${KOVA_IDENTIFIER}.metainfo.xml")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/linux/metainfo.xml.in" "${_kova_metainfo}" @ONLY)
  install(FILES "${_kova_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT desktop)

  # The compiler's version notes (.comment) are of no use in the installed program.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${KOVA_PROGRAM}\"
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT desktop)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kova-desktop_0.1.0_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOVA_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION web)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary of a Debian package is not a sentence: it starts in lower case. CPack puts it
  # before the extended description.
  string(SUBSTRING "${KOVA_SUMMARY}" 0 1 _kova_first)
  string(SUBSTRING "${KOVA_SUMMARY}" 1 -1 _kova_rest)
  string(TOLOWER "${_kova_first}" _kova_first)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_kova_first}${_kova_rest}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KOVA_LONG_DESCRIPTION}")
  # Depends: from the libraries the program links (dpkg-shlibdeps), so it names WebKitGTK and GTK;
  # the programs the update installer runs, /usr/bin/curl and /usr/bin/xdg-open; and the
  # certificate authorities, without which every https page and download fails its certificate
  # check (the libraries only recommend them).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, curl, xdg-utils")
endif()

include(CPack)
