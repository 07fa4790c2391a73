# Platform-neutral core of the window shell.
target_sources(kova_webshell PRIVATE
  src/common/json.cpp
  src/common/bridge.cpp
  src/common/policy.cpp
  src/common/context.cpp
  src/common/dispatch.cpp
  src/common/builder.cpp
  src/common/asset_origin.cpp
  src/common/links.cpp
  src/common/error_page.cpp
  src/common/downloads.cpp)
