// Debian's jalv (console) runs the bundle on a private dummy JACK server for
// a few seconds: it loads and activates the instrument, JACK MIDI from jack_midiseq reaches
// it and comes back on its MIDI output (jack_midi_dump hears the echoed
// note-on), and jalv ends cleanly once its input closes. A missing jalv or
// jackd fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "lv2_bundle_layout.h"
#include "lv2_world_folder.h"
#include "jack_test_server.h"

namespace {

using tbtest::JackTestServer;

// What a client of the test's server runs with: that server, and none started
// on the side.
std::vector<std::string> clientEnvironment(const JackTestServer& jack) {
    return {jack.environment(), "JACK_NO_START_SERVER=1"};
}

constexpr int kLimitMs = 20000;
constexpr int kRunSeconds = 4;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A JACK client tool run to its end; a failure names what it said.
::testing::AssertionResult runClient(const JackTestServer& jack,
                                     const std::vector<std::string>& argv) {
    tbtest::ChildProcess tool;
    if (!tool.start(argv, clientEnvironment(jack)) || !tool.waitForExit(kLimitMs)) {
        return ::testing::AssertionFailure() << argv[0] << " did not run to its end";
    }
    if (tool.exitCode() != 0) {
        return ::testing::AssertionFailure() << argv[0] << " failed: " << tool.out << tool.err;
    }
    return ::testing::AssertionSuccess();
}

// The server's ports, one a line.
bool listPorts(const JackTestServer& jack, std::string* ports) {
    tbtest::ChildProcess lister;
    if (!lister.start({"jack_lsp"}, clientEnvironment(jack)) || !lister.waitForExit(kLimitMs)) {
        return false;
    }
    *ports = lister.out;
    return lister.exitCode() == 0;
}

class JalvTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bool missing = false;
        ASSERT_TRUE(jack.start(&error, &missing, 48000, 256, JackTestServer::Mode::asynchronous))
            << error;
        ASSERT_EQ(world.error(), "");
        char folder[] = "/tmp/tonebird-jalv-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        tempFolder = folder;
        fifo = tempFolder + "/commands";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // jalv's command input, held open here (read and write, so that
        // opening does not wait) and by no child: closing it ends jalv's input.
        commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(commands, 0);
    }

    void TearDown() override {
        if (commands >= 0) {
            close(commands);
        }
        if (!fifo.empty()) {
            unlink(fifo.c_str());
            rmdir(tempFolder.c_str());
        }
    }

    std::vector<std::string> jalvEnvironment() const {
        std::vector<std::string> variables = clientEnvironment(jack);
        variables.push_back(world.environment());
        // A sanitized bundle needs the sanitizer's runtime loaded first; jalv's
        // own allocations at exit are not the bundle's to answer for.
        const std::string preload = TONEBIRD_SANITIZER_PRELOAD;
        if (!preload.empty()) {
            variables.push_back("LD_PRELOAD=" + preload);
            variables.push_back("ASAN_OPTIONS=detect_leaks=0");
        }
        return variables;
    }

    JackTestServer jack;
    // jalv's whole LV2 world: the bundle and the vocabularies.
    tblv2test::Lv2WorldFolder world;
    std::string tempFolder;
    std::string fifo;
    int commands = -1;
};

TEST_F(JalvTest, RunsTheBundleAndEchoesJackMidi) {
    const auto started = std::chrono::steady_clock::now();
    const std::string client = "tonebird-" + jack.name();
    tbtest::ChildProcess jalv;
    ASSERT_TRUE(jalv.start({"bash", "-c", "exec jalv -x -n \"$0\" \"$1\" < \"$2\"", client,
                            tblv2::kPluginUri, fifo},
                           jalvEnvironment()));
    // The instrument's ports appear once jalv has activated it.
    bool active = false;
    for (int attempt = 0; attempt < 100 && !active && jalv.running(); ++attempt) {
        std::string ports;
        active = listPorts(jack, &ports) && contains(ports, client + ":out_left") &&
                 contains(ports, client + ":midi_out");
        if (!active) {
            usleep(100000);
        }
    }
    ASSERT_TRUE(active) << "jalv did not start the instrument (is Debian's jalv installed?)\n"
                        << jalv.out << jalv.err;

    tbtest::ChildProcess dump;
    tbtest::ChildProcess sequencer;
    ASSERT_TRUE(dump.start({"jack_midi_dump", "dump-" + jack.name()}, clientEnvironment(jack)));
    ASSERT_TRUE(sequencer.start({"jack_midiseq", "seq-" + jack.name(), "24000", "0", "60", "8000"},
                                clientEnvironment(jack)));
    // The clients' ports may take a moment to appear.
    bool connected = false;
    for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
        connected = runClient(jack, {"jack_connect", "seq-" + jack.name() + ":out",
                                     client + ":midi_in"}) &&
                    runClient(jack, {"jack_connect", client + ":midi_out",
                                     "dump-" + jack.name() + ":input"});
        if (!connected) {
            usleep(100000);
        }
    }
    ASSERT_TRUE(connected) << "the ports could not be connected";
    EXPECT_TRUE(dump.waitForOutput(
        [](const std::string& out, const std::string&) {
            return contains(out, "90 3c 40 note on");  // note 60, velocity 64, echoed
        },
        kLimitMs))
        << dump.out << dump.err;
    sequencer.sendSignal(SIGTERM);
    dump.sendSignal(SIGTERM);
    sequencer.waitForExit(kLimitMs);
    dump.waitForExit(kLimitMs);

    // A few seconds of running in all, with nothing going wrong meanwhile.
    std::this_thread::sleep_until(started + std::chrono::seconds(kRunSeconds));
    jalv.waitForExit(0);
    ASSERT_TRUE(jalv.running()) << "jalv ended early: " << jalv.out << jalv.err;
    close(commands);
    commands = -1;
    ASSERT_TRUE(jalv.waitForExit(kLimitMs)) << "jalv did not end with its input";
    // What jalv printed of the controls: the bundle's defaults.
    EXPECT_TRUE(contains(jalv.out, "octave = 1.000000")) << jalv.out;
    EXPECT_TRUE(contains(jalv.out, "penv_dep = 1.000000")) << jalv.out;
    EXPECT_EQ(jalv.exitCode(), 0) << jalv.err;
    for (const char* trouble : {"error", "Error", "runtime error", "Sanitizer"}) {
        EXPECT_FALSE(contains(jalv.out + jalv.err, trouble)) << jalv.out << jalv.err;
    }
}

}  // namespace
