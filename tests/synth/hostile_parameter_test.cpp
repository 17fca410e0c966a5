// Hostile parameter values (NaN, infinities, huge, negative, denormal) for
// every parameter: through the host interface, where they are held to 0..1
// (NaN changes nothing), and straight into the engine and the envelopes, which
// guard themselves for callers that skip the interface. Notes follow each
// value; the output must stay finite and bounded.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "../framework/plugin_fixture.h"
#include "envelope.h"
#include "factory_programs.h"
#include "hostile_values.h"
#include "same_bits.h"
#include "shape_table.h"
#include "tone_engine.h"

namespace tbtest {
namespace {

// Three notes at full velocity, the lowest, middle and highest: the sum of
// three voices. The recursive oscillator swings wider the nearer its frequency
// lies to half the sample rate: the highest note bent up reaches about 1.9, so
// the three stay below 4 in the factory sound; a hostile value must not go
// beyond 6.
constexpr float kPeakBound = 6.0f;
// "Baow": every envelope sustains and the pitch envelope is on, so each
// parameter is in use while the notes sound.
constexpr int kBusyProgram = 5;
constexpr int kHeldFrames = 22050;
constexpr int kReleaseFrames = 22050;

struct HostileCase {
    int index;
    HostileValue value;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << "parameter " << c.index << " = " << c.value.name;
}

std::vector<HostileCase> everyParameterAndValue() {
    std::vector<HostileCase> cases;
    for (int index = 0; index < kTonebirdParams; ++index) {
        for (const HostileValue& value : hostileValues()) {
            cases.push_back({index, value});
        }
    }
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<HostileCase>& info) {
    std::string name = "p" + std::to_string(info.param.index) + "_";
    for (const char* c = info.param.value.name; *c != '\0'; ++c) {
        if (*c == '-') {
            name += "minus";
        } else if (*c == '+') {
            name += "plus";
        } else {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
    }
    return name;
}

// Finite and within the bound, sample for sample; names the first that is not.
::testing::AssertionResult finiteAndBounded(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!std::isfinite(samples[i]) || std::fabs(samples[i]) > kPeakBound) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i];
        }
    }
    return ::testing::AssertionSuccess();
}

class HostileParameterThroughHost : public PluginFixture,
                                    public ::testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override {
        loadPlugin(TONEBIRD_PLUGIN_PATH);
        plugin->open();
        plugin->setSampleRate(44100.0f);
        plugin->resume();
        plugin->setProgram(kBusyProgram);
    }

    // Lowest, middle and highest note with the wheel at its top, held, then let go.
    std::vector<float> playNotes() {
        plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 0, 127),
                            tbhost::PluginInstance::midiEvent(0x90, 60, 127),
                            tbhost::PluginInstance::midiEvent(0x90, 127, 127),
                            tbhost::PluginInstance::midiEvent(0xE0, 127, 127)});
        std::vector<float> out = render(kHeldFrames);
        plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x80, 0, 0),
                            tbhost::PluginInstance::midiEvent(0x80, 60, 0),
                            tbhost::PluginInstance::midiEvent(0x80, 127, 0)});
        std::vector<float> release = render(kReleaseFrames);
        out.insert(out.end(), release.begin(), release.end());
        return out;
    }

    std::vector<float> render(int frames) {
        std::vector<float> left(frames), right(frames);
        for (int done = 0; done < frames; done += 512) {
            const int n = std::min(512, frames - done);
            float* outputs[2] = {left.data() + done, right.data() + done};
            plugin->processReplacing(nullptr, outputs, n);
        }
        return left;
    }
};

TEST_P(HostileParameterThroughHost, IsHeldToTheRangeAndTheNotesStayFinite) {
    const HostileCase& c = GetParam();
    const float before = plugin->getParameter(c.index);
    plugin->setParameter(c.index, c.value.value);
    const float expected = c.value.keepsPrevious ? before : c.value.clamped;
    const float after = plugin->getParameter(c.index);
    EXPECT_TRUE(sameBits(after, expected)) << "reads " << after << ", expected " << expected;
    EXPECT_TRUE(sameBits(plugin->getParameter(c.index), after)) << "the program keeps it too";
    plugin->setProgram(kBusyProgram);
    EXPECT_TRUE(sameBits(plugin->getParameter(c.index), after)) << "after selecting again";
    EXPECT_TRUE(finiteAndBounded(playNotes()));
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileParameterThroughHost,
                         ::testing::ValuesIn(everyParameterAndValue()), caseName);

class HostileParameterIntoTheEngine : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileParameterIntoTheEngine, NotesStayFinite) {
    const HostileCase& c = GetParam();
    ToneEngine engine(44100.0f);
    for (int i = 0; i < kTonebirdParams; ++i) {
        engine.setParameter(i, kFactoryPrograms[kBusyProgram].values[i]);
    }
    engine.setParameter(c.index, c.value.value);
    engine.noteOn(0, 1.0f);
    engine.noteOn(60, 1.0f);
    engine.noteOn(127, 1.0f);
    engine.pitchBend(16383.0f / 16384.0f);
    std::vector<float> out;
    for (int i = 0; i < kHeldFrames; ++i) out.push_back(engine.render());
    for (int note : {0, 60, 127}) engine.noteOff(note);
    for (int i = 0; i < kReleaseFrames; ++i) out.push_back(engine.render());
    EXPECT_TRUE(finiteAndBounded(out));
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileParameterIntoTheEngine,
                         ::testing::ValuesIn(everyParameterAndValue()), caseName);

// One envelope alone, each setter given the value: through attack, decay,
// sustain and release its output stays a level from 0 to 1.
enum class Setter { kAttack, kDecay, kSustain, kRelease, kLength };

struct EnvelopeCase {
    Setter setter;
    HostileValue value;
};

void PrintTo(const EnvelopeCase& c, std::ostream* out) {
    *out << "setter " << static_cast<int>(c.setter) << " = " << c.value.name;
}

std::vector<EnvelopeCase> everySetterAndValue() {
    std::vector<EnvelopeCase> cases;
    for (Setter setter :
         {Setter::kAttack, Setter::kDecay, Setter::kSustain, Setter::kRelease, Setter::kLength}) {
        for (const HostileValue& value : hostileValues()) {
            cases.push_back({setter, value});
        }
    }
    return cases;
}

class HostileEnvelopeSetter : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(HostileEnvelopeSetter, LevelStaysWithinZeroAndOne) {
    const EnvelopeCase& c = GetParam();
    constexpr float kRate = 44100.0f;
    EnvelopeSettings settings;
    EnvelopeRaw raw;
    EnvelopeState state;
    Envelope envelope(settings, raw, state, kAmplitudeDecayStart);
    envelope.setLength(0.05f, kRate);
    envelope.setAttack(0.3f, kRate);
    envelope.setDecay(0.3f, kRate);
    envelope.setSustain(0.5f);
    envelope.setRelease(0.3f, kRate);
    const float v = c.value.value;
    switch (c.setter) {
        case Setter::kAttack:
            envelope.setAttack(v, kRate);
            break;
        case Setter::kDecay:
            envelope.setDecay(v, kRate);
            break;
        case Setter::kSustain:
            envelope.setSustain(v);
            break;
        case Setter::kRelease:
            envelope.setRelease(v, kRate);
            break;
        case Setter::kLength:
            envelope.setLength(v, kRate);
            break;
    }
    if (c.setter == Setter::kSustain) {
        const float expected = c.value.keepsPrevious ? 0.5f : c.value.clamped;
        EXPECT_TRUE(sameBits(settings.sustain, expected)) << "sustain " << settings.sustain;
    }
    ShapeTable table;
    envelope.start();
    for (int step = 0; step < 8000; ++step) {
        if (step == 4000) envelope.release();
        envelope.step(table.data(), step >= 4000);
        ASSERT_TRUE(state.value >= 0.0f && state.value <= 1.0f)
            << "step " << step << ": " << state.value;
    }
}

INSTANTIATE_TEST_SUITE_P(EverySetter, HostileEnvelopeSetter,
                         ::testing::ValuesIn(everySetterAndValue()));

}  // namespace
}  // namespace tbtest
