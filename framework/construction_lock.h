// The entry point's lock: one instance of the library is built at a time.
// Hosts that load a session build instances on several threads at once, and
// every construction reports its failure through the module's one
// outOfMemory flag, which the entry point clears before and reads after it.
//
// Taken only by the entry point, on the host's instantiation threads; never
// on the audio path.
#pragma once

class ConstructionLock {
public:
    // [any-thread] Waits until no other thread holds the lock, then holds it.
    ConstructionLock();
    // [any-thread] Lets the next waiting thread in.
    ~ConstructionLock();
    ConstructionLock(const ConstructionLock&) = delete;
    ConstructionLock& operator=(const ConstructionLock&) = delete;
};
