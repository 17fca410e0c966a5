// A lock-free queue from one producer thread to one consumer thread, for
// handing records between the audio thread and the main thread. Its storage
// is made once, at construction; push and pop never allocate, lock or block.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace tbhost {

template <typename T>
class SpscQueue {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied as they are");

public:
    // [main-thread] Holds at least capacity records (rounded up to a power of two).
    explicit SpscQueue(std::size_t capacity)
        : mask(roundUp(capacity) - 1), slots(new T[mask + 1]) {}

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const { return mask + 1; }

    // [any-thread] From the one producer thread: appends a copy of record; false (and nothing kept)
    // when full.
    bool push(const T& record) {
        const std::size_t tail = writeIndex.load(std::memory_order_relaxed);
        if (tail - readIndex.load(std::memory_order_acquire) > mask) {
            return false;
        }
        slots[tail & mask] = record;
        writeIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    // [any-thread] From the one consumer thread: takes the oldest record into *record; false when
    // empty.
    bool pop(T* record) {
        const std::size_t head = readIndex.load(std::memory_order_relaxed);
        if (head == writeIndex.load(std::memory_order_acquire)) {
            return false;
        }
        *record = slots[head & mask];
        readIndex.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    static std::size_t roundUp(std::size_t wanted) {
        std::size_t size = 1;
        while (size < wanted) {
            size <<= 1;
        }
        return size;
    }

    const std::size_t mask;
    std::unique_ptr<T[]> slots;
    // Apart, so that the two threads do not share one cache line.
    alignas(64) std::atomic<std::size_t> writeIndex{0};
    alignas(64) std::atomic<std::size_t> readIndex{0};
};

}  // namespace tbhost
