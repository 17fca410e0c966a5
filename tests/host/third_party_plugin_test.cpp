// The host-interface records against a plug-in no one here wrote: Debian's
// Nekobi synthesizer. If the layouts or opcode numbers were wrong, its answers
// would come out as garbage.
#include <gtest/gtest.h>


#include <cmath>
#include <string>
#include <vector>

#include "peer_plugins.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace {

using tbtest::kNekobiPath;


// Loads the plug-in afresh for each test, so state set by one, such as an opened or resumed
// plug-in, never reaches the next.
class ThirdPartyPlugin : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal to SetUp, and gtest then skips the test body, so the tests use
    // plugin without checking it for null.
    void SetUp() override {
        TBTEST_NEED_PEER_PLUGIN(kNekobiPath);
        std::string error;
        library = tbhost::PluginLibrary::load(kNekobiPath, &error);
        ASSERT_TRUE(library) << error;
        plugin = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(plugin);
    }

    // The instance goes before the library it was created from, since its code lives there.
    // TearDown also runs after a failed SetUp, when resetting an empty pointer does nothing.
    void TearDown() override {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

// Reads the record and two opcodes before open() is called, so these answers must already be there
// once the instance is created.
TEST_F(ThirdPartyPlugin, RecordAndCounts) {
    AEffect* effect = plugin->effect();
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 1);
    EXPECT_GT(effect->numParams, 0);
    EXPECT_LT(effect->numParams, 64);
    EXPECT_GE(effect->numPrograms, 0);
    EXPECT_TRUE(effect->flags & effFlagsIsSynth);
    EXPECT_TRUE(effect->flags & effFlagsCanReplacing);
    EXPECT_EQ(effect->uniqueID, fourCharCode('D', 'N', 'e', 'k'));
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(ThirdPartyPlugin, NameStrings) {
    plugin->open();
    EXPECT_EQ(plugin->effectName(), "Nekobi");
    EXPECT_FALSE(plugin->vendorString().empty());
    EXPECT_FALSE(plugin->productString().empty());
    for (VstInt32 i = 0; i < plugin->effect()->numParams; ++i) {
        std::string name = plugin->parameterName(i);
        EXPECT_FALSE(name.empty()) << "parameter " << i;
        for (char c : name) {
            // The two bounds also reject bytes of 128 and up: they are negative where char is
            // signed and above 127 where it is not.
            EXPECT_TRUE(c >= 32 && c < 127) << "parameter " << i << " name " << name;
        }
    }
    EXPECT_EQ(plugin->canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(plugin->parameterName(0), "Waveform");
    EXPECT_EQ(plugin->programNameIndexed(0), "Default");
}

TEST_F(ThirdPartyPlugin, RendersANote) {
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(512);
    plugin->open();
    plugin->resume();
    // One note-on and no note-off, so the note stays held through the 20 blocks, 10240 frames or
    // about 0.23 s at 44100 Hz.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 57, 120, 0)});
    std::vector<float> out(512, 0.0f);
    float* outputs[1] = {out.data()};
    double energy = 0.0;
    for (int block = 0; block < 20; ++block) {
        // The input list may be null because the plug-in has no inputs, as RecordAndCounts checks.
        plugin->processReplacing(nullptr, outputs, 512);
        for (float s : out) {
            // An infinite sample would make the energy infinite and let the final comparison pass,
            // so each sample is checked first.
            ASSERT_TRUE(std::isfinite(s));
            energy += static_cast<double>(s) * s;
        }
    }
    EXPECT_GT(energy, 1e-3) << "a held note sounds";
    plugin->suspend();
}

}  // namespace
