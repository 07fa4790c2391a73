# The platform backend and the embedded global script interface.
if(APPLE)
  # Objective-C++ with automatic reference counting. The backend needs macOS 11 (the bridge's reply
  # handler, WKContentWorld), which Apple silicon needs anyway.
  enable_language(OBJCXX)
  if(CMAKE_OSX_DEPLOYMENT_TARGET AND CMAKE_OSX_DEPLOYMENT_TARGET VERSION_LESS 11.0)
    message(FATAL_ERROR "the macOS backend needs CMAKE_OSX_DEPLOYMENT_TARGET 11.0 or later "
                        "(it is ${CMAKE_OSX_DEPLOYMENT_TARGET})")
  endif()
  target_sources(kova_webshell PRIVATE src/cocoa/backend.mm src/cocoa/app_objects.mm src/cocoa/web_objects.mm
                                       src/cocoa/signals.mm src/cocoa/downloads.mm)
  target_compile_options(kova_webshell PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)
  target_link_libraries(kova_webshell PRIVATE "-framework AppKit" "-framework WebKit")
else()
  target_sources(kova_webshell PRIVATE src/gtk/backend.cpp src/gtk/signals.cpp src/gtk/website_data.cpp
                                       src/gtk/downloads.cpp)
endif()

# js/webshell.js becomes a string constant in the build tree; so does js/console.js, which only
# development builds use.
# pages/error.html, the page shown for a failed load, is embedded the same way.
foreach(_js IN ITEMS "js/webshell.js:k_global_script_template" "js/console.js:k_console_script"
                     "pages/error.html:k_error_page_template")
  string(REPLACE ":" ";" _js "${_js}")
  list(GET _js 0 _js_file)
  list(GET _js 1 _js_symbol)
  get_filename_component(_js_name "${_js_file}" NAME_WE)
  set(_js_in "${CMAKE_CURRENT_SOURCE_DIR}/${_js_file}")
  set(_js_out "${CMAKE_CURRENT_BINARY_DIR}/generated/${_js_name}_embedded.cpp")
  add_custom_command(
    OUTPUT "${_js_out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_js_in} -DOUTPUT=${_js_out} -DNAME=${_js_symbol}
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_js.cmake"
    DEPENDS "${_js_in}" "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_js.cmake"
    COMMENT "Embedding ${_js_file}")
  target_sources(kova_webshell PRIVATE "${_js_out}")
endforeach()

# Development builds (Debug: the dev, asan-ubsan and tsan presets) let web developers open the web
# inspector and see console messages on standard error; every other build keeps them off.
target_compile_definitions(kova_webshell PRIVATE $<$<CONFIG:Debug>:WEBSHELL_DEVELOPER_TOOLS>)

# GLib's casting and auto-cleanup macros expand to C casts inside our code.
if(NOT APPLE)
  set_source_files_properties(src/gtk/backend.cpp src/gtk/signals.cpp src/gtk/website_data.cpp src/gtk/downloads.cpp PROPERTIES COMPILE_OPTIONS "-Wno-old-style-cast")
endif()
