# CPack pre-build script for the disk image: puts a link to /Applications beside KOVA.app in the
# staged contents, so the image offers the usual drag-to-install.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY)
  message(FATAL_ERROR "applications_link.cmake runs from CPack only")
endif()
file(CREATE_LINK /Applications "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/Applications" SYMBOLIC)
