// Renders that once ended in success with a wrong file, or in an abort: each
// now ends with a clear message and leaves nothing behind, or warns.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "host_run.h"
#include "smf_bytes.h"

namespace tbhost {
namespace {

using smf::Bytes;
using smf::event;
using smf::join;

class RenderFaults : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        std::filesystem::create_directories(root / "out");
    }
    std::string song() {
        return file("in/song.mid", smf::singleTrackFile(join({event(0, {0x90, 60, 100}),
                                                               event(480, {0x80, 60, 0})})));
    }
};

struct StopSignal {
    int signal;
    const char* name;
    int status;
};

void PrintTo(const StopSignal& stop, std::ostream* out) { *out << stop.name; }

class RenderStops : public RenderFaults, public testing::WithParamInterface<StopSignal> {};

// A hang-up (the terminal closed) cleans up as Ctrl-C and SIGTERM do, and
// each ends with the status a shell expects.
TEST_P(RenderStops, OnASignalRemovingTheTemporaryFile) {
    // Ten minutes at 384 kHz in blocks of one frame: long enough to be stopped.
    tbtest::ChildProcess host;
    ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "render", GENERIC_PLUGIN_PATH, song(),
                            path("out/song.wav"), "--rate", "384000", "--block", "1", "--tail",
                            "600"}));
    constexpr int kPollMs = 20;
    for (int waited = 0; namesIn("out").empty() && waited < kHostTimeLimitMs; waited += kPollMs) {
        ASSERT_FALSE(host.waitForExit(kPollMs)) << "ended before writing: " << host.err;
    }
    ASSERT_FALSE(namesIn("out").empty()) << "no temporary file appeared; " << host.err;
    host.sendSignal(GetParam().signal);
    ASSERT_TRUE(host.waitForExit(kHostTimeLimitMs));
    EXPECT_EQ(host.exitCode(), GetParam().status) << host.err;
    EXPECT_EQ(host.err, std::string("tonebird-host: interrupted by ") + GetParam().name +
                            "; nothing was written\n");
    EXPECT_TRUE(namesIn("out").empty()) << namesIn("out")[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderStops,
                         testing::Values(StopSignal{SIGINT, "SIGINT", 130},
                                         StopSignal{SIGTERM, "SIGTERM", 143},
                                         StopSignal{SIGHUP, "SIGHUP", 129}),
                         [](const testing::TestParamInfo<StopSignal>& info) {
                             return std::string(info.param.name);
                         });

// SMPTE timing at 24 frames a second, one tick a frame, and 2.2 million of the
// longest delta times (2^28 - 1 ticks): 12.9 MB whose last ticks lie past
// 2^63 frames at 384 kHz. Once it wrapped into a 0-frame file and success.
TEST_F(RenderFaults, HostileSmpteTimingIsRefused) {
    constexpr std::size_t kEvents = 2200000;
    Bytes events = event(0, {0x90, 60, 100});
    events.reserve(kEvents * 6 + 16);
    const Bytes longest = smf::quantity((1u << 28) - 1);
    for (std::size_t i = 0; i < kEvents; ++i) {
        events.insert(events.end(), longest.begin(), longest.end());
        events.insert(events.end(), {60, 0});  // running status: a note-off by velocity 0
    }
    std::uint16_t division = static_cast<std::uint16_t>((0x100 - 24) << 8 | 1);
    std::string midi = file("in/smpte.mid", smf::singleTrackFile(events, division));
    HostRun run = runHost({"render", GENERIC_PLUGIN_PATH, midi, path("out/smpte.wav"), "--rate",
                           "384000"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "tonebird-host: the file's timeline is too long to be timed\n");
    EXPECT_TRUE(namesIn("out").empty());
}

// Files whose track lengths do not match their contents, and events after End
// of Track: the first are refused, the second played without them, with a
// warning on standard error, as other MIDI readers do.
TEST_F(RenderFaults, TrackLengthsAndEventsAfterTheEndAreReported) {
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        std::string err;  // after the file's name
        bool written;
    };
    const Case cases[] = {
        {"empty-track",
         join({smf::header(0, 1, 480), smf::chunk("MTrk", {}), event(0, {0x90, 60, 100}),
               event(480, {0x80, 60, 0}), smf::endOfTrack()}),
         1,
         "': track 1 (length 0) has no End of Track and 13 bytes follow it, byte offset 22: the "
         "track's length does not match its contents\n",
         false},
        {"after-end",
         join({smf::header(0, 1, 480),
               smf::track(join({event(0, {0x90, 60, 100}), event(480, {0x80, 60, 0}),
                                smf::endOfTrack(), event(0, {0x90, 64, 100})}))}),
         0,
         "': track 1, byte offset 35: 4 bytes after End of Track ignored\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string midi = file(std::string("in/") + c.name + ".mid", c.bytes);
        std::string out = path(std::string("out/") + c.name + ".wav");
        HostRun run = runHost({"render", GENERIC_PLUGIN_PATH, midi, out});
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string prefix = c.status == 0 ? "tonebird-host: warning: MIDI file '"
                                           : "tonebird-host: MIDI file '";
        // The generic effect's inputs get silence, which a finished render tells.
        const std::string inputs = c.status == 0 ? "tonebird-host: warning: the plug-in has 2 audio "
                                                   "inputs (an effect?), which the render gave "
                                                   "silence\n"
                                                 : "";
        EXPECT_EQ(run.err, prefix + midi + c.err + inputs);
        EXPECT_EQ(std::filesystem::exists(out), c.written);
    }
}

// With the allocations the file needs beyond what the system gives, the host
// says so and ends, instead of aborting on an uncaught std::bad_alloc.
TEST_F(RenderFaults, RunningOutOfMemoryIsAClearError) {
    // 10 MB of note-ons in running status at tick 0.
    Bytes events = event(0, {0x90, 0, 100});
    for (int i = 0; i < 3500000; ++i) {
        events.insert(events.end(), {0x00, static_cast<std::uint8_t>(i % 128), 100});
    }
    std::string midi = file("in/dense.mid", smf::singleTrackFile(events));
    const char* asan = std::getenv("ASAN_OPTIONS");
    HostRun run = runHost(
        {"render", GENERIC_PLUGIN_PATH, midi, path("out/dense.wav")},
        {std::string("LD_PRELOAD=") + ALLOCATION_LIMIT_PATH,
         "TONEBIRD_TEST_ALLOCATION_LIMIT=33554432",  // 32 MiB at a time
         // The sanitizers' runtime comes after the preloaded library here.
         std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
             "verify_asan_link_order=0"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "tonebird-host: out of memory while reading the MIDI file ('" + midi +
                           "')\n");
    EXPECT_TRUE(namesIn("out").empty());
}

// End of Track later than the last note is where the song ends.
TEST_F(RenderFaults, TheSongLastsUntilItsEndOfTrack) {
    // A note from tick 0 to 480, End of Track at 1440: 1.5 s.
    std::string midi = file("in/long-end.mid",
                            join({smf::header(0, 1, 480),
                                  smf::track(join({event(0, {0x90, 60, 100}),
                                                   event(480, {0x80, 60, 0}),
                                                   smf::quantity(960), {0xFF, 0x2F, 0x00}}))}));
    HostRun run = runHost({"render", GENERIC_PLUGIN_PATH, midi, path("out/long-end.wav"),
                           "--tail", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    Sound sound;
    ASSERT_TRUE(readSound(path("out/long-end.wav"), &sound));
    EXPECT_EQ(sound.info.frames, 66150);
}

}  // namespace
}  // namespace tbhost
