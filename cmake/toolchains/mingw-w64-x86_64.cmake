# 64-bit Windows, with Debian's mingw-w64. Floating point is SSE2 on x86-64.
set(TONEBIRD_MINGW_TRIPLE x86_64-w64-mingw32)
set(TONEBIRD_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
