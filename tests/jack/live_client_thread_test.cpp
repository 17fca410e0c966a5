// The JACK client of tonebird-host play in-process on a private server, its
// cycles on JACK's thread playing the notes jack_midiseq loops into it, while
// the main thread does what play's main loop does: the editor's automation
// (parameters set, reports answered), the format taken, the status read.
// Built under ThreadSanitizer too (TONEBIRD_TSAN_TESTS), where a data race
// fails it. The notes come from another process: libjack's own hand-over of
// buffers between the clients of one process is hidden from the sanitizer.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_live_client.h"
#include "jack_test_server.h"
#include "live_bridge.h"
#include "live_bridge_fixtures.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {
namespace {

TEST(LiveClientThreads, AutomationFromTheMainThreadWhileJackPlays) {
    tbtest::JackTestServer server;
    TBTEST_START_JACK(server);
    std::string error;
    tbtest::LivePlugin live;
    ASSERT_NO_FATAL_FAILURE(live.open(TONEBIRD_PLUGIN_PATH, 2));
    std::unique_ptr<PluginInstance>& plugin = live.plugin;
    LiveBridge& bridge = *live.bridge;
    const long& reports = live.reports;

    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    auto client = JackLiveClient::open("tbtest_play", &error);
    ASSERT_TRUE(client) << error;
    ASSERT_TRUE(client->registerPorts({"left", "right"}, &error)) << error;
    bridge.start(client->sampleRate(), client->bufferSize());
    ASSERT_TRUE(client->activate(bridge, &error)) << error;
    // A note on each beat at 120 bpm, half a beat long, four notes round.
    tbtest::ChildProcess sequencer;
    ASSERT_TRUE(sequencer.start({"jack_midiseq", "tbtest_seq", "96000", "0", "60", "12000", "24000",
                                 "64", "12000", "48000", "67", "12000", "72000", "72", "12000"},
                                {server.environment()}));
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (client->connect({"tbtest_seq:out"}, {}).empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    long rounds = 0;
    int mostHeld = 0;
    while (std::chrono::steady_clock::now() < end) {
        const VstInt32 parameter = rounds % 12;
        const float value = static_cast<float>(rounds % 50) / 50.0f;
        bridge.applyPendingFormat();
        bridge.respond(audioMasterBeginEdit, parameter, 0, nullptr, 0.0f);
        plugin->setParameter(parameter, value);
        bridge.respond(audioMasterAutomate, parameter, 0, nullptr, value);
        bridge.respond(audioMasterEndEdit, parameter, 0, nullptr, 0.0f);
        bridge.respond(audioMasterGetTime, 0, 0, nullptr, 0.0f);
        bridge.serveReports();
        client->dspLoad();
        client->xruns();
        mostHeld = std::max(mostHeld, bridge.notesHeld());
        ASSERT_FALSE(client->serverGone());
        ++rounds;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(reports, 3L * rounds);
    EXPECT_GT(bridge.cyclesPlayed(), 0);
    EXPECT_EQ(mostHeld, 1) << "the sequencer's notes did not arrive";
    // The sequencer goes last: a synchronous server waits for a client killed
    // while connected.
    client.reset();
    bridge.stop();
    sequencer.sendSignal(SIGTERM);
    EXPECT_TRUE(sequencer.waitForExit(10000));
}

}  // namespace
}  // namespace tbhost
