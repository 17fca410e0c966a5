// The render loop as a plug-in sees it: events at their frame in the block,
// time info and tempo of the block's start, MIDI sent back counted.
#include "offline_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "loaded_plugin.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr VstInt32 kBlock = 256;
constexpr int kProbeOutputs = 6;

struct Capture {
    std::vector<std::vector<float>> channels;
    std::vector<VstInt32> blockSizes;

    BlockSink sink() {
        return [this](const float* const* audio, int count, VstInt32 frames) {
            channels.resize(static_cast<std::size_t>(count));
            for (int c = 0; c < count; ++c) {
                channels[c].insert(channels[c].end(), audio[c], audio[c] + frames);
            }
            blockSizes.push_back(frames);
        };
    }
};

// A song timed at kRate: its tempo map, its clock and its messages at their
// frames. Stays where it was made (the clock reads the tempo map).
struct TimedSong {
    explicit TimedSong(MidiFile songFile)
        : file(std::move(songFile)),
          tempo(file, kRate),
          clock(tempo, file.timeSignatures),
          messages(timeMessages(file, tempo)) {}
    TimedSong(const TimedSong&) = delete;
    TimedSong& operator=(const TimedSong&) = delete;

    MidiFile file;
    TempoMap tempo;
    SongClock clock;
    std::vector<TimedMessage> messages;
};

// totalFrames in blocks of kBlock, every output of the probe.
RenderJob probeJob(std::int64_t totalFrames) {
    RenderJob job;
    job.totalFrames = totalFrames;
    job.blockSize = kBlock;
    job.channels = kProbeOutputs;
    return job;
}

class OfflineRender : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            tbtest::loadPlugin(PROBE_PLUGIN_PATH, HostSettings(), &library, &plugin));
        prepareForRender(*plugin, static_cast<float>(kRate), kBlock);
    }

    // 120 bpm, then 240 bpm from the second quarter (22050); 3/4 time.
    MidiFile song() const {
        MidiFile file;
        file.division.ticksPerQuarter = 480;
        file.tempoChanges = {{480, 250000}};
        file.timeSignatures = {{0, 3, 4}};
        MidiTrack track;
        for (std::uint64_t tick : {0u, 100u, 479u, 480u, 700u, 2000u}) {
            MidiMessage on;
            on.tick = tick;
            on.bytes[0] = 0x90;
            on.bytes[1] = static_cast<std::uint8_t>(40 + tick % 80);
            on.bytes[2] = 100;
            on.size = 3;
            track.messages.push_back(on);
        }
        file.tracks.push_back(track);
        return file;
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
};

TEST_F(OfflineRender, EveryBlockCarriesItsEventsTimeInfoAndTempo) {
    TimedSong timed(song());
    RenderJob job = probeJob(renderLength(timed.messages, 1000));
    job.splitAtEvents = false;
    Capture capture;
    RenderResult result = renderSong(*plugin, timed.messages, timed.clock, job, capture.sink());

    EXPECT_EQ(result.frames, job.totalFrames);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.midiOutCount, static_cast<long>(timed.messages.size()));
    ASSERT_EQ(capture.channels.size(), static_cast<std::size_t>(kProbeOutputs));
    ASSERT_EQ(capture.channels[0].size(), static_cast<std::size_t>(job.totalFrames));
    EXPECT_EQ(capture.blockSizes.back(), job.totalFrames % kBlock);

    // Note-ons sound exactly at their frames.
    std::vector<std::int64_t> expectedOnsets;
    for (const TimedMessage& m : timed.messages) {
        expectedOnsets.push_back(m.frame);
    }
    std::vector<std::int64_t> onsets;
    for (std::size_t i = 0; i < capture.channels[0].size(); ++i) {
        if (capture.channels[0][i] != 0.0f) {
            onsets.push_back(static_cast<std::int64_t>(i));
        }
    }
    EXPECT_EQ(onsets, expectedOnsets);

    for (std::int64_t start = 0; start < job.totalFrames; start += kBlock) {
        auto s = static_cast<std::size_t>(start);
        VstTimeInfo expected = timed.clock.timeInfoAt(start, start == 0);
        EXPECT_FLOAT_EQ(capture.channels[1][s], static_cast<float>(expected.ppqPos)) << start;
        EXPECT_FLOAT_EQ(capture.channels[2][s], start < 22050 ? 120.0f : 240.0f) << start;
        EXPECT_FLOAT_EQ(capture.channels[3][s], static_cast<float>(expected.barStartPos)) << start;
        EXPECT_EQ(capture.channels[4][s], static_cast<float>(expected.flags)) << start;
        long inBlock = 0;
        for (const TimedMessage& m : timed.messages) {
            inBlock += (m.frame >= start && m.frame < start + kBlock) ? 1 : 0;
        }
        EXPECT_EQ(capture.channels[5][s], static_cast<float>(inBlock)) << start;
    }
    EXPECT_TRUE(static_cast<int>(capture.channels[4][0]) & kVstTransportChanged);
    EXPECT_EQ(plugin->log().count(audioMasterGetTime), static_cast<int>(capture.blockSizes.size()));
}

TEST_F(OfflineRender, TheSinkGetsNoMoreChannelsThanAskedFor) {
    TimedSong timed(song());
    RenderJob job;
    job.totalFrames = 3000;
    job.blockSize = kBlock;
    job.channels = 2;
    Capture capture;
    renderSong(*plugin, timed.messages, timed.clock, job, capture.sink());
    EXPECT_EQ(capture.channels.size(), 2u);
    EXPECT_EQ(capture.channels[1].size(), 3000u);
}

TEST_F(OfflineRender, ProgressCanStopTheRender) {
    TimedSong timed(song());
    RenderJob job;
    job.totalFrames = 100000;
    job.blockSize = kBlock;
    Capture capture;
    std::vector<std::int64_t> reported;
    RenderResult result = renderSong(*plugin, timed.messages, timed.clock, job, capture.sink(),
                                     [&](std::int64_t done) {
                                         reported.push_back(done);
                                         return reported.size() < 3;
                                     });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.frames, 3 * kBlock);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{kBlock, 2 * kBlock, 3 * kBlock}));
}

// By default a block ends where the next event starts: every event comes at
// deltaFrames 0 of a block that starts on its frame, the time info of each
// partial block is that of its own start, and no block passes the block size.
TEST_F(OfflineRender, BlocksAreSplitAtEventFramesWithTheirOwnTimeInfo) {
    TimedSong timed(song());
    RenderJob job = probeJob(renderLength(timed.messages, 1000));
    Capture capture;
    renderSong(*plugin, timed.messages, timed.clock, job, capture.sink());
    ASSERT_EQ(capture.channels[0].size(), static_cast<std::size_t>(job.totalFrames));

    std::vector<std::int64_t> starts;
    std::int64_t start = 0;
    for (VstInt32 frames : capture.blockSizes) {
        ASSERT_GT(frames, 0);
        ASSERT_LE(frames, kBlock);
        starts.push_back(start);
        start += frames;
    }
    for (const TimedMessage& m : timed.messages) {
        EXPECT_NE(std::find(starts.begin(), starts.end(), m.frame), starts.end())
            << "no block starts at the event's frame " << m.frame;
    }
    for (std::int64_t blockStart : starts) {
        auto s = static_cast<std::size_t>(blockStart);
        VstTimeInfo expected = timed.clock.timeInfoAt(blockStart, blockStart == 0);
        EXPECT_FLOAT_EQ(capture.channels[1][s], static_cast<float>(expected.ppqPos)) << blockStart;
        EXPECT_FLOAT_EQ(capture.channels[3][s], static_cast<float>(expected.barStartPos))
            << blockStart;
        long atStart = std::count_if(timed.messages.begin(), timed.messages.end(),
                                     [&](const TimedMessage& m) { return m.frame == blockStart; });
        EXPECT_EQ(capture.channels[5][s], static_cast<float>(atStart)) << blockStart;
    }
}

// After the song an auto tail runs until the output stayed quiet for the
// window, or for the most it may add.
TEST_F(OfflineRender, AnAutoTailEndsOnceQuietOrAtItsCap) {
    TimedSong timed(song());
    const std::int64_t lastOnset = timed.messages.back().frame;
    struct Case {
        // 1: the note channel only, silent between onsets; 2: it and the song
        // position beside it, which differ (both are scanned); 6: never quiet.
        int channels;
        std::int64_t songTail;  // frames the song itself lasts after the last onset
        std::int64_t frames;
    };
    // A quiet run that began inside the song counts towards the window.
    const Case cases[] = {{1, 0, lastOnset + 1 + 300},
                          {1, 100, lastOnset + 1 + 300},
                          {1, 299, lastOnset + 1 + 300},
                          {2, 0, lastOnset + 1 + 5000},
                          {kProbeOutputs, 0, lastOnset + 1 + 5000}};
    for (const Case& c : cases) {
        RenderJob job;
        job.totalFrames = renderLength(timed.messages, c.songTail);
        job.blockSize = kBlock;
        job.channels = c.channels;
        job.autoTail.enabled = true;
        job.autoTail.quietFrames = 300;
        job.autoTail.quietLevel = 1e-5f;
        job.autoTail.maxFrames = 5000;
        Capture capture;
        RenderResult result = renderSong(*plugin, timed.messages, timed.clock, job, capture.sink());
        EXPECT_EQ(result.frames, c.frames) << c.channels << " channels, " << c.songTail;
        EXPECT_EQ(static_cast<std::int64_t>(capture.channels[0].size()), c.frames);
    }
}

// However many events fall on one frame, one block hands at most the cap to
// the plug-in; the rest follow in the next blocks.
TEST_F(OfflineRender, EventsBeyondTheCapOfABlockFollowInTheNext) {
    std::vector<TimedMessage> messages(5);
    for (TimedMessage& message : messages) {
        message = {0, {0x90, 60, 100}, 3};
    }
    TimedSong timed(song());
    RenderJob job = probeJob(1000);
    job.maxEventsPerBlock = 2;
    Capture capture;
    RenderResult result = renderSong(*plugin, messages, timed.clock, job, capture.sink());
    std::vector<float> perBlock;
    std::int64_t start = 0;
    for (VstInt32 frames : capture.blockSizes) {
        perBlock.push_back(capture.channels[5][static_cast<std::size_t>(start)]);
        start += frames;
    }
    ASSERT_GE(perBlock.size(), 3u);
    EXPECT_EQ(std::vector<float>(perBlock.begin(), perBlock.begin() + 3),
              (std::vector<float>{2.0f, 2.0f, 1.0f}));
    EXPECT_EQ(result.midiOutCount, 5);
}

// With program changes taken as program selections, they reach the plug-in
// as effSetProgram at their block and not as MIDI.
TEST_F(OfflineRender, ProgramChangesCanSelectPrograms) {
    MidiFile file = song();
    MidiTrack& track = file.tracks[0];
    track.messages.insert(track.messages.begin() + 1, {100, {0xC0, 0}, 2});
    track.messages.insert(track.messages.begin() + 2, {100, {0xC3, 9}, 2});  // beyond: ignored
    TimedSong timed(file);
    RenderJob job = probeJob(renderLength(timed.messages, 0));
    job.programChanges = true;
    Capture capture;
    plugin->log().clear();
    RenderResult result = renderSong(*plugin, timed.messages, timed.clock, job, capture.sink());
    EXPECT_EQ(result.programChangesApplied, 1);
    EXPECT_EQ(result.programChangesIgnored, 1);
    EXPECT_EQ(result.midiOutCount, static_cast<long>(timed.messages.size()) - 2);
    float events = 0.0f;
    std::int64_t start = 0;
    for (VstInt32 frames : capture.blockSizes) {
        events += capture.channels[5][static_cast<std::size_t>(start)];
        start += frames;
    }
    EXPECT_EQ(events, static_cast<float>(timed.messages.size() - 2));
}

}  // namespace
}  // namespace tbhost

namespace tbhost {
namespace {

// No block's list holds more events than the plug-in takes (249): a block
// whose events do not fit ends at the first that does not, and more than
// that on one frame go, in order, to the frames that follow. Every event
// that fits keeps its own frame.
TEST_F(OfflineRender, NoListHoldsMoreEventsThanThePluginTakes) {
    struct Burst {
        std::int64_t frame;
        int count;
        std::uint8_t note;
    };
    struct Case {
        const char* name;
        bool split;
        std::vector<Burst> bursts;
        std::int64_t totalFrames;
        std::vector<VstInt32> firstBlocks;    // the lengths of the first blocks
        std::vector<int> firstLists;          // and the events handed to each
        std::int64_t markedFrame;             // where the last burst's note sounds
        std::int64_t frames;                  // the render's length
    };
    const Case cases[] = {
        // 249 on frame 0 in a block of one frame, the other 51 on frame 1.
        {"split", true, {{0, 300, 10}, {100, 1, 70}}, 1000, {1, 99, 256}, {249, 51, 1}, 100, 1000},
        // The block ends at frame 10, where the 250th event starts.
        {"whole blocks", false, {{0, 200, 10}, {10, 100, 20}, {20, 1, 70}}, 1000, {10, 256}, {200, 101},
         20, 1000},
        // On the song's last frame: the render goes on until all were handed over.
        {"at the end", true, {{0, 600, 70}}, 1, {1, 1, 1}, {249, 249, 102}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TimedMessage> messages;
        for (const Burst& burst : c.bursts) {
            for (int i = 0; i < burst.count; ++i) {
                messages.push_back({burst.frame, {0x90, burst.note, 100}, 3});
            }
        }
        TimedSong timed(song());
        RenderJob job = probeJob(c.totalFrames);
        job.splitAtEvents = c.split;
        Capture capture;
        RenderResult result = renderSong(*plugin, messages, timed.clock, job, capture.sink());
        EXPECT_EQ(result.frames, c.frames);
        EXPECT_EQ(result.midiOutCount, static_cast<long>(messages.size()));
        ASSERT_GE(capture.blockSizes.size(), c.firstBlocks.size());
        std::vector<int> lists;
        std::int64_t start = 0;
        for (VstInt32 frames : capture.blockSizes) {
            int listed = static_cast<int>(capture.channels[5][static_cast<std::size_t>(start)]);
            EXPECT_LE(listed, 249) << "block at " << start;
            lists.push_back(listed);
            start += frames;
        }
        EXPECT_EQ(std::vector<VstInt32>(capture.blockSizes.begin(),
                                        capture.blockSizes.begin() +
                                            static_cast<std::ptrdiff_t>(c.firstBlocks.size())),
                  c.firstBlocks);
        EXPECT_EQ(std::vector<int>(lists.begin(),
                                   lists.begin() + static_cast<std::ptrdiff_t>(c.firstLists.size())),
                  c.firstLists);
        EXPECT_FLOAT_EQ(capture.channels[0][static_cast<std::size_t>(c.markedFrame)] * 128.0f,
                        static_cast<float>(c.bursts.back().note));
    }
}

}  // namespace
}  // namespace tbhost
