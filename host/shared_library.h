// Opening a dynamic library and finding a name in it: the part of loading a
// plug-in that differs between systems (dlopen on Linux, LoadLibrary on
// Windows). The build compiles exactly one implementation. The plug-in's own
// DllMain or static constructors run on the thread that opens the library.
#pragma once

#include <string>

namespace tbhost {

// [any-thread] Answers the library's handle, or null with *reason (a text from the system,
// without a trailing newline) when the file cannot be loaded. A path with no
// folder in it names a file in the current folder, never a system library.
void* openSharedLibrary(const std::string& path, std::string* reason);

// [any-thread] The address of an exported name, or null when the library has none.
void* findSharedLibrarySymbol(void* handle, const char* name);

// [any-thread] Closes the library; its handle and addresses are then void.
void closeSharedLibrary(void* handle);

}  // namespace tbhost
