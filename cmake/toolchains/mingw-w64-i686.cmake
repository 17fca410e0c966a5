# 32-bit Windows (the instrument's own target), with Debian's mingw-w64.
#
# Floating point in SSE2 registers, never on the x87 stack, so that every
# float is rounded as the Linux build rounds it and the audio is the same sample
# for sample. Hosts may call in with a stack aligned to 4 bytes only (the
# 32-bit Windows convention); -mstackrealign keeps SSE spills safe then.
set(TONEBIRD_MINGW_TRIPLE i686-w64-mingw32)
set(TONEBIRD_MINGW_PROCESSOR x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
