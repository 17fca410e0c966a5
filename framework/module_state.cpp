/*
 * Defines the library-wide state, starting with no handle and no recorded failure.
 */
#include "module_state.h"

void* moduleHandle = nullptr;
bool outOfMemory = false;
