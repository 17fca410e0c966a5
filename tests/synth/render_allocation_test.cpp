// The audio path allocates nothing: every operator new between construction
// and destruction is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "synth_expectations.h"
#include "tone_engine.h"

namespace {
bool counting = false;
int allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(RenderAllocation, NotesBendsParametersAndRenderingAllocateNothing) {
    ToneEngine engine(44100.0f);
    counting = true;
    expect::applyParameters(
        engine, {0.5f, 0.1f, 0.2f, 0.5f, 0.05f, 0.2f, 0.1f, 0.2f, 0.25f, 0.3f, 0.2f, 0.5f});
    for (int note = 0; note < 128; ++note) engine.noteOn(note, 0.5f);
    float sum = 0.0f;
    for (int k = 0; k < 20000; ++k) {
        if (k % 1000 == 0) engine.pitchBend(k / 20000.0f);
        if (k % 777 == 0) engine.setParameter(kParamAmpSustain, k / 20000.0f);
        sum += engine.render();
    }
    for (int note = 0; note < 128; ++note) engine.noteOff(note);
    engine.setSampleRate(48000.0f);
    for (int k = 0; k < 20000; ++k) sum += engine.render();
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
