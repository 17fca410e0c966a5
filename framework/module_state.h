// State of the loaded library as a whole, shared by every plug-in instance.
#pragma once

// The library's instance handle (HINSTANCE on Windows, set by DllMain; null on
// Linux). The GUI toolkit uses it to register its window class and to find the
// bitmap resources.
extern void* moduleHandle;

// Set by a plug-in constructor that could not allocate a part of itself; the
// entry point then deletes the object and gives the host nothing. The entry
// point holds its lock (construction_lock.h) from clearing it to reading it.
extern bool outOfMemory;
