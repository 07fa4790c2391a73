# KOVA_SANITIZE: "", "address;undefined" or "thread". Applied to every target of the tree.
set(KOVA_SANITIZE "" CACHE STRING "Sanitizers to build with (address;undefined or thread)")
if(KOVA_SANITIZE)
  list(JOIN KOVA_SANITIZE "," _kova_san)
  add_compile_options(-fsanitize=${_kova_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_kova_san})
  if("undefined" IN_LIST KOVA_SANITIZE)
    # The vptr check cannot judge objects made by libraries built without RTTI, as the web engine
    # is: its own std::shared_ptr releases, resolved to our instrumented copy of the template,
    # would be reported as "invalid vptr".
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()
