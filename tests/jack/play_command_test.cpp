// tonebird-host play, run as a user runs it, on a private JACK server: a known
// MIDI sequence played into it from a test client and its output recorded,
// compared with tonebird-host render of the same notes; the frames events
// reach the plug-in at, the transport it is told, a buffer size change while
// playing, the server going away, signals, errors, and Nekobi.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_test_rig.h"
#include "jack_test_server.h"
#include "smf_bytes.h"

namespace tbtest {
namespace {

// The rate and period JackTestServer::start uses by default, which SetUp relies on. The frame
// arithmetic, the render's --rate and --block and the expected messages all follow from these two,
// so a change here must be matched by the server's defaults.
constexpr int kRate = 48000;
constexpr int kPeriod = 64;
constexpr int kStartLimitMs = 20000;
constexpr int kExitLimitMs = 20000;
constexpr int kRecordLimitMs = 30000;
constexpr const char* kNekobiPath = "/usr/lib/vst/Nekobi-vst.so";
// 480 ticks a quarter at the files' default 120 bpm: a tick lasts 50 frames.
constexpr int kFramesPerTick = kRate / 960;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The process id keeps test programs running side by side apart, and the counter keeps two calls
// with the same name in one process apart.
std::string scratchPath(const std::string& name) {
    static int counter = 0;
    return std::string(::testing::TempDir()) + "tonebird-play-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + name;
}

// A note in MIDI ticks, so that one list can make both the live sequence and the rendered file.
// Tick 96 is frame 96 x 50 = 4800, a tenth of a second in.
struct Note {
    int onTick;
    int offTick;
    std::uint8_t key;
    std::int64_t onFrame() const { return static_cast<std::int64_t>(onTick) * kFramesPerTick; }
    std::int64_t offFrame() const { return static_cast<std::int64_t>(offTick) * kFramesPerTick; }
};

// Events come out in the order of the notes, on before off, and the rig wants them in frame order:
// the notes must be sorted and must not overlap.
std::vector<TimedMidi> sequenceOf(const std::vector<Note>& notes) {
    std::vector<TimedMidi> events;
    for (const Note& note : notes) {
        events.push_back(midiAt(note.onFrame(), 0x90, note.key, 100));
        events.push_back(midiAt(note.offFrame(), 0x80, note.key, 0));
    }
    return events;
}

// The notes as a MIDI file (in time order, not overlapping).
std::string midiFileOf(const std::vector<Note>& notes) {
    smf::Bytes events;
    // The tick of the last event written, since a MIDI file stores the distance from the event
    // before. Notes {96, 288} and {576, 768} give distances of 96, 192, 288 and 192. An
    // overlapping note would make the subtraction negative and, cast to unsigned, a huge distance.
    int now = 0;
    for (const Note& note : notes) {
        events = smf::join(
            {events,
             smf::event(static_cast<std::uint32_t>(note.onTick - now), {0x90, note.key, 100}),
             smf::event(static_cast<std::uint32_t>(note.offTick - note.onTick),
                        {0x80, note.key, 0})});
        now = note.offTick;
    }
    const smf::Bytes bytes = smf::singleTrackFile(events);
    const std::string path = scratchPath("notes.mid");
    // The stream is a temporary, destroyed at the end of this statement: the file is flushed and
    // closed before its path is handed to another process.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Picks one channel out of an interleaved file: in a stereo file, frame 3 of channel 1 is sample 3
// x 2 + 1 = 7. A file that cannot be opened gives an empty vector, which the caller has to check
// for.
std::vector<float> readChannel(const std::string& path, int channel) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples;
    if (file == nullptr) {
        return samples;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    for (sf_count_t i = 0; i < info.frames; ++i) {
        samples.push_back(interleaved[static_cast<std::size_t>(i * info.channels + channel)]);
    }
    return samples;
}

// The first frame from 'from' on whose magnitude exceeds threshold, or -1.
std::int64_t firstSoundAt(const std::vector<float>& samples, std::int64_t from, std::int64_t to,
                          float threshold = 1e-6f) {
    // The window is clipped to the recording and excludes its end, so callers may start before
    // frame 0 or run past the last sample.
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size())); ++i) {
        if (std::fabs(samples[static_cast<std::size_t>(i)]) > threshold) {
            return i;
        }
    }
    return -1;
}

// An empty window, or one wholly outside the recording, has a peak of 0 and so looks like silence.
float peakIn(const std::vector<float>& samples, std::int64_t from, std::int64_t to) {
    float peak = 0.0f;
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size())); ++i) {
        peak = std::max(peak, std::fabs(samples[static_cast<std::size_t>(i)]));
    }
    return peak;
}

// A measure of pitch that needs no transform: a plain tone changes sign twice a period, so 440 Hz
// over 4800 frames (0.1 s) gives about 88, and an octave up doubles it. Zero counts as positive,
// so digital silence gives 0.
int zeroCrossings(const std::vector<float>& samples, std::int64_t from, std::int64_t length) {
    int count = 0;
    for (std::int64_t i = from + 1;
         i < from + length && i < static_cast<std::int64_t>(samples.size()); ++i) {
        if ((samples[static_cast<std::size_t>(i - 1)] < 0.0f) !=
            (samples[static_cast<std::size_t>(i)] < 0.0f)) {
            ++count;
        }
    }
    return count;
}

// Each test gets its own server and calls the helpers in one order: openRig, startPlay, record,
// stopPlay. A failed ASSERT returns only from the helper it stands in, which is why the tests wrap
// these calls in ASSERT_NO_FATAL_FAILURE: without it they would go on with a client or a recording
// that is not there.
class PlayCommand : public ::testing::Test {
protected:
    // The macro skips or fails from within SetUp, and GoogleTest then does not run the test's
    // body.
    void SetUp() override { TBTEST_START_JACK(server); }

    // Has to come before startPlay, which puts the rig's port names on the command line. The
    // number of frames fixes the length of each recording made later in the test.
    void openRig(std::int64_t frames) {
        std::string error;
        ASSERT_TRUE(rig.open(server.name(), frames, &error)) << error;
    }

    // Starts tonebird-host play PLUGIN with options, fed by and recorded by the
    // rig, and waits until it plays.
    void startPlay(ChildProcess& host, const std::string& plugin,
                   std::vector<std::string> options = {}) {
        std::vector<std::string> argv{TONEBIRD_HOST_PATH, "play",   plugin,
                                      "--no-editor",      "--midi", rig.feedPort()};
        for (const std::string& port : rig.recordPorts()) {
            argv.push_back("--audio");
            argv.push_back(port);
        }
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_TRUE(host.start(argv, {server.environment()}, {"DISPLAY"}));
        // The line telling the user how to stop is taken as the sign that play is up. The wait has
        // a limit, so a host that hangs or ends early fails here with what it printed.
        ASSERT_TRUE(
            host.waitForOutput([](const std::string&,
                                  const std::string& err) { return contains(err, "Press Ctrl-C"); },
                               kStartLimitMs))
            << host.err;
        // The play client's MIDI output feeds the recorder's MIDI input.
        std::string name = host.err.substr(host.err.find("MIDI out ") + 9);
        // The 9 above is the length of "MIDI out ", and the port's name runs from there to the
        // next comma. Rewording that line of play's output breaks this, and the connection below
        // then fails showing the text that was taken for a name.
        name = name.substr(0, name.find(','));
        // JACK lets one client connect the ports of others, source first, so the feeder can join
        // play's output to the recorder's input. Any result but 0 is a failure, an existing
        // connection included.
        ASSERT_EQ(jack_connect(rig.feeder(), name.c_str(), rig.echoPort().c_str()), 0) << name;
        // Its first cycles wait for the main thread to take the server's format.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // The expected status follows the shell's rule of 128 plus the signal's number: 130 for SIGINT
    // (2), 143 for SIGTERM (15).
    void stopPlay(ChildProcess& host, int signal, int expectedStatus) {
        host.sendSignal(signal);
        ASSERT_TRUE(host.waitForExit(kExitLimitMs)) << "play did not stop";
        EXPECT_EQ(host.exitCode(), expectedStatus) << host.err;
        EXPECT_TRUE(contains(host.err, "Stopped")) << host.err;
        // A sanitizer's report names itself on standard error, so it is caught here even where the
        // exit status is the expected one.
        EXPECT_FALSE(contains(host.err, "Sanitizer")) << host.err;
    }

    // Can be called again on the same rig: play sets a new origin, and the frames of events and
    // samples count from that one.
    void record(const std::vector<TimedMidi>& events) {
        rig.play(events);
        ASSERT_TRUE(rig.waitUntilRecorded(kRecordLimitMs)) << "the recording did not fill";
    }

    // ASSERT cannot be used in a function that returns a value, so failures are noted with EXPECT
    // and the work goes on. The samples may then be empty, which the caller checks before
    // comparing.
    std::vector<float> render(const std::vector<Note>& notes,
                              const std::vector<std::string>& options) {
        const std::string output = scratchPath("render.wav");
        // The same rate and block size as the live run, so that both cut time into equal cycles,
        // and 32-bit float samples, so that no rounding to integers comes between the two.
        std::vector<std::string> argv{TONEBIRD_HOST_PATH,
                                      "render",
                                      TONEBIRD_PLUGIN_PATH,
                                      midiFileOf(notes),
                                      output,
                                      "--rate",
                                      std::to_string(kRate),
                                      "--block",
                                      std::to_string(kPeriod),
                                      "--bits",
                                      "32f"};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess renderer;
        EXPECT_TRUE(renderer.start(argv));
        EXPECT_TRUE(renderer.waitForExit(kExitLimitMs));
        EXPECT_EQ(renderer.exitCode(), 0) << renderer.err;
        std::vector<float> samples = readChannel(output, 0);
        std::remove(output.c_str());
        return samples;
    }

    // The server is declared before the rig and therefore destroyed after it: the rig's clients
    // are gone before jackd is stopped.
    JackTestServer server;
    JackTestRig rig;
};

TEST_F(PlayCommand, PlaysTheNotesARenderOfThemPlays) {
    // The notes start at frames 4800, 28800 and 52800 and last 9600 each. The last ends at 62400,
    // inside the 72000 recorded. The 14400 frames between one note and the next leave time for the
    // sound to die away, and the keys are an octave apart.
    const std::vector<Note> notes = {{96, 288, 57}, {576, 768, 69}, {1056, 1248, 81}};
    const std::vector<std::string> program = {"--program", "Simple Whistle"};
    ASSERT_NO_FATAL_FAILURE(openRig(72000));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(
        startPlay(host, TONEBIRD_PLUGIN_PATH, {"--program", "Simple Whistle", "--quiet"}));
    // The client is named after the plug-in, its outputs after its pins.
    EXPECT_TRUE(contains(host.err, "as JACK client 'Tonebird' at 48000 Hz, 64 frames")) << host.err;
    EXPECT_TRUE(contains(
        host.err, "audio out Tonebird:out_1, Tonebird:out_2"))
        << host.err;
    ASSERT_NO_FATAL_FAILURE(record(sequenceOf(notes)));
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));

    const std::vector<float> rendered = render(notes, program);
    ASSERT_FALSE(rendered.empty());
    const std::vector<float>& left = rig.recorded(0);
    const std::vector<float>& right = rig.recorded(1);
    EXPECT_EQ(left, right) << "Tonebird plays the same sound on both outputs";
    std::vector<int> pitches;
    for (const Note& note : notes) {
        SCOPED_TRACE("note " + std::to_string(note.key));
        const std::int64_t at = note.onFrame();
        // Looks at the end of the gap before the note and stops one cycle short of it, as the
        // onset itself is allowed to be off by less than a cycle.
        EXPECT_LT(peakIn(left, at - 1500, at - kPeriod), 1e-4f) << "sound before the note";
        const std::int64_t live = firstSoundAt(left, at - kPeriod, at + 2000);
        const std::int64_t offline = firstSoundAt(rendered, at - kPeriod, at + 2000);
        ASSERT_GE(live, 0) << "no sound for the note";
        ASSERT_GE(offline, 0);
        // Live and rendered sound need not start on the same frame, but less than one cycle apart.
        // Each later measurement starts from its own onset, so this offset does not disturb it.
        EXPECT_LT(std::llabs(live - offline), kPeriod) << live << " against " << offline;
        // The first 2400 frames (50 ms) are left out to get past the attack. The count ends 7200
        // frames after the onset, well inside the note's 9600, so the release does not enter it
        // either.
        const int liveCrossings = zeroCrossings(left, live + 2400, 4800);
        const int offlineCrossings = zeroCrossings(rendered, offline + 2400, 4800);
        EXPECT_NEAR(liveCrossings, offlineCrossings, 2);
        const float livePeak = peakIn(left, live, live + 9600);
        const float offlinePeak = peakIn(rendered, offline, offline + 9600);
        EXPECT_NEAR(livePeak, offlinePeak, 0.1f * offlinePeak);
        pitches.push_back(liveCrossings);
    }
    // An octave apart each.
    ASSERT_EQ(pitches.size(), 3u);
    // Twice the crossings is an octave up. The comparison with the render alone would also pass if
    // both played the same wrong pitches; this one would not.
    EXPECT_NEAR(pitches[1], 2 * pitches[0], 3);
    EXPECT_NEAR(pitches[2], 2 * pitches[1], 3);

    // Tonebird sends back what it plays: on the play client's MIDI output, in
    // the cycle the note went in.
    std::vector<TimedMidi> noteOns;
    // The mask drops the channel, so a note-on counts on whichever channel it is sent. Note-offs
    // and other messages are passed over.
    for (const TimedMidi& event : rig.receivedMidi()) {
        if ((event.bytes[0] & 0xF0) == 0x90) {
            noteOns.push_back(event);
        }
    }
    ASSERT_EQ(noteOns.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(noteOns[i].bytes[1], notes[i].key);
        EXPECT_EQ(noteOns[i].bytes[2], 100);
        EXPECT_LT(std::llabs(noteOns[i].frame - notes[i].onFrame()), kPeriod);
    }
}

// The probe plug-in marks each note-on at the frame (deltaFrames) it received
// it on output 0 and plays back the song position (ppqPos) on output 1.
TEST_F(PlayCommand, EventsReachThePluginAtTheirFramesAndTheTransportIsTold) {
    ASSERT_NO_FATAL_FAILURE(openRig(9600));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(
        startPlay(host, PROBE_PLUGIN_PATH, {"--quiet", "--name", "probe_client"}));
    EXPECT_TRUE(contains(host.err, "MIDI in probe_client:midi_in")) << host.err;
    jack_transport_locate(rig.feeder(), 0);
    jack_transport_start(rig.feeder());
    // 3333 and 3334 are neighbours, so a host that rounds or merges frames is found out, and 8191
    // is one short of a multiple of the 64-frame cycle. The keys count up from 40, so each mark
    // also tells which event made it.
    const std::int64_t frames[] = {1000, 2017, 3333, 3334, 5000, 8191};
    std::vector<TimedMidi> events;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        events.push_back(midiAt(frames[i], 0x90, static_cast<std::uint8_t>(40 + i), 90));
    }
    ASSERT_NO_FATAL_FAILURE(record(events));
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGTERM, 143));

    const std::vector<float>& marks = rig.recorded(0);
    std::vector<std::int64_t> marked;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // A mark is the key divided by 128: the first is 40 / 128 = 0.3125. The frame has already
        // been added to the list here, hence the minus 1.
        if (marks[i] != 0.0f) {
            marked.push_back(static_cast<std::int64_t>(i));
            EXPECT_FLOAT_EQ(marks[i] * 128.0f, static_cast<float>(40 + marked.size() - 1)) << i;
        }
    }
    // Comparing the whole lists makes a lost, doubled or shifted note fail alike.
    EXPECT_EQ(marked, std::vector<std::int64_t>(std::begin(frames), std::end(frames)));

    // The transport rolls: 2 quarters a second at the tempo of a server
    // without a timebase master, advancing one cycle at a time.
    const std::vector<float>& ppq = rig.recorded(1);
    const double quartersPerFrame = 2.0 / kRate;
    EXPECT_GT(ppq.back(), ppq.front());
    // The position stays the same throughout a cycle, so the last sample shows where the last
    // cycle began, not where it ended. That makes 9600 - 64 = 9536 frames between the two, or
    // about 0.397 quarters.
    EXPECT_NEAR(ppq.back() - ppq.front(), (ppq.size() - kPeriod) * quartersPerFrame, 1e-3);
}

// With a timebase master, its bars, beats and tempo make the song position:
// 90 quarters a minute in bars of three, while the transport rolls.
TEST_F(PlayCommand, TheTimebaseMastersTempoMakesTheSongPosition) {
    ASSERT_NO_FATAL_FAILURE(openRig(48000));
    ASSERT_TRUE(rig.becomeTimebaseMaster(90.0, 3));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(startPlay(host, PROBE_PLUGIN_PATH, {"--quiet"}));
    jack_transport_locate(rig.feeder(), 0);
    jack_transport_start(rig.feeder());
    // Gives the transport time to start and move on, so that the position is already past 0 at the
    // first recorded frame, as the last check expects.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Nothing is played: the recording alone is wanted, for the position on output 1.
    ASSERT_NO_FATAL_FAILURE(record({}));
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
    // At 90 quarters a minute one second is 1.5 quarters; with the master ignored it would be 2.0
    // at the default 120. The tolerance below is the 128 frames of two cycles at this tempo, 0.004
    // quarters.
    const std::vector<float>& ppq = rig.recorded(1);
    // A second of recording: 1.5 quarters, give or take a cycle.
    EXPECT_NEAR(ppq.back() - ppq.front(), 1.5, 1.5 * 2 * kPeriod / kRate);
    EXPECT_GT(ppq.front(), 0.0f);
}

TEST_F(PlayCommand, KeepsPlayingWhenTheBufferSizeChanges) {
    const std::vector<Note> notes = {{96, 288, 69}};
    ASSERT_NO_FATAL_FAILURE(openRig(24000));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(startPlay(host, TONEBIRD_PLUGIN_PATH, {"--program", "3", "--quiet"}));
    // Once larger and once smaller than the 64 the server starts with. As neither equals 64 or the
    // other, the message waited for below cannot be one printed earlier.
    for (int size : {256, 32}) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        ChildProcess change;
        ASSERT_TRUE(change.start({"jack_bufsize", std::to_string(size)}, {server.environment()}));
        ASSERT_TRUE(change.waitForExit(kExitLimitMs));
        // Play prints this when it has taken the new size. Recording before that could catch
        // cycles from before the change.
        const std::string said = "with " + std::to_string(size) + " frames a cycle";
        ASSERT_TRUE(host.waitForOutput(
            [&](const std::string&, const std::string& err) { return contains(err, said); },
            kExitLimitMs))
            << host.err;
        ASSERT_EQ(rig.bufferSize(), size);
        ASSERT_NO_FATAL_FAILURE(record(sequenceOf(notes)));
        const std::int64_t onset = firstSoundAt(rig.recorded(0), 0, 24000);
        ASSERT_GE(onset, 0) << "silent after the change";
        // The allowance grows with the cycle, plus 8 frames for the sound to rise above the
        // threshold: with 256 frames a cycle the onset may lie up to 263 frames from 4800.
        EXPECT_LT(std::llabs(onset - notes[0].onFrame()), size + 8);
        EXPECT_GT(peakIn(rig.recorded(0), onset, onset + 9600), 0.01f);
    }
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
}

TEST_F(PlayCommand, EndsWithAMessageWhenTheServerGoesAway) {
    ASSERT_NO_FATAL_FAILURE(openRig(4800));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(startPlay(host, TONEBIRD_PLUGIN_PATH, {"--quiet"}));
    ASSERT_NO_FATAL_FAILURE(record(sequenceOf({{10, 40, 60}})));
    // True only if jackd ended by itself after SIGTERM, not when it had to be killed. Play gets no
    // signal: it has to notice the loss and end with status 1, not 130 or 143.
    EXPECT_TRUE(server.stop()) << server.log();
    ASSERT_TRUE(host.waitForExit(kExitLimitMs)) << "play did not end";
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(contains(host.err, "the JACK server went away")) << host.err;
    EXPECT_FALSE(contains(host.err, "Sanitizer")) << host.err;
}

TEST_F(PlayCommand, NekobiPlaysThroughIt) {
    // The plug-in is optional on a developer's machine, where the test is skipped, but not where
    // CI is set: there its absence fails the test.
    if (access(kNekobiPath, R_OK) != 0) {
        if (std::getenv("CI") == nullptr) {
            GTEST_SKIP() << kNekobiPath << " is missing (Debian package dpf-plugins-vst)";
        }
        FAIL() << kNekobiPath << " is missing (Debian package dpf-plugins-vst)";
    }
    const std::vector<Note> notes = {{96, 480, 45}};
    ASSERT_NO_FATAL_FAILURE(openRig(28800));
    ChildProcess host;
    ASSERT_NO_FATAL_FAILURE(startPlay(host, kNekobiPath, {"--quiet"}));
    ASSERT_NO_FATAL_FAILURE(record(sequenceOf(notes)));
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
    // Its one output goes to both playback ports.
    EXPECT_EQ(rig.recorded(0), rig.recorded(1));
    EXPECT_LT(peakIn(rig.recorded(0), 0, notes[0].onFrame() - kPeriod), 1e-4f);
    // The same threshold as the silence check above, so that noise which passed there as silence
    // is not taken for the onset here.
    const std::int64_t onset = firstSoundAt(rig.recorded(0), 0, 28800, 1e-4f);
    ASSERT_GE(onset, 0) << "Nekobi stayed silent";
    EXPECT_LT(std::llabs(onset - notes[0].onFrame()), 2 * kPeriod);
    EXPECT_GT(peakIn(rig.recorded(0), onset, onset + 9600), 0.05f);
}

// Asks for all connections because the ports looked at belong to another client. JACK returns a
// list ended by a null pointer, or null when there are no connections, and the caller frees it
// with jack_free.
std::vector<std::string> connectionsOf(jack_client_t* client, const std::string& port) {
    std::vector<std::string> names;
    const char** found =
        jack_port_get_all_connections(client, jack_port_by_name(client, port.c_str()));
    for (const char** name = found; name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    jack_free(found);
    return names;
}

// Without --midi and --audio, the outputs go to the first two playback ports
// of the server (the dummy driver's), a mono output to both; the dummy driver
// has no MIDI capture ports, so the input stays free.
TEST_F(PlayCommand, ConnectsToThePlaybackPortsByItself) {
    // Entry i of connections lists the ports that entry i of outputs should reach, in the order
    // JACK gives them.
    struct Case {
        const char* plugin;
        std::vector<std::string> outputs;
        std::vector<std::vector<std::string>> connections;
    };
    const std::vector<Case> cases = {
        {TONEBIRD_PLUGIN_PATH,
         {"Tonebird:out_1", "Tonebird:out_2"},
         {{"system:playback_1"}, {"system:playback_2"}}},
        {kNekobiPath, {"Nekobi:out_1"}, {{"system:playback_1", "system:playback_2"}}},
    };
    // Nothing is recorded here: the rig only supplies a client through which to look at the ports.
    ASSERT_NO_FATAL_FAILURE(openRig(64));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        if (access(c.plugin, R_OK) != 0 && std::getenv("CI") == nullptr) {
            continue;  // Nekobi: its own test says it is missing
        }
        ChildProcess host;
        ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "play", c.plugin, "--no-editor", "--quiet"},
                               {server.environment()}));
        ASSERT_TRUE(
            host.waitForOutput([](const std::string&,
                                  const std::string& err) { return contains(err, "Press Ctrl-C"); },
                               kStartLimitMs))
            << host.err;
        // The test's client learns of new ports and connections a moment
        // after the server: ask again for a while before taking the answer.
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            std::vector<std::string> seen;
            // Up to 50 tries 20 ms apart, about a second. If none matches, the last answer is kept
            // and shown by the check below.
            for (int attempt = 0; attempt < 50; ++attempt) {
                seen = connectionsOf(rig.feeder(), c.outputs[i]);
                if (seen == c.connections[i]) {
                    break;
                }
                usleep(20000);
            }
            EXPECT_EQ(seen, c.connections[i]) << c.outputs[i];
        }
        const std::string client = c.outputs[0].substr(0, c.outputs[0].find(':'));
        EXPECT_TRUE(connectionsOf(rig.feeder(), client + ":midi_in").empty());
        ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
    }
}

// Port names a script can type, the pins' labels as their aliases; the name
// cut to what JACK takes; a MIDI port that is not there named with those
// that are.
TEST_F(PlayCommand, PortsHavePlainNamesWithThePinsLabelsAsAliases) {
    ASSERT_NO_FATAL_FAILURE(openRig(64));
    const std::string longName(70, 'n');
    ChildProcess host;
    ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "play", TONEBIRD_PLUGIN_PATH, "--no-editor", "-q",
                            "--name", longName},
                           {server.environment()}, {"DISPLAY"}));
    ASSERT_TRUE(host.waitForOutput(
        [](const std::string&, const std::string& err) { return contains(err, "Press Ctrl-C"); },
        kStartLimitMs))
        << host.err;
    // JACK's limit for a client name is 64 characters with the closing zero, so 63 of the 70
    // remain. The ports carry the shortened name too.
    const std::string client(63, 'n');
    EXPECT_TRUE(contains(host.err, "as JACK client '" + client + "'")) << host.err;
    struct Expected {
        std::string port;
        std::string alias;
    };
    for (const Expected& e : {Expected{client + ":out_1", client + ":Tonebird Left Output 1"},
                              Expected{client + ":out_2", client + ":Tonebird Right Output 1"}}) {
        SCOPED_TRACE(e.port);
        jack_port_t* port = nullptr;
        for (int attempt = 0; attempt < 50 && port == nullptr; ++attempt) {
            port = jack_port_by_name(rig.feeder(), e.port.c_str());
            if (port == nullptr) {
                usleep(20000);
            }
        }
        ASSERT_NE(port, nullptr);
        // The size JACK gives includes the closing zero. The call for the aliases wants two
        // buffers of this size, even for a port with one alias, and returns how many it filled.
        const int size = jack_port_name_size();
        std::vector<char> first(static_cast<std::size_t>(size)), second(first.size());
        char* aliases[2] = {first.data(), second.data()};
        ASSERT_EQ(jack_port_get_aliases(port, aliases), 1);
        EXPECT_EQ(std::string(aliases[0]), e.alias);
    }
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
}

TEST_F(PlayCommand, AMidiPortThatIsNotThereIsAnErrorListingThoseThatAre) {
    ASSERT_NO_FATAL_FAILURE(openRig(64));
    ChildProcess host;
    ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "play", TONEBIRD_PLUGIN_PATH, "--no-editor", "-q",
                            "--midi", "nosuch:port"},
                           {server.environment()}, {"DISPLAY"}));
    ASSERT_TRUE(host.waitForExit(kExitLimitMs));
    EXPECT_EQ(host.exitCode(), 1);
    // The whole output is compared, so nothing else may be printed. The feeder's port is the only
    // one listed: the rig's MIDI input is not something play could take notes from.
    EXPECT_EQ(host.err, "tonebird-host: no JACK port 'nosuch:port' (the MIDI ports to take from: " +
                            rig.feedPort() + ")\n");
}

// On a terminal (script gives it one) play keeps one status line up to date;
// --quiet, or output that is no terminal, has none.
TEST_F(PlayCommand, ShowsAStatusLineOnATerminalOnly) {
    ASSERT_NO_FATAL_FAILURE(openRig(4800));
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "on a terminal");
        // After 3 seconds timeout sends SIGINT, as Ctrl-C would. --preserve-status makes it return
        // play's own status instead of 124, and script's -e passes that on, so the 130 checked
        // below is play's.
        const std::string command = std::string("timeout --preserve-status -s INT 3 ") +
                                    TONEBIRD_HOST_PATH + " play " + TONEBIRD_PLUGIN_PATH +
                                    " --no-editor --midi " + rig.feedPort() +
                                    (quiet ? " --quiet" : "");
        ChildProcess session;
        ASSERT_TRUE(
            session.start({"script", "-qec", command, "/dev/null"}, {server.environment()}));
        ASSERT_TRUE(
            session.waitForOutput([](const std::string& out,
                                     const std::string&) { return contains(out, "Press Ctrl-C"); },
                                  kStartLimitMs))
            << session.out;
        // Two notes are started and not released, so both are still held when the status line is
        // next written. Recording 4800 frames takes a tenth of a second, which fits into the 3
        // seconds the session lives.
        ASSERT_NO_FATAL_FAILURE(record({midiAt(0, 0x90, 60, 100), midiAt(10, 0x90, 64, 100)}));
        ASSERT_TRUE(session.waitForExit(kExitLimitMs));
        EXPECT_EQ(session.exitCode(), 130) << session.out;
        // The word stands in the status line, so it has to be there without --quiet and missing
        // with it.
        EXPECT_EQ(contains(session.out, "xruns"), !quiet) << session.out;
        if (!quiet) {
            EXPECT_TRUE(contains(session.out, "notes held 2")) << session.out;
        }
    }
    // The other tests' output is a pipe.
    ChildProcess host;
    // Run without --quiet, so it is the pipe alone that keeps the status line away.
    ASSERT_NO_FATAL_FAILURE(startPlay(host, TONEBIRD_PLUGIN_PATH));
    ASSERT_NO_FATAL_FAILURE(stopPlay(host, SIGINT, 130));
    EXPECT_FALSE(contains(host.err, "xruns")) << host.err;
}

TEST(PlayCommandErrors, APluginThatDoesNotLoadGetsTheWordsOfInfo) {
    for (const char* plugin : {NOT_A_PLUGIN_PATH, "/nonexistent/plugin.so", FAILING_PLUGIN_PATH}) {
        SCOPED_TRACE(plugin);
        ChildProcess info;
        ASSERT_TRUE(info.start({TONEBIRD_HOST_PATH, "info", plugin}));
        ASSERT_TRUE(info.waitForExit(kExitLimitMs));
        ChildProcess play;
        ASSERT_TRUE(play.start({TONEBIRD_HOST_PATH, "play", plugin, "--no-editor"}));
        ASSERT_TRUE(play.waitForExit(kExitLimitMs));
        EXPECT_EQ(play.exitCode(), 1);
        EXPECT_EQ(play.exitCode(), info.exitCode());
        // Equal to the last character, so play must report the plug-in before it says anything of
        // JACK, for which no server is started here.
        EXPECT_EQ(play.err, info.err);
        EXPECT_FALSE(play.err.empty());
    }
}

TEST(PlayCommandErrors, NoServerRunning) {
    ChildProcess play;
    // The process id makes a server name that no running server should have, so the test gives the
    // same result on a machine where JACK is in use.
    ASSERT_TRUE(play.start({TONEBIRD_HOST_PATH, "play", TONEBIRD_PLUGIN_PATH, "--no-editor"},
                           {"JACK_DEFAULT_SERVER=tbtest-none-" + std::to_string(getpid())}));
    ASSERT_TRUE(play.waitForExit(kExitLimitMs));
    EXPECT_EQ(play.exitCode(), 1);
    EXPECT_TRUE(contains(play.err, "cannot connect to a JACK server: none is running (server "
                                   "'tbtest-none-" + std::to_string(getpid()) + "')"))
        << play.err;
    EXPECT_TRUE(contains(play.err, "pw-jack")) << play.err;
}

// Status 2 is for a command line wrong in itself, such as a missing value or a setting of 2.
// Status 1 is for what shows only when the plug-in or a file is opened: program 8, parameter 12, a
// preset that does not exist.
TEST(PlayCommandErrors, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "tonebird-host: missing argument (PLUGIN)"},
        {{TONEBIRD_PLUGIN_PATH, "--frobnicate"}, 2, "tonebird-host: unknown option '--frobnicate'"},
        {{TONEBIRD_PLUGIN_PATH, "--midi"}, 2, "option --midi needs a value"},
        {{TONEBIRD_PLUGIN_PATH, "extra"}, 2, "too many arguments: 'extra' after PLUGIN"},
        {{TONEBIRD_PLUGIN_PATH, "--set", "3"}, 2, "bad value '3' for --set"},
        {{TONEBIRD_PLUGIN_PATH, "-s", "0=2"}, 2, "bad value '0=2' for --set"},
        {{TONEBIRD_PLUGIN_PATH, "--program", "8"}, 1, "program index 8 out of range"},
        {{TONEBIRD_PLUGIN_PATH, "-p", "Nothing"}, 1, "unknown program 'Nothing'"},
        {{TONEBIRD_PLUGIN_PATH, "--set=12=0.5"}, 1, "parameter index 12 out of range"},
        {{"no-such-plugin-anywhere"}, 1, "no-such-plugin-anywhere"},
        {{TONEBIRD_PLUGIN_PATH, "--preset", "/nonexistent/x.fxp"},
         1,
         "cannot load '/nonexistent/x.fxp': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{TONEBIRD_HOST_PATH, "play"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess play;
        // With a server that does not exist, a case that got past its mistake would end with the
        // message about JACK, fail the check of its own message and not go on playing.
        ASSERT_TRUE(
            play.start(argv, {"JACK_DEFAULT_SERVER=tbtest-none-" + std::to_string(getpid())}));
        ASSERT_TRUE(play.waitForExit(kExitLimitMs));
        EXPECT_EQ(play.exitCode(), c.status);
        EXPECT_TRUE(contains(play.err, c.message)) << play.err;
    }
    // Help was asked for, so it goes to standard output with status 0, unlike the errors above,
    // which go to standard error.
    ChildProcess help;
    ASSERT_TRUE(help.start({TONEBIRD_HOST_PATH, "play", "--help"}));
    ASSERT_TRUE(help.waitForExit(kExitLimitMs));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(contains(help.out, "--no-editor")) << help.out;
    EXPECT_TRUE(contains(help.out, "pw-jack")) << help.out;
}

}  // namespace
}  // namespace tbtest
