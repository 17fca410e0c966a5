// The Windows library's DllMain: keeps the module's instance handle, which the
// GUI toolkit needs for its window class and to find the bitmap resources.
#include <windows.h>

#include "module_state.h"

// The handle is stored on every call, whatever the reason: it is the same for
// the library's whole life, and a call for a new thread costs nothing more.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    moduleHandle = instance;
    return TRUE;
}
