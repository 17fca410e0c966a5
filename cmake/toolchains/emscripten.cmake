# Building for the web page (web/) with Debian's emscripten: its own platform
# file, with the compiler and linker run under NODE_PATH=/usr/share/nodejs, where
# Debian keeps the JavaScript modules (acorn) that emscripten's tools load. A
# node that is not Debian's own build does not look there by itself.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE TONEBIRD_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
if(NOT found EQUAL 0 OR NOT EXISTS "${TONEBIRD_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten not found (em-config): install Debian's emscripten package")
endif()
include(${TONEBIRD_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(TONEBIRD_NODE_PATH "/usr/share/nodejs" CACHE STRING "Where emscripten's tools find their node modules")
foreach(language C CXX)
  set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TONEBIRD_NODE_PATH})
  set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TONEBIRD_NODE_PATH})
endforeach()

# Libraries built for the page (zlib, libpng) live in a prefix of their own,
# named by scripts/build-web.sh.
set(TONEBIRD_WEB_PREFIX "" CACHE PATH "Install prefix of the libraries built for the web page")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TONEBIRD_WEB_PREFIX TONEBIRD_NODE_PATH)
if(TONEBIRD_WEB_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TONEBIRD_WEB_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} "${TONEBIRD_WEB_PREFIX}/lib/pkgconfig:${TONEBIRD_WEB_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(PKG_CONFIG_ARGN --static)
endif()
