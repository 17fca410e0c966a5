// The entry point's lock where the C++ library has threads.
#include "construction_lock.h"

#include <mutex>

namespace {

std::mutex constructionMutex;

}  // namespace

ConstructionLock::ConstructionLock() { constructionMutex.lock(); }

ConstructionLock::~ConstructionLock() { constructionMutex.unlock(); }
