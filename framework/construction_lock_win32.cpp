// The entry point's lock on Windows: a slim reader/writer lock, taken
// exclusively, which needs no set-up (the C++ library of the Windows builds
// has no std::mutex).
#include <windows.h>

#include "construction_lock.h"

namespace {

SRWLOCK constructionLock = SRWLOCK_INIT;

}  // namespace

ConstructionLock::ConstructionLock() { AcquireSRWLockExclusive(&constructionLock); }

ConstructionLock::~ConstructionLock() { ReleaseSRWLockExclusive(&constructionLock); }
