// Replaces the global allocation functions of a test binary so that a test can
// count what is allocated while it watches. Include it in exactly one source
// file of the binary.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_counter {

inline std::atomic<bool> watching{false};
inline std::atomic<long> allocations{0};

inline void start() {
    allocations = 0;
    watching = true;
}

// Stops watching and answers how many allocations were made meanwhile.
inline long stop() {
    watching = false;
    return allocations.load();
}

inline void* allocate(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

inline void* allocateNoThrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace allocation_counter

void* operator new(std::size_t size) { return allocation_counter::allocate(size); }
void* operator new[](std::size_t size) { return allocation_counter::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter::allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter::allocateNoThrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
