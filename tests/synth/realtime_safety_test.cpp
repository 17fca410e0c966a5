// The audio path allocates nothing: processReplacing with MIDI in every block,
// the MIDI handlers, the echo to the host and setParameter, after construction.
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.h"
#include "hosted_effect.h"
#include "tonebird.h"

namespace tbtest {
namespace {

VstMidiEvent midi(unsigned char status, unsigned char d1, unsigned char d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(e);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

TEST(RealtimeSafety, AudioPathAllocatesNothing) {
    HostedEffect<Tonebird> hosted;
    Tonebird& synth = hosted.effect;
    AEffect* effect = synth.getAeffect();
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    // Everything the host hands in is made before counting starts.
    std::vector<VstMidiEvent> events;
    for (int n = 0; n < 200; ++n) {
        events.push_back(midi(0x90 | (n % 16), n % 128, 1 + n % 127));
    }
    events.push_back(midi(0xE0, 0, 100));
    events.push_back(midi(0xB0, 1, 64));
    std::vector<unsigned char> block(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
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
