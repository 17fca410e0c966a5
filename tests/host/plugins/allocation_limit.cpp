// Preloaded into a program under test (LD_PRELOAD), makes every C++
// allocation larger than TONEBIRD_TEST_ALLOCATION_LIMIT bytes fail with
// std::bad_alloc, as when memory runs out, so that what the program does then
// can be seen. The sanitizers' own operator new never throws; this one does.
#include <cstdlib>
#include <new>

namespace {

std::size_t limit() {
    static const std::size_t bytes = [] {
        const char* text = std::getenv("TONEBIRD_TEST_ALLOCATION_LIMIT");
        return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10))
                               : static_cast<std::size_t>(-1);
    }();
    return bytes;
}

void* allocate(std::size_t size) {
    if (size > limit()) {
        throw std::bad_alloc();
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
