# web.cmake: the browser build (under emcmake). The host's libraries are of
# no use here: zlib and libopenmpt come compiled for WebAssembly from
# PYX_WEB_DEPS (web/deps.sh builds them), and SDL2 is replaced by the
# browser's canvas, Web Audio and key events (platform/web/).
set(PYX_WEB_DEPS "" CACHE PATH "folder with include/ and lib/ of zlib and libopenmpt built with emcc")
if(NOT EXISTS "${PYX_WEB_DEPS}/lib/libopenmpt.a" OR NOT EXISTS "${PYX_WEB_DEPS}/lib/libz.a"
   OR NOT EXISTS "${PYX_WEB_DEPS}/lib/liblzma.a")
  message(FATAL_ERROR "PYX_WEB_DEPS must name a folder with lib/libz.a, lib/libopenmpt.a and lib/liblzma.a (web/deps.sh)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/imported.cmake)
pyx_imported_library(ZLIB::ZLIB "${PYX_WEB_DEPS}/lib/libz.a" "${PYX_WEB_DEPS}/include")
pyx_imported_library(PkgConfig::OPENMPT "${PYX_WEB_DEPS}/lib/libopenmpt.a" "${PYX_WEB_DEPS}/include")
# The xz decoder the entry unpacks the page's data archives with.
pyx_imported_library(PyxWeb::LZMA "${PYX_WEB_DEPS}/lib/liblzma.a" "${PYX_WEB_DEPS}/include")
# No threads in the browser build: the sound is pumped from the main thread.
add_library(Threads::Threads INTERFACE IMPORTED)

# The platform: the machine-independent files of platform/ and the browser's
# own in platform/web/ (the SDL2, thread and process files stay out).
function(pyx_web_platform)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/platform/(video_sdl|audio_sdl|audio_null|terminal|process)\\.cpp$")
  add_library(pyx_platform STATIC ${srcs})
  target_include_directories(pyx_platform PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(pyx_platform PUBLIC PkgConfig::OPENMPT)
endfunction()

# The two programs: pyx.js for a web page, a factory (createPyx) of which the
# page makes a new instance each time the show starts again at a part, and
# which unpacks the data archives the page fetched (web/pack.py) before the
# program runs; and pyx-node.js, the same engine run by node on the
# machine's own files (headless recordings).
function(pyx_web_programs)
  set(common -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
      -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
      # The frame loops yield to the browser in one place, the present, which
      # waits for the next animation frame. The module player never does.
      -sASYNCIFY=1 "-sASYNCIFY_REMOVE=[\"OpenMPT::*\",\"openmpt::*\",\"openmpt_*\",\"mpt::*\"]"
      -sASYNCIFY_STACK_SIZE=65536)
  target_link_libraries(pyx PRIVATE PyxWeb::LZMA)
  target_link_options(pyx PRIVATE ${common} -sENVIRONMENT=web -sINVOKE_RUN=0 -sMODULARIZE=1
                      -sEXPORT_NAME=createPyx "-sEXPORTED_RUNTIME_METHODS=[\"callMain\",\"FS\"]"
                      "-sEXPORTED_FUNCTIONS=[\"_main\",\"_malloc\",\"_free\",\"_pyx_webUnpack\",\"_pyx_webShowStep\",\"_pyx_webPaused\"]")
  add_executable(pyx-node ${CMAKE_SOURCE_DIR}/${PYX_ENTRY})
  target_link_libraries(pyx-node PRIVATE pyx_app PyxWeb::LZMA)
  target_link_options(pyx-node PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1)
endfunction()
