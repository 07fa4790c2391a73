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
                                       src/cocoa/signals.mm)
  target_compile_options(kova_webshell PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)
  target_link_libraries(kova_webshell PRIVATE "-framework AppKit" "-framework WebKit")
else()
  target_sources(kova_webshell PRIVATE src/gtk/backend.cpp src/gtk/signals.cpp)
endif()

# js/webshell.js becomes a string constant in the build tree.
set(_js_in "${CMAKE_CURRENT_SOURCE_DIR}/js/webshell.js")
set(_js_out "${CMAKE_CURRENT_BINARY_DIR}/generated/webshell_js.cpp")
add_custom_command(
  OUTPUT "${_js_out}"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_js_in} -DOUTPUT=${_js_out} -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_js.cmake"
  DEPENDS "${_js_in}" "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_js.cmake"
  COMMENT "Embedding the global script interface")
target_sources(kova_webshell PRIVATE "${_js_out}")

# GLib's casting and auto-cleanup macros expand to C casts inside our code.
if(NOT APPLE)
  set_source_files_properties(src/gtk/backend.cpp src/gtk/signals.cpp PROPERTIES COMPILE_OPTIONS "-Wno-old-style-cast")
endif()
