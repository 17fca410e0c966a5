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

// Loads the built plugin and drives it only through host calls, then checks the answers, the
// outgoing MIDI and the samples. The usual path is to select a program, queue events with
// sendEvents and call render, which processes them and collects the sound. Since render appends to
// its vectors, a test can send further events between two calls and still index the whole signal
// by time. The audio tests use program 3, whose zero pitch envelope depth keeps the frequency
// constant enough to measure.
class TonebirdPlugin : public PluginFixture {
protected:
    void SetUp() override { loadPlugin(TONEBIRD_PLUGIN_PATH); }

    // Renders frames with processReplacing in blocks of blockSize.
    void render(std::vector<float>& left, std::vector<float>& right, int frames,
                int blockSize = 441) {
        // New frames go after those already held, so a second call continues the same signal.
        std::size_t start = left.size();
        left.resize(start + frames);
        right.resize(start + frames);
        for (int done = 0; done < frames; done += blockSize) {
            // The last block is shortened when frames is not a multiple of blockSize: 64 frames
            // make one block of 64, and 88200 make 200 full blocks of 441.
            int n = std::min(blockSize, frames - done);
            // The pointers are taken after both resizes, which may move the storage.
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
    EXPECT_EQ(plugin->getParameter(11), 1.0f);
}

// Indexed by parameter number, in the same order as the values of each ProgramCase below.
const char* const kNames[12] = {"Octave",   "AEnv - A", "AEnv - D", "AEnv - S",
                                "AEnv - R", "AEnv Len", "PEnv - A", "PEnv - D",
                                "PEnv - S", "PEnv - R", "PEnv Len", "PEnv Dep"};

TEST_F(TonebirdPlugin, ParameterTexts) {
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plugin->parameterName(i), kNames[i]);
        EXPECT_EQ(plugin->parameterLabel(i), "float");
    }
    // The label does not depend on the index, so even 40, far past the last parameter, gets an
    // answer.
    EXPECT_EQ(plugin->parameterLabel(40), "float");
    plugin->setProgram(6);
    EXPECT_EQ(plugin->parameterDisplay(0), "0.000");
    // The stored value is 0.0625, exactly halfway between two three-digit texts, and the tie goes
    // to the even digit: 0.062, not 0.063.
    EXPECT_EQ(plugin->parameterDisplay(5), "0.062");
    plugin->setParameter(3, 0.5f);
    EXPECT_EQ(plugin->parameterDisplay(3), "0.500");
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay}) {
        char text[16];
        // With the buffer prefilled, any write at its start shows up, even a lone terminator from
        // an empty string.
        std::memset(text, 'q', sizeof(text));
        plugin->dispatch(opcode, 12, 0, text);
        EXPECT_EQ(text[0], 'q') << "index 12 writes nothing";
    }
}

struct ProgramCase {
    VstInt32 index;
    const char* name;
    float values[12];
};

// Lets the test framework print a failing case by its program name.
std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.name; }

class FactoryPrograms : public TonebirdPlugin, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(FactoryPrograms, NameAndValues) {
    const ProgramCase& c = GetParam();
    plugin->setProgram(c.index);
    EXPECT_EQ(plugin->programName(), c.name);
    for (VstInt32 i = 0; i < 12; ++i) {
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
    // Four messages on one channel, at frame offsets 3 to 6, so that both order and timing can be
    // checked on the way out.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x92, 60, 100, 3),
                        tbhost::PluginInstance::midiEvent(0xE2, 0, 64, 4),
                        tbhost::PluginInstance::midiEvent(0x92, 60, 0, 5),
                        tbhost::PluginInstance::midiEvent(0xB2, 7, 10, 6)});
    std::vector<float> left, right;
    // The log is read after one block of 64 frames, long enough to contain all four offsets.
    render(left, right, 64);
    const auto& out = plugin->log().midiOut;
    // Stops the test on a wrong count, since the loop below indexes four entries.
    ASSERT_EQ(out.size(), 4u);
    // The third message went in as a note-on with velocity 0 (0x92) and must come out as a
    // note-off (0x82); the others pass through unchanged.
    const unsigned char expected[4][3] = {{0x92, 60, 100}, {0xE2, 0, 64}, {0x82, 60, 0}, {0xB2, 7, 10}};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 3; ++b) {
            // The cast matters where char is signed: 0x92 would otherwise compare as a negative
            // number.
            EXPECT_EQ(static_cast<unsigned char>(out[i].midiData[b]), expected[i][b]) << i;
        }
        EXPECT_EQ(out[i].deltaFrames, 3 + i);
    }
    // Controller 7 shares its number with parameter 7, which must still hold its value from
    // program 0.
    EXPECT_EQ(plugin->getParameter(7), 0.023f) << "a controller moves no parameter";
}

TEST_F(TonebirdPlugin, SilentWithoutNotesAndVelocityZeroPlaysNothing) {
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 0)});
    std::vector<float> left, right;
    render(left, right, 4410);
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
    // Counts the samples that moved away from 0.25. Up to 99 may stay put, which leaves room for
    // the silent samples before the voice starts.
    int changed = 0;
    for (float s : left) {
        changed += s != 0.25f ? 1 : 0;
    }
    EXPECT_GT(changed, 1900) << "the note was added to what the outputs held";
}

// A "Simple Whistle" note (depth 0, octave factor 2, attack, decay and release
// each 0.5 x 1.25 s) rendered at 44100 Hz; each stage sweeps the shape table in
// 1.2 x its time, i.e. 0.75 s.
struct Checkpoint {
    const char* what;
    // The window includes from and excludes to, counted from the note-on at 0 s.
    double from, to;  // seconds
    // Bounds on the largest absolute sample in the window; 0 for both demands exact silence.
    float minPeak, maxPeak;
};

std::ostream& operator<<(std::ostream& os, const Checkpoint& c) { return os << c.what; }

TEST_F(TonebirdPlugin, RenderedNoteFollowsPitchAndEnvelope) {
    const double rate = 44100.0;
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->resume();
    plugin->setProgram(3);
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
    std::vector<float> left, right;
    render(left, right, 88200);  // note-off exactly at 2.0 s, at a block start
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x80, 69, 0)});
    render(left, right, 44100);
    // From here on it is enough to examine left.
    ASSERT_EQ(left, right) << "both outputs carry the same signal";

    // The voice joins the active list at the sixth render.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(left[i], 0.0f) << i;
    }
    EXPECT_NE(left[5], 0.0f);

    // The shortest window, 0.01 s, is 441 samples, or nearly nine periods of an 880 Hz tone, so
    // the peak found is close to the envelope level there.
    auto peak = [&](double from, double to) {
        float p = 0.0f;
        for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate); ++i) {
            p = std::max(p, std::fabs(left[i]));
        }
        return p;
    };
    // Attack runs from 0 to 0.75 s and decay to 1.5 s, after which the level holds at the sustain
    // value 0.5. Release starts with the note-off at 2.0 s and ends at 2.75 s, so 2.375 s is half
    // way down, near 0.25.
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
        // One strict and one inclusive comparison count each upward crossing once, even when a
        // sample is exactly 0.
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            // Linear interpolation finds the crossing between two samples: for -0.3 followed by
            // 0.1 the fraction is 0.3 / 0.4 = 0.75, three quarters of a sample after i - 1. Whole
            // sample positions would make the measured times coarser.
            double fraction = left[i - 1] / (left[i - 1] - left[i]);
            crossings.push_back((static_cast<double>(i) - 1.0 + fraction) / rate);
        }
    }
    // 0.35 s at 880 Hz gives about 308 crossings. Stopping here on too few also protects front,
    // back and the division below.
    ASSERT_GT(crossings.size(), 100u);
    // n crossings enclose n - 1 whole periods, hence the minus one.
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
    // Only the second half of the one-second render is counted, and starting at 44100 also keeps i
    // - 1 inside the vector.
    for (std::size_t i = 44100; i < 88200; ++i) {
        crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;
    }
    // 0.5 s at 88200 Hz of an 880 Hz tone: 440 upward crossings.
    EXPECT_NEAR(crossings, 440, 2);
}

}  // namespace
}  // namespace tbtest
