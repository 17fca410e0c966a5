// The bridge with both of its threads at once, as tonebird-host play runs it:
// an audio thread playing notes through Tonebird cycle after cycle while the
// main thread does what the editor and the host do meanwhile: automation
// (the plug-in's parameters set, its reports answered and printed), the song
// position asked, MIDI sent, and the server's format changed. Built under
// ThreadSanitizer too (TONEBIRD_TSAN_TESTS), where a data race fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "live_bridge.h"
#include "live_bridge_fixtures.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {
namespace {

using tbtest::CountingSink;
using tbtest::liveMidi;

TEST(LiveBridgeThreads, AutomationFromTheMainThreadWhileAudioRuns) {
    tbtest::LivePlugin live;
    ASSERT_NO_FATAL_FAILURE(live.open(TONEBIRD_PLUGIN_PATH, 2));
    std::unique_ptr<PluginInstance>& plugin = live.plugin;
    LiveBridge& bridge = *live.bridge;
    const long& reports = live.reports;
    constexpr int kMaxBlock = 256;
    bridge.start(48000.0, 64);

    std::atomic<bool> stop{false};
    std::atomic<long> loudCycles{0};
    std::thread audio([&] {
        std::vector<float> left(kMaxBlock), right(kMaxBlock);
        float* outputs[2] = {left.data(), right.data()};
        const LiveMidiEvent ons[] = {liveMidi(0, 0x90, 60, 100), liveMidi(10, 0x90, 67, 90)};
        const LiveMidiEvent offs[] = {liveMidi(3, 0x80, 60, 0), liveMidi(20, 0x80, 67, 0)};
        CountingSink sink;
        TransportState transport;
        transport.rolling = true;
        for (long cycle = 0; !stop.load(); ++cycle) {
            const int frames = bridge.blockSize();  // what the server would hand now
            transport.frame += frames;
            const LiveMidiEvent* events = cycle % 40 == 0 ? ons : cycle % 40 == 20 ? offs : nullptr;
            bridge.process(events, events != nullptr ? 2 : 0, outputs, frames, transport, &sink);
            if (left[0] != 0.0f) {
                loudCycles.fetch_add(1);
            }
        }
    });

    constexpr int kRounds = 4000;
    for (int round = 0; round < kRounds; ++round) {
        const VstInt32 parameter = round % 12;
        const float value = static_cast<float>(round % 100) / 100.0f;
        // What an editor's knob does: the value to the plug-in, the change to the host.
        bridge.respond(audioMasterBeginEdit, parameter, 0, nullptr, 0.0f);
        plugin->setParameter(parameter, value);
        bridge.respond(audioMasterAutomate, parameter, 0, nullptr, value);
        bridge.respond(audioMasterEndEdit, parameter, 0, nullptr, 0.0f);
        plugin->parameterDisplay(parameter);
        bridge.respond(audioMasterGetTime, 0, 0, nullptr, 0.0f);
        bridge.serveReports();
        if (round % 50 == 0) {
            VstMidiEvent event =
                PluginInstance::midiEvent(0xB0, 1, static_cast<unsigned char>(round % 128));
            VstEvents list{};
            list.numEvents = 1;
            list.events[0] = reinterpret_cast<VstEvent*>(&event);
            bridge.respond(audioMasterProcessEvents, 0, 0, &list, 0.0f);
        }
        if (round % 500 == 250) {
            bridge.requestFormat(48000.0, round % 1000 == 250 ? kMaxBlock : 64);
            bridge.applyPendingFormat();
        }
        bridge.notesHeld();
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    bridge.serveReports();
    EXPECT_EQ(reports, 3L * kRounds);
    EXPECT_GT(bridge.cyclesPlayed(), 0);
    EXPECT_GT(loudCycles.load(), 0) << "the notes did not sound";
    bridge.stop();
}

}  // namespace
}  // namespace tbhost
