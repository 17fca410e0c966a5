# The layering rule: portable code includes no platform header. A platform
# binding lives in its own files behind a small interface: the toolkit's x11/,
# win32/ and web/ folders, files named for their platform (*_x11, *_win32,
# *_posix, *_dlopen) and the framework's DllMain (dll_main.cpp). Everything
# else in framework/, synth/, editor/ and the host library (host/ itself,
# host/midi/, host/render/) is portable. The command-line host's other files
# (host/cli/) are a program's, not a library's, and are left to it.
#
# cmake -DSOURCE_DIR=<repository> -P cmake/check_layering.cmake
# fails, naming each file and include, when portable code breaks the rule.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layering.cmake: pass -DSOURCE_DIR=<repository>")
endif()

set(portable_globs
  framework/*.h framework/*.cpp
  synth/*.h synth/*.cpp
  editor/*.h editor/*.cpp
  host/*.h host/*.cpp
)
set(portable_recursive_globs
  framework/*.h framework/*.cpp
  synth/*.h synth/*.cpp
  editor/*.h editor/*.cpp
  host/midi/*.h host/midi/*.cpp
  host/render/*.h host/render/*.cpp
)
set(platform_file "(^|/)(x11|win32|web)/|_(x11|win32|posix|dlopen)\\.(h|cpp)$|^framework/dll_main\\.cpp$")

# Window systems, Win32, POSIX, the browser's (emscripten) and audio-system headers.
set(platform_header
  "X11/|xcb/|GL/|jack/|alsa/|pulse/|Cocoa/|AppKit/|CoreFoundation/|sys/|emscripten"
  "|windows\\.h|windef\\.h|winbase\\.h|winuser\\.h|wingdi\\.h|winnt\\.h|winerror\\.h"
  "|winreg\\.h|winsock2?\\.h|ws2tcpip\\.h|shellapi\\.h|shlobj\\.h|shlwapi\\.h|commctrl\\.h"
  "|mmsystem\\.h|objbase\\.h|io\\.h|direct\\.h"
  "|unistd\\.h|dlfcn\\.h|poll\\.h|pthread\\.h|fcntl\\.h|termios\\.h|spawn\\.h|dirent\\.h")
string(CONCAT platform_header ${platform_header})
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"](${platform_header})")

list(TRANSFORM portable_recursive_globs PREPEND ${SOURCE_DIR}/)
list(TRANSFORM portable_globs PREPEND ${SOURCE_DIR}/)
file(GLOB_RECURSE recursive RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
     ${portable_recursive_globs})
file(GLOB flat RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false ${portable_globs})
set(files ${recursive} ${flat})
list(REMOVE_DUPLICATES files)
list(SORT files)

set(breaches "")
foreach(file IN LISTS files)
  if(file MATCHES "${platform_file}")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(APPEND breaches "\n  ${file}: ${line}")
  endforeach()
endforeach()

if(breaches)
  message(FATAL_ERROR "Portable code includes a platform header; move the platform part "
                      "behind its interface into a platform file:${breaches}")
endif()
