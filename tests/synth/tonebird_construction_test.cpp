// What construction leaves behind: every program's values, the current
// program and every voice's state, the same as writing the factory programs
// through setParameter from the last program down with every value reaching
// every voice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "factory_programs.h"
#include "plugin_instance.h"
#include "same_bits.h"
#include "tone_engine.h"
#include "tonebird.h"

namespace tbtest {
namespace {

// Two engines are brought to the same point by different routes and compared: one inside a
// constructed plugin, one driven only by setParameter. The helpers compare envelope values field
// by field, and their label tells which voice and envelope differ. The voices are compared before
// the programs are walked through, because that walk calls setProgram, which would disturb the
// state that construction left.
void expectSameSettings(const EnvelopeSettings& a, const EnvelopeSettings& b,
                        const std::string& what) {
    EXPECT_SAME_FLOAT(a.attackTime, b.attackTime, what + " attack time");
    EXPECT_SAME_FLOAT(a.decayTime, b.decayTime, what + " decay time");
    EXPECT_SAME_FLOAT(a.sustain, b.sustain, what + " sustain");
    EXPECT_SAME_FLOAT(a.releaseTime, b.releaseTime, what + " release time");
    EXPECT_SAME_FLOAT(a.length, b.length, what + " length");
}

void expectSameRaw(const EnvelopeRaw& a, const EnvelopeRaw& b, const std::string& what) {
    EXPECT_SAME_FLOAT(a.attack, b.attack, what + " raw attack");
    EXPECT_SAME_FLOAT(a.decay, b.decay, what + " raw decay");
    EXPECT_SAME_FLOAT(a.release, b.release, what + " raw release");
}

TEST(TonebirdConstruction, EveryVoiceHoldsWhatWritingEveryProgramIntoItGives) {
    // The synth's constructor takes the host callback, so the host exists first. Locals are
    // destroyed in reverse order, so it also outlives the synth.
    std::unique_ptr<tbhost::PluginInstance> host = tbhost::PluginInstance::createHost();
    Tonebird synth(tbhost::PluginInstance::callback());
    host->adopt(synth.getAeffect());

    // The long way: each program's stored values (all 0 before it is
    // written), then its factory values, every one into every voice.
    ToneEngine expected(44100.0f);
    // Counting down makes program 0 the last one written, so the reference ends on the program
    // that getProgram must report below.
    for (int k = kTonebirdPrograms - 1; k >= 0; --k) {
        // Every zero goes in before the first factory value. Parameter 0 therefore gets its
        // factory value while all the others are still 0, which matters wherever a voice derives
        // one value from several parameters.
        for (int i = 0; i < kTonebirdParams; ++i) expected.setParameter(i, 0.0f);
        for (int i = 0; i < kTonebirdParams; ++i) {
            expected.setParameter(i, kFactoryPrograms[k].values[i]);
        }
    }

    const ToneEngine& engine = *synth.getEngine();
    for (int v = 0; v < kNumVoices; ++v) {
        const ToneVoice& a = engine.getVoice(v);
        const ToneVoice& b = expected.getVoice(v);
        const std::string what = "voice " + std::to_string(v);
        EXPECT_EQ(a.isActive(), b.isActive()) << what;
        EXPECT_EQ(a.getStepCountdown(), b.getStepCountdown()) << what;
        EXPECT_SAME_FLOAT(a.getSampleRate(), b.getSampleRate(), what);
        EXPECT_SAME_FLOAT(a.getOctaveFactor(), b.getOctaveFactor(), what);
        EXPECT_SAME_FLOAT(a.getPitchDepth(), b.getPitchDepth(), what);
        EXPECT_SAME_FLOAT(a.getCoefficient(), b.getCoefficient(), what);
        expectSameSettings(a.getAmplitudeSettings(), b.getAmplitudeSettings(), what + " amp");
        expectSameSettings(a.getPitchSettings(), b.getPitchSettings(), what + " pitch");
        expectSameRaw(a.getAmplitudeRaw(), b.getAmplitudeRaw(), what + " amp");
        expectSameRaw(a.getPitchRaw(), b.getPitchRaw(), what + " pitch");
        expectSameEnvelopeState(a.getAmplitudeState(), b.getAmplitudeState(), what + " amp");
        expectSameEnvelopeState(a.getPitchState(), b.getPitchState(), what + " pitch");
    }

    EXPECT_EQ(synth.getProgram(), 0);
    for (int k = 0; k < kTonebirdPrograms; ++k) {
        // getParameter takes no program index, so each program has to be made current before its
        // values can be read.
        synth.setProgram(k);
        // Zero filling keeps the string terminated even if getProgramName writes nothing.
        char name[kProgramNameSize] = {};
        synth.getProgramName(name);
        EXPECT_STREQ(name, kFactoryPrograms[k].name) << k;
        for (int i = 0; i < kTonebirdParams; ++i) {
            EXPECT_SAME_FLOAT(synth.getParameter(i), kFactoryPrograms[k].values[i],
                              "program " + std::to_string(k) + " parameter " + std::to_string(i));
        }
    }
}

}  // namespace
}  // namespace tbtest
