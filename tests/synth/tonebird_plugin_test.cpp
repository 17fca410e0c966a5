// The instrument as a host sees it through the exported entry point: identity,
// parameters and their texts, the factory programs, MIDI handling and audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "../framework/plugin_fixture.h"

namespace tbtest {
namespace {

class TonebirdPlugin : public PluginFixture {
protected:
    void SetUp() override { loadPlugin(TONEBIRD_PLUGIN_PATH); }

    // Renders frames with processReplacing in blocks of blockSize.
    void render(std::vector<float>& left, std::vector<float>& right, int frames,
                int blockSize = 441) {
        // New frames go after those already held, so successive calls build one continuous signal.
        // The start is taken from left alone, so both vectors must come in with the same length.
        std::size_t start = left.size();
        left.resize(start + frames);
        right.resize(start + frames);
        for (int done = 0; done < frames; done += blockSize) {
            // The last block may be shorter: 64 frames at the default size give a single block of
            // 64, while 88200 give exactly 200 full blocks.
            int n = std::min(blockSize, frames - done);
            float* outputs[2] = {left.data() + start + done, right.data() + start + done};
            plugin->processReplacing(nullptr, outputs, n);
        }
    }
};

TEST_F(TonebirdPlugin, Identity) {
    AEffect* effect = plugin->effect();
    EXPECT_EQ(effect->uniqueID, 0x54427264);  // 'TBrd'
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 8);
    EXPECT_EQ(effect->numParams, 12);
    EXPECT_TRUE(effect->flags & effFlagsIsSynth);
    EXPECT_TRUE(effect->flags & effFlagsCanReplacing);
    EXPECT_TRUE(effect->flags & effFlagsCanMono);
    EXPECT_FALSE(effect->flags & effFlagsHasVu);
    EXPECT_EQ(plugin->effectName(), "Tonebird");
    EXPECT_EQ(plugin->productString(), "Korvane Tonebird");
    EXPECT_EQ(plugin->vendorString(), "Korvane");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 100);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), 1) << "the framework's answer stands";
    EXPECT_EQ(plugin->canDo("receiveVstMidiEvent"), 1);
}

TEST_F(TonebirdPlugin, AfterConstruction) {
    EXPECT_EQ(plugin->program(), 0);
    EXPECT_EQ(plugin->programName(), "Blips & Bloops");
    // The last value of program 0 is 1, so this shows that the live parameters hold the program's
    // values before any setProgram call.
    EXPECT_EQ(plugin->getParameter(11), 1.0f);
}

// In parameter index order; FactoryPrograms also uses these names to say which value of a program
// differs.
const char* const kNames[12] = {"Octave",   "AEnv - A", "AEnv - D", "AEnv - S",
                                "AEnv - R", "AEnv Len", "PEnv - A", "PEnv - D",
                                "PEnv - S", "PEnv - R", "PEnv Len", "PEnv Dep"};

TEST_F(TonebirdPlugin, ParameterTexts) {
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plugin->parameterName(i), kNames[i]);
        EXPECT_EQ(plugin->parameterLabel(i), "float");
    }
    // The label does not depend on the index, even one far past the last parameter; the name and
    // the display do check it, as the loop below shows.
    EXPECT_EQ(plugin->parameterLabel(40), "float");
    plugin->setProgram(6);
    EXPECT_EQ(plugin->parameterDisplay(0), "0.000");
    // The stored value is 0.0625, which a float holds exactly and which lies halfway between 0.062
    // and 0.063; the text must show the lower, even one.
    EXPECT_EQ(plugin->parameterDisplay(5), "0.062");
    plugin->setParameter(3, 0.5f);
    EXPECT_EQ(plugin->parameterDisplay(3), "0.500");
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay}) {
        char text[16];
        // The filler makes any write visible: even an empty text would replace the first 'q' with
        // its terminator. Index 12 is the first one out of range.
        std::memset(text, 'q', sizeof(text));
        plugin->dispatch(opcode, 12, 0, text);
        EXPECT_EQ(text[0], 'q') << "index 12 writes nothing";
    }
}

// One factory program; the values stand in parameter index order, the order of kNames.
struct ProgramCase {
    VstInt32 index;
    const char* name;
    float values[12];
};

// GoogleTest finds this by argument-dependent lookup and prints the program's name for a failing
// case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.name; }

class FactoryPrograms : public TonebirdPlugin, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(FactoryPrograms, NameAndValues) {
    const ProgramCase& c = GetParam();
    plugin->setProgram(c.index);
    EXPECT_EQ(plugin->programName(), c.name);
    for (VstInt32 i = 0; i < 12; ++i) {
        // An exact comparison works because both sides are floats: the bank must hold the very
        // float that the literal rounds to, with no arithmetic in between.
        EXPECT_EQ(plugin->getParameter(i), c.values[i]) << kNames[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bank, FactoryPrograms,
    ::testing::Values(
        ProgramCase{0, "Blips & Bloops",
                    {1, 0.4f, 0.6f, 0, 0.6f, 0.01f, 0.023f, 0.023f, 0, 0.023f, 0.099f, 1}},
        ProgramCase{1, "Watery",
                    {1, 0.1f, 0.35f, 0, 0.35f, 0.04f, 0.023f, 0.023f, 0, 0.023f, 0.099f, 0.435f}},
        ProgramCase{2, "Sub Thing",
                    {0.275f, 0.221f, 0.023f, 0, 0.023f, 0.382f, 0.16f, 0.023f, 0, 0.023f, 0.176f,
                     0.092f}},
        ProgramCase{3, "Simple Whistle",
                    {0.725f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0}},
        ProgramCase{4, "Woup",
                    {0.733f, 0.023f, 0.336f, 0, 0.336f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f,
                     0.58f}},
        ProgramCase{5, "Baow",
                    {0.5f, 0.023f, 0.5f, 0.5f, 0.5f, 0.25f, 0, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f}},
        ProgramCase{6, "Kick Drum",
                    {0, 0.001f, 0.304f, 0, 0.304f, 0.0625f, 0, 0.244f, 0, 0.244f, 0.0625f,
                     0.481f}},
        ProgramCase{7, "Cute",
                    {0.5f, 0.004f, 0.304f, 0.397f, 0.304f, 0.0625f, 0, 0.244f, 0.878f, 0.244f,
                     0.0625f, 0.267f}}));

TEST_F(TonebirdPlugin, MidiGoesOnToTheHost) {
    // Four messages on one channel, at offsets 3 to 6: a note-on, a pitch bend, a note-on with
    // velocity 0 and a controller.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x92, 60, 100, 3),
                        tbhost::PluginInstance::midiEvent(0xE2, 0, 64, 4),
                        tbhost::PluginInstance::midiEvent(0x92, 60, 0, 5),
                        tbhost::PluginInstance::midiEvent(0xB2, 7, 10, 6)});
    std::vector<float> left, right;
    render(left, right, 64);
    const auto& out = plugin->log().midiOut;
    ASSERT_EQ(out.size(), 4u);
    // Only the third message changes: a note-on with velocity 0 (0x92) comes back as a note-off
    // (0x82) on the same channel.
    const unsigned char expected[4][3] = {{0x92, 60, 100}, {0xE2, 0, 64}, {0x82, 60, 0}, {0xB2, 7, 10}};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 3; ++b) {
            // midiData holds plain chars, which may be signed; without the cast 0x92 could compare
            // as a negative number.
            EXPECT_EQ(static_cast<unsigned char>(out[i].midiData[b]), expected[i][b]) << i;
        }
        EXPECT_EQ(out[i].deltaFrames, 3 + i);
    }
    // The controller sent has number 7, so parameter 7 is the one a direct mapping would have
    // moved; 0.023 is its value in program 0.
    EXPECT_EQ(plugin->getParameter(7), 0.023f) << "a controller moves no parameter";
}

// Events inside one long block sound as if the block had been cut at each of
// them: the same bits as a render a frame at a time, where every event comes
// at a block's first frame. The frames cross the engine's slices of 1024; an
// offset beyond the block takes effect at its first frame.
TEST_F(TonebirdPlugin, EventsInsideALongBlockSoundAtTheirFrames) {
    // The frame says when the framewise render delivers the event; event.deltaFrames is what the
    // whole-block render is given. They differ only for the event beyond the block.
    struct Timed {
        VstInt32 frame;
        VstMidiEvent event;
    };
    const VstInt32 kFrames = 5000;
    auto at = [](VstInt32 frame, unsigned char status, unsigned char d1, unsigned char d2) {
        return Timed{frame, tbhost::PluginInstance::midiEvent(status, d1, d2, frame)};
    };
    // Frames 1023 and 1024 lie on either side of a slice edge, three notes share frame 2050, and
    // 4999 is the block's last frame. The bend goes up at 1024 and returns to the centre (0x40) at
    // 3001.
    std::vector<Timed> events = {at(3, 0x90, 69, 100), at(1023, 0x90, 72, 90),
                                 at(1024, 0xE0, 0, 0x60), at(1030, 0x80, 69, 0),
                                 at(2050, 0x90, 60, 64), at(2050, 0x90, 64, 64),
                                 at(2050, 0x90, 67, 64), at(3001, 0xE0, 0, 0x40),
                                 at(4999, 0x80, 72, 0)};
    // Twenty notes, 30 to 87 in steps of 3, all at frame 1500. They are appended after the event
    // for frame 4999, so the list handed over is not in time order.
    for (int n = 0; n < 20; ++n) {
        events.push_back(at(1500, 0x90, static_cast<unsigned char>(30 + 3 * n), 80));
    }
    // Frame 0 makes the framewise render play it at the start, while the whole block gets it with
    // offset 5100, past its 5000 frames.
    Timed beyond = at(0, 0x90, 81, 100);
    beyond.event.deltaFrames = kFrames + 100;
    events.push_back(beyond);

    for (bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "processReplacing" : "process");
        // Both instances are created anew for each mode, so no voice still sounding from the first
        // pass can reach the second.
        auto whole = tbhost::PluginInstance::create(*library);
        auto framewise = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(whole && framewise);
        for (auto* p : {whole.get(), framewise.get()}) {
            p->setProgram(5);
            p->resume();
        }
        std::vector<VstMidiEvent> list;
        for (const Timed& t : events) list.push_back(t.event);
        whole->sendEvents(list);
        // Both renders start from the same 0.25, so processReplacing has something to overwrite,
        // and the sums that process makes round alike on both sides.
        std::vector<float> left(kFrames, 0.25f), right(kFrames, 0.25f);
        float* outputs[2] = {left.data(), right.data()};
        if (replacing) {
            whole->processReplacing(nullptr, outputs, kFrames);
        } else {
            whole->process(nullptr, outputs, kFrames);
        }

        std::vector<float> expected(kFrames, 0.25f), ignored(kFrames, 0.25f);
        for (VstInt32 i = 0; i < kFrames; ++i) {
            std::vector<VstMidiEvent> due;
            // Events of one frame keep their order from the list, so the three notes at 2050
            // arrive in the same sequence as in the whole block. Their offset becomes 0, the only
            // frame in a block of one.
            for (const Timed& t : events) {
                if (t.frame == i) {
                    due.push_back(t.event);
                    due.back().deltaFrames = 0;
                }
            }
            if (!due.empty()) framewise->sendEvents(due);
            float* one[2] = {&expected[i], &ignored[i]};
            if (replacing) {
                framewise->processReplacing(nullptr, one, 1);
            } else {
                framewise->process(nullptr, one, 1);
            }
        }
        ASSERT_EQ(left, right);
        // Finds the first frame whose bits differ, so that a mismatch gives one failure with its
        // position instead of thousands. memcmp also tells -0 from 0, which == would not.
        std::size_t first = 0;
        while (first < left.size() &&
               std::memcmp(&left[first], &expected[first], sizeof(float)) == 0) {
            ++first;
        }
        EXPECT_EQ(first, left.size()) << "the same bits up to frame " << first;
        EXPECT_NE(left[5], 0.25f) << "the note at frame 3 sounds from the refresh at frame 5";

        const auto& echoed = whole->log().midiOut;
        ASSERT_EQ(echoed.size(), events.size());
        EXPECT_EQ(echoed[0].deltaFrames, kFrames + 100)
            << "an offset beyond the block goes back as it came";
        // The event beyond the block is played at frame 0 and so comes back first, still carrying
        // 5100. The comparison therefore begins with the pair 1 and 2; from there the offsets must
        // not fall, although the list was sent out of order.
        for (std::size_t k = 2; k < echoed.size(); ++k) {
            EXPECT_LE(echoed[k - 1].deltaFrames, echoed[k].deltaFrames) << k;
        }
    }
}

TEST_F(TonebirdPlugin, SilentWithoutNotesAndVelocityZeroPlaysNothing) {
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 0)});
    std::vector<float> left, right;
    render(left, right, 4410);
    // ASSERT stops at the first sounding sample, which keeps a failure from being reported up to
    // 4410 times.
    for (float s : left) {
        ASSERT_EQ(s, 0.0f);
    }
}

TEST_F(TonebirdPlugin, ProcessAddsTheSameValueToBothOutputs) {
    plugin->setProgram(3);
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
    std::vector<float> left(2000, 0.25f), right(2000, 0.25f);
    float* outputs[2] = {left.data(), right.data()};
    plugin->process(nullptr, outputs, 2000);
    EXPECT_EQ(left, right);
    int changed = 0;
    for (float s : left) {
        changed += s != 0.25f ? 1 : 0;
    }
    // The 100 frames to spare allow for a silent start and for samples too close to zero to move
    // 0.25.
    EXPECT_GT(changed, 1900) << "the note was added to what the outputs held";
}

// A "Simple Whistle" note (depth 0, octave factor 2, attack, decay and release
// each 0.5 x 1.25 s) rendered at 44100 Hz; each stage sweeps the shape table in
// 1.2 x its time, i.e. 0.75 s.
struct Checkpoint {
    // The peak magnitude over the half-open span from..to must lie within minPeak..maxPeak, both
    // included.
    const char* what;
    double from, to;  // seconds
    float minPeak, maxPeak;
};

std::ostream& operator<<(std::ostream& os, const Checkpoint& c) { return os << c.what; }

TEST_F(TonebirdPlugin, RenderedNoteFollowsPitchAndEnvelope) {
    const double rate = 44100.0;
    // The rate is set before resume because resume is what hands it to the engine.
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->resume();
    plugin->setProgram(3);
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
    std::vector<float> left, right;
    render(left, right, 88200);  // note-off exactly at 2.0 s, at a block start
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x80, 69, 0)});
    // Appended to the same vectors, so the times below all count from the note-on and the release
    // begins at 2.0 s.
    render(left, right, 44100);
    ASSERT_EQ(left, right) << "both outputs carry the same signal";

    // The voice joins the active list at the sixth render.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(left[i], 0.0f) << i;
    }
    EXPECT_NE(left[5], 0.0f);

    // The largest magnitude in a span stands for the envelope there. Even the shortest span, 0.01
    // s, holds 441 samples or almost nine cycles at 880 Hz, so it includes crests of the wave.
    auto peak = [&](double from, double to) {
        float p = 0.0f;
        for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate); ++i) {
            p = std::max(p, std::fabs(left[i]));
        }
        return p;
    };
    // Halfway through the attack, at 0.375 s, the table reads 0 and the level is (0 + 1) / 2 =
    // 0.5. Decay ends at 1.5 s on the sustain value 0.5. Release starts at 2.0 s: halfway, at
    // 2.375 s, 0.5 x 0.5 leaves 0.25, and by 2.75 s it is over.
    const Checkpoint checkpoints[] = {
        {"attack half way", 0.370, 0.380, 0.45f, 0.56f},
        {"attack near its top", 0.700, 0.745, 0.97f, 1.01f},
        {"sustain", 1.600, 1.950, 0.495f, 0.505f},
        {"release half way", 2.370, 2.380, 0.22f, 0.28f},
        {"released and idle", 2.760, 3.000, 0.0f, 0.0f},
    };
    for (const Checkpoint& c : checkpoints) {
        float p = peak(c.from, c.to);
        EXPECT_GE(p, c.minPeak) << c;
        EXPECT_LE(p, c.maxPeak) << c;
    }

    // Pitch: note 69 (440 Hz) at octave factor 2 sounds at 880 Hz.
    std::vector<double> crossings;
    for (auto i = static_cast<std::size_t>(1.6 * rate); i < static_cast<std::size_t>(1.95 * rate); ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            // Linear interpolation places the crossing between two samples: from -0.1 to 0.3 the
            // fraction is -0.1 / -0.4 = 0.25 of a sample after the earlier one.
            double fraction = left[i - 1] / (left[i - 1] - left[i]);
            crossings.push_back((static_cast<double>(i) - 1.0 + fraction) / rate);
        }
    }
    // About 308 crossings are due in 0.35 s at 880 Hz. Too few must end the test here, because
    // front and back need a filled vector.
    ASSERT_GT(crossings.size(), 100u);
    // N crossings enclose N - 1 periods, hence the minus one.
    double frequency = static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    EXPECT_NEAR(frequency, 880.0, 0.5);
}

TEST_F(TonebirdPlugin, SampleRateReachesTheEngineAtResume) {
    // The host's rate reaches the engine with resume: at 88200 Hz the note keeps
    // its pitch (880 Hz at octave factor 2), where an engine left at 44100 Hz
    // would sound it an octave lower.
    plugin->setProgram(3);
    plugin->setSampleRate(88200.0f);
    plugin->resume();
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
    std::vector<float> left, right;
    render(left, right, 88200);
    int crossings = 0;
    // Counts over the second half of the one-second render, from 0.5 s on, when the attack is well
    // under way. A tone an octave lower would give about 220 crossings, far outside the tolerance
    // of 2.
    for (std::size_t i = 44100; i < 88200; ++i) {
        crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;
    }
    // 0.5 s at 88200 Hz of an 880 Hz tone: 440 upward crossings.
    EXPECT_NEAR(crossings, 440, 2);
}

}  // namespace
}  // namespace tbtest
