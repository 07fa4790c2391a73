# Platform-neutral core of the window shell.
target_sources(kova_webshell PRIVATE
  src/common/json.cpp)
