// tonebird-host play with a display: the editor opens in a window of its own
// while the instrument plays, a click on it is printed as automation and
// changes what is heard at once, and closing the window ends play. On a
// private Xvfb and a private JACK server; xdotool clicks.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_test_rig.h"
#include "jack_test_server.h"
#include "xvfb_fixture.h"

namespace tbtest {
namespace {

constexpr int kLimitMs = 20000;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int zeroCrossings(const std::vector<float>& samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) {
            ++count;
        }
    }
    return count;
}

class PlayWithEditor : public XvfbFixture<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp());
        TBTEST_START_JACK(server);
        std::string error;
        ASSERT_TRUE(rig.open(server.name(), 19200, &error)) << error;
    }

    // Runs xdotool with args on the test's display; answers what it printed.
    std::string xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess tool;
        EXPECT_TRUE(tool.start(argv, {"DISPLAY=" + displayName()}));
        EXPECT_TRUE(tool.waitForExit(kLimitMs));
        EXPECT_EQ(tool.exitCode(), 0) << tool.err;
        return tool.out;
    }

    // A held note's zero crossings over the recording.
    int recordNote() {
        rig.play({midiAt(0, 0x90, 69, 100), midiAt(18000, 0x80, 69, 0)});
        EXPECT_TRUE(rig.waitUntilRecorded(kLimitMs));
        return zeroCrossings(rig.recorded(0));
    }

    JackTestServer server;
    JackTestRig rig;
};

TEST_F(PlayWithEditor, TheEditorPlaysAlongAndClosingItEndsPlay) {
    ChildProcess host;
    std::vector<std::string> argv{TONEBIRD_HOST_PATH, "play",   TONEBIRD_PLUGIN_PATH,
                                  "--program",        "3",      "--midi",
                                  rig.feedPort(),     "--quiet"};
    for (const std::string& port : rig.recordPorts()) {
        argv.push_back("--audio");
        argv.push_back(port);
    }
    ASSERT_TRUE(host.start(argv, {server.environment(), "DISPLAY=" + displayName()}));
    ASSERT_TRUE(host.waitForOutput(
        [](const std::string&, const std::string& err) { return contains(err, "Press Ctrl-C"); },
        kLimitMs))
        << host.err;
    std::string window = xdotool({"search", "--sync", "--name", "^Tonebird$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(contains(host.err, "without the editor")) << host.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const int before = recordNote();
    // The lowest octave switch: two octaves down.
    xdotool({"mousemove", "--window", window, "30", "111", "click", "1"});
    ASSERT_TRUE(
        host.waitForOutput([](const std::string& out,
                              const std::string&) { return contains(out, "automate 0 0.0000\n"); },
                           kLimitMs))
        << host.out << host.err;
    // The first note's release (begun halfway up its attack: about 0.4 s for
    // this program) must be over, or it sounds at the old pitch beside the
    // second note and its crossings are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int after = recordNote();
    EXPECT_GT(before, 0);
    EXPECT_NE(after, before) << "the octave switch did not change the pitch";
    EXPECT_LT(after, before);

    xdotool({"windowclose", window});
    ASSERT_TRUE(host.waitForExit(kLimitMs)) << "play did not end with its window";
    EXPECT_EQ(host.exitCode(), 0) << host.err;
    EXPECT_TRUE(contains(host.err, "Stopped")) << host.err;
    EXPECT_FALSE(contains(host.err, "Sanitizer")) << host.err;
}

}  // namespace
}  // namespace tbtest
