# kova_embed_application(TARGET <library> MANIFEST <file> NAMESPACE <ns> SYMBOL <name>)
#
# Runs kova-embed on the manifest source <file> and adds the generated source to <library>, whose
# users then include "generated_app.hpp" for `extern const webshell::generated::application
# <ns>::<name>` and the version constant. The production origin is KOVA_PRODUCTION_ORIGIN; the built-in
# modules' permissions are the file the window shell registers.
#
# The step reruns when the manifest, a policy file, the built-in permissions, an icon, any file of the
# frontend directory or kova-embed itself changes. The frontend and policy directories are globbed with
# CONFIGURE_DEPENDS, so added and removed files are noticed too; the manifest is a configure dependency,
# since it says where the frontend and the icons are.
function(kova_embed_application)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;MANIFEST;NAMESPACE;SYMBOL" "")
  foreach(required TARGET MANIFEST NAMESPACE SYMBOL)
    if(NOT arg_${required})
      message(FATAL_ERROR "kova_embed_application: ${required} is required")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kova_embed_application: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_property(builtin_permissions GLOBAL PROPERTY KOVA_WEBSHELL_BUILTIN_PERMISSIONS)
  if(NOT builtin_permissions)
    message(FATAL_ERROR "kova_embed_application: the window shell registered no built-in permissions")
  endif()

  get_filename_component(manifest "${arg_MANIFEST}" ABSOLUTE)
  get_filename_component(manifest_dir "${manifest}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")

  # Where the frontend and the icons are, for the dependencies only: kova-embed does the checking and
  # reports a broken manifest with a better message than CMake could, so read errors are ignored here.
  set(inputs "${manifest}" "${builtin_permissions}")
  file(READ "${manifest}" manifest_text)
  string(JSON frontend ERROR_VARIABLE json_error GET "${manifest_text}" build frontendDist)
  if(NOT json_error AND IS_DIRECTORY "${manifest_dir}/${frontend}")
    file(GLOB_RECURSE frontend_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${manifest_dir}/${frontend}/*")
    list(APPEND inputs ${frontend_files})
  endif()
  string(JSON icon_count ERROR_VARIABLE json_error LENGTH "${manifest_text}" bundle icon)
  if(NOT json_error AND icon_count GREATER 0)
    math(EXPR last "${icon_count} - 1")
    foreach(i RANGE ${last})
      string(JSON icon ERROR_VARIABLE json_error GET "${manifest_text}" bundle icon ${i})
      # A missing icon must reach kova-embed, which names it; as a dependency it would stop Ninja first.
      if(NOT json_error AND EXISTS "${manifest_dir}/${icon}")
        list(APPEND inputs "${manifest_dir}/${icon}")
      endif()
    endforeach()
  endif()
  file(GLOB policy_files CONFIGURE_DEPENDS "${manifest_dir}/permissions/*.json" "${manifest_dir}/capabilities/*.json")
  list(APPEND inputs ${policy_files})

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_generated")
  set(source "${out_dir}/${arg_TARGET}_generated.cpp")
  set(header "${out_dir}/generated_app.hpp")
  file(MAKE_DIRECTORY "${out_dir}")
  add_custom_command(
    OUTPUT "${source}" "${header}"
    COMMAND kova-embed
            --manifest "${manifest}"
            --production-origin "${KOVA_PRODUCTION_ORIGIN}"
            --builtin-permissions "${builtin_permissions}"
            --namespace "${arg_NAMESPACE}"
            --symbol "${arg_SYMBOL}"
            --output-source "${source}"
            --output-header "${header}"
    DEPENDS kova-embed ${inputs}
    COMMENT "Embedding the application described by ${arg_MANIFEST}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE "${source}" "${header}")
  target_include_directories(${arg_TARGET} PUBLIC "${out_dir}")
endfunction()
