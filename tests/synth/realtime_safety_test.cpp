// The audio path allocates nothing: processReplacing with MIDI in every block,
// the MIDI handlers, the echo to the host and setParameter, after construction.
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.h"
#include "hosted_effect.h"
#include "tonebird.h"
#include "vst_events.h"

namespace tbtest {
namespace {

TEST(RealtimeSafety, AudioPathAllocatesNothing) {
    HostedEffect<Tonebird> hosted;
    Tonebird& synth = hosted.effect;
    AEffect* effect = synth.getAeffect();
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    // Everything the host hands in is made before counting starts.
    std::vector<VstMidiEvent> events;
    for (int n = 0; n < 200; ++n) {
        events.push_back(tbhost::midiEvent(0x90 | (n % 16), n % 128, 1 + n % 127));
    }
    events.push_back(tbhost::midiEvent(0xE0, 0, 100));
    events.push_back(tbhost::midiEvent(0xB0, 1, 64));
    std::vector<unsigned char> block;
    VstEvents* list = tbhost::layOutEventList(block, events.size(), [&](std::size_t i) {
        return reinterpret_cast<VstEvent*>(&events[i]);
    });
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    // The host keeps no copies while the plug-in runs.
    hosted.host->settings().recordCalls = false;
    hosted.host->settings().recordMidiOut = false;

    allocation_counter::start();
    for (int b = 0; b < 50; ++b) {
        effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, 512);
        effect->setParameter(effect, b % 12, 0.01f * static_cast<float>(b));
        effect->process(effect, nullptr, outputs, 512);
    }
    EXPECT_EQ(allocation_counter::stop(), 0);
}

}  // namespace
}  // namespace tbtest
