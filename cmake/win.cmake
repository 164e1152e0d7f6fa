# win.cmake: the Windows build (win/toolchain.cmake, mingw-w64). zlib,
# libopenmpt and SDL2 come compiled for Windows from PYX_WIN_DEPS (win/deps.sh
# builds them) and are linked in, with the C++ and threads runtimes, so the
# program needs no library beyond Windows' own.
set(PYX_WIN_DEPS "" CACHE PATH "folder with include/ and lib/ of zlib, libopenmpt and SDL2 built for Windows")
foreach(lib libz.a libopenmpt.a libSDL2.a)
  if(NOT EXISTS "${PYX_WIN_DEPS}/lib/${lib}")
    message(FATAL_ERROR "PYX_WIN_DEPS must name a folder with lib/libz.a, lib/libopenmpt.a and lib/libSDL2.a (win/deps.sh)")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/imported.cmake)
pyx_imported_library(ZLIB::ZLIB "${PYX_WIN_DEPS}/lib/libz.a" "${PYX_WIN_DEPS}/include")
pyx_imported_library(PkgConfig::OPENMPT "${PYX_WIN_DEPS}/lib/libopenmpt.a" "${PYX_WIN_DEPS}/include")
# SDL2 and the system libraries its Windows backends call.
pyx_imported_library(PkgConfig::SDL2 "${PYX_WIN_DEPS}/lib/libSDL2.a" "${PYX_WIN_DEPS}/include/SDL2"
  kernel32 user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32)
find_package(Threads REQUIRED)

# Everything static (libstdc++, libgcc, winpthreads) and stripped; the
# console subsystem, entered through wmain for a UTF-16 command line.
add_link_options(-static -municode -s)
# GCC keeps the stack 16-byte aligned on Windows, so a 32- or 64-byte
# vector spilled there must not be moved with an aligned instruction.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# The platform: the machine-independent files of platform/, the SDL2
# display and sound, and Windows' own in platform/win/ (the POSIX process,
# terminal, file system and environment files stay out).
function(pyx_win_platform)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/win/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/platform/(terminal|process|posix)\\.cpp$")
  add_library(pyx_platform STATIC ${srcs})
  target_include_directories(pyx_platform PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(pyx_platform PUBLIC PkgConfig::SDL2 PkgConfig::OPENMPT Threads::Threads)
endfunction()
