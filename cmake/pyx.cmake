# pyx_library(NAME DIR DEPS...): a static library of every .cpp in DIR.
function(pyx_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  # The entry point and the start-up order link against every subsystem,
  # so they are built apart (pyx_app and the pyx executable).
  list(FILTER srcs EXCLUDE REGEX "/engine/(main|startup)\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
