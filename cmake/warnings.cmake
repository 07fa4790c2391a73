# Warnings live in one interface target that every project target links privately.
add_library(kova_warnings INTERFACE)
add_library(kova::warnings ALIAS kova_warnings)
target_compile_options(kova_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
