// The audio path allocates nothing: every operator new between construction
// and destruction is counted.
#include <gtest/gtest.h>

#include <cmath>

#include "allocation_counter.h"
#include "synth_expectations.h"
#include "tone_engine.h"

namespace {

TEST(RenderAllocation, NotesBendsParametersAndRenderingAllocateNothing) {
    // Built before counting starts, so construction may allocate.
    ToneEngine engine(44100.0f);
    allocation_counter::start();
    expect::applyParameters(
        engine, {0.5f, 0.1f, 0.2f, 0.5f, 0.05f, 0.2f, 0.1f, 0.2f, 0.25f, 0.3f, 0.2f, 0.5f});
    for (int note = 0; note < 128; ++note) engine.noteOn(note, 0.5f);
    float sum = 0.0f;
    for (int k = 0; k < 20000; ++k) {
        // Bends fall on 20 samples, rising from 0 to 0.95; sustain changes come every 777 samples,
        // so the two coincide only at k = 0.
        if (k % 1000 == 0) engine.pitchBend(k / 20000.0f);
        if (k % 777 == 0) engine.setParameter(kParamAmpSustain, k / 20000.0f);
        sum += engine.render();
    }
    for (int note = 0; note < 128; ++note) engine.noteOff(note);
    engine.setSampleRate(48000.0f);
    // Renders the released notes at the new rate, still under the count.
    for (int k = 0; k < 20000; ++k) sum += engine.render();
    EXPECT_EQ(allocation_counter::stop(), 0);
    // Reading the sum gives the rendered samples a use and catches NaN or infinity.
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
