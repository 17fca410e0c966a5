// A single float shared between the audio thread and a control thread.
//
// Parameter changes may be written from the host's GUI thread while the audio
// thread reads the same value. A relaxed atomic keeps that well defined without
// a lock and compiles to a plain load or store on the supported targets.
#pragma once

#include <atomic>

class RelaxedFloat {
public:
    RelaxedFloat(float initial = 0.0f) noexcept : value(initial) {}
    RelaxedFloat(const RelaxedFloat& other) noexcept : value(other.load()) {}
    RelaxedFloat& operator=(const RelaxedFloat& other) noexcept {
        store(other.load());
        return *this;
    }
    RelaxedFloat& operator=(float v) noexcept {
        store(v);
        return *this;
    }
    operator float() const noexcept { return load(); }

    float load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(float v) noexcept { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<float> value;
    static_assert(std::atomic<float>::is_always_lock_free, "float atomics must be lock-free");
};
