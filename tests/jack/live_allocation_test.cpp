// Nothing is allocated while notes play: the bridge's cycle called in-process
// with Tonebird, and the JACK client of tonebird-host play running on a
// private server while a test client plays notes into it. Its own binary: it
// replaces the global allocation functions to count them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../synth/allocation_counter.h"
#include "jack_live_client.h"
#include "jack_test_rig.h"
#include "jack_test_server.h"
#include "live_bridge.h"
#include "live_bridge_fixtures.h"
#include "loaded_plugin.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {
namespace {

// Runs the plug-in through LiveBridge twice with heap allocations counted: first by calling
// process() in a plain loop, then from a JACK client's cycles. In both tests the plug-in, the
// events and the ports are set up before allocation_counter::start(), and the count is read before
// the sound is checked. Each test also measures the loudest sample, because a bridge that played
// nothing could pass the count without proving anything.
constexpr int kBlock = 64;

using tbtest::CountingSink;
using tbtest::liveMidi;

class LiveAllocation : public ::testing::Test {
protected:
    // Fills both members. If loading fails, the macro returns before open() and gtest skips the
    // test body, so the tests may use plugin unchecked.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            tbtest::loadPlugin(TONEBIRD_PLUGIN_PATH, tbtest::quietHost(), &library, &plugin));
        plugin->open();
    }

    // Declared before plugin so that it is destroyed after it: members go in reverse order, and
    // the instance comes from this library.
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
};

TEST_F(LiveAllocation, TheBridgesCycleAllocatesNothing) {
    LiveBridge bridge(*plugin, 2);
    bridge.start(48000.0, kBlock);
    std::vector<LiveMidiEvent> events;
    // Keys 36 to 83 spread over the 16 channels, one a frame at frames 0 to 47, so the whole chord
    // starts inside one 64-frame block.
    for (int i = 0; i < 48; ++i) {
        const auto key = static_cast<std::uint8_t>(36 + i);
        events.push_back(liveMidi(static_cast<std::uint32_t>(i), 0x90 | (i % 16), key, 100));
    }
    // The bend and the controller follow at frames 50 and 51, which keeps the list in frame order
    // and within the block.
    events.push_back(liveMidi(50, 0xE0, 0, 90));
    events.push_back(liveMidi(51, 0xB0, 1, 64));
    std::vector<LiveMidiEvent> offs;
    for (int i = 0; i < 48; ++i) {
        offs.push_back(liveMidi(static_cast<std::uint32_t>(i), 0x80 | (i % 16),
                            static_cast<std::uint8_t>(36 + i), 0));
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    CountingSink sink;
    TransportState transport;
    transport.rolling = true;

    allocation_counter::start();
    float loudest = 0.0f;
    for (int cycle = 0; cycle < 400; ++cycle) {
        transport.frame = static_cast<std::int64_t>(cycle) * kBlock;
        // A reference, since copying the vector would itself allocate inside the counted stretch.
        // Chords start at cycles 0, 100, 200 and 300 and are released at 50, 150, 250 and 350; the
        // other cycles pass a count of 0.
        const std::vector<LiveMidiEvent>& now = cycle % 100 == 0 ? events : offs;
        const bool withEvents = cycle % 100 == 0 || cycle % 100 == 50;
        bridge.process(now.data(), withEvents ? static_cast<int>(now.size()) : 0, outputs, kBlock,
                       transport, &sink);
        bridge.respond(audioMasterGetTime, 0, 0, nullptr, 0.0f);  // as the editor may ask
        for (float sample : left) {
            loudest = std::max(loudest, std::fabs(sample));
        }
    }
    EXPECT_EQ(allocation_counter::stop(), 0);
    EXPECT_GT(loudest, 0.01f) << "the notes did not sound";
    EXPECT_GT(sink.sent, 0) << "Tonebird sends back what it plays";
    bridge.stop();
}

TEST_F(LiveAllocation, TheJackClientAllocatesNothingWhileNotesPlay) {
    tbtest::JackTestServer server;
    TBTEST_START_JACK(server);
    tbtest::JackTestRig rig;
    std::string error;
    ASSERT_TRUE(rig.open(server.name(), 48000, &error)) << error;
    std::vector<tbtest::TimedMidi> notes;
    // The last release is at 7 * 4800 + 3000 = 36600, inside the 48000 frames recorded.
    for (int i = 0; i < 8; ++i) {
        notes.push_back(
            tbtest::midiAt(i * 4800 + 100, 0x90, static_cast<std::uint8_t>(60 + i), 100));
        notes.push_back(
            tbtest::midiAt(i * 4800 + 3000, 0x80, static_cast<std::uint8_t>(60 + i), 0));
    }

    // libjack reads this when a client opens, so it has to be set before the next line.
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    auto client = JackLiveClient::open("tbtest_play", &error);
    ASSERT_TRUE(client) << error;
    ASSERT_TRUE(client->registerPorts({"left", "right"}, &error)) << error;
    LiveBridge bridge(*plugin, 2);
    bridge.start(client->sampleRate(), client->bufferSize());
    ASSERT_TRUE(client->activate(bridge, &error)) << error;
    EXPECT_TRUE(client->connect({rig.feedPort()}, rig.recordPorts()).empty());
    // What the main thread does: take the format the server announced.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bridge.applyPendingFormat();

    rig.play(notes);
    allocation_counter::start();
    const bool recorded = rig.waitUntilRecorded(30000);
    // Kept in a variable so that the counting ends before gtest evaluates anything.
    const long allocations = allocation_counter::stop();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(allocations, 0);
    float loudest = 0.0f;
    for (float sample : rig.recorded(0)) {
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_GT(loudest, 0.01f) << "the notes did not sound";
    // The client's cycles call into the bridge, so they must end before the bridge is stopped and
    // destroyed.
    client->deactivate();
    bridge.stop();
}

}  // namespace
}  // namespace tbhost
