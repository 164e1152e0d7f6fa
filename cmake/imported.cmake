# pyx_imported_library(TARGET FILE INCLUDE_DIR [LINK...]): TARGET stands for
# the static library FILE with its headers in INCLUDE_DIR and, when given,
# what it links against in turn (the browser's and Windows' own builds of
# zlib, libopenmpt and SDL2).
function(pyx_imported_library target file include)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${file}" INTERFACE_INCLUDE_DIRECTORIES "${include}")
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()
