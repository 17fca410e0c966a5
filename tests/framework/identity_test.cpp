// What a host reads of the framework's identity through the entry point.
#include <gtest/gtest.h>

#include <ostream>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "plugin_fixture.h"

namespace tbtest {
namespace {

// Checks what a host learns about a plug-in through the library's entry point: whether it gets an
// instance at all, which symbols lead there, and how the effect record and the dispatcher describe
// the plug-in. The entry point tests load libraries themselves, since some expect no instance to
// come back. The others use the fixture's ready instance, and two of them are tables that run once
// per text or pin. Expected values are exact, so a changed default in the framework shows up here.
TEST(EntryPoint, HostWithoutVersionGetsNothing) {
    auto library = loadLibrary(GENERIC_PLUGIN_PATH);
    ASSERT_TRUE(library);
    tbhost::HostSettings settings;
    settings.version = 0;
    EXPECT_EQ(tbhost::PluginInstance::create(*library, settings), nullptr);
}

TEST(EntryPoint, AsksVersionFirstWithoutEffect) {
    // A version answer of 0 stops everything; a real answer lets construction on.
    auto library = loadLibrary(GENERIC_PLUGIN_PATH);
    ASSERT_TRUE(library);
    auto plugin = tbhost::PluginInstance::create(*library);
    ASSERT_TRUE(plugin);
    // The log has to cover the time when the instance was being made, because the version request
    // comes before there is an effect to speak of.
    ASSERT_FALSE(plugin->log().calls.empty());
    EXPECT_EQ(plugin->log().calls.front().opcode, audioMasterVersion);
}

// The failing plug-in's object itself is allocated, and its constructor only raises the
// outOfMemory flag. A null result therefore shows that the flag is heeded after construction and
// not just a failed allocation of the object.
TEST(EntryPoint, ConstructorOutOfMemoryGivesNothingAndDoesNotStick) {
    auto failing = loadLibrary(FAILING_PLUGIN_PATH);
    ASSERT_TRUE(failing);
    EXPECT_EQ(tbhost::PluginInstance::create(*failing), nullptr);
    // The second attempt runs in the same loaded library, so it also covers what the first failure
    // left behind in the module's state.
    EXPECT_EQ(tbhost::PluginInstance::create(*failing), nullptr);
    // Another library is unaffected, and so is a later instance of the same.
    auto generic = loadLibrary(GENERIC_PLUGIN_PATH);
    ASSERT_TRUE(generic);
    EXPECT_NE(tbhost::PluginInstance::create(*generic), nullptr);
}

TEST(EntryPoint, BothNamesResolveToTheSameFunction) {
    std::string error;
    auto library = tbhost::PluginLibrary::load(GENERIC_PLUGIN_PATH, &error);
    ASSERT_TRUE(library) << error;
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the symbols come from
    // the same copy that the loader above holds. It still adds a reference, which the dlclose at
    // the end gives back.
    void* handle = dlopen(GENERIC_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    void* vstMain = dlsym(handle, "VSTPluginMain");
    void* plainMain = dlsym(handle, "main");
    EXPECT_NE(vstMain, nullptr);
    EXPECT_EQ(vstMain, plainMain);
    EXPECT_EQ(dlsym(handle, "createEffectInstance"), nullptr) << "only the entry point is exported";
    dlclose(handle);
}

using GenericIdentity = GenericPluginTest;

TEST_F(GenericIdentity, RecordFields) {
    AEffect* effect = plugin->effect();
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->uniqueID, 0x47656E72);  // 'Genr'
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->numPrograms, 8);
    EXPECT_EQ(effect->numParams, 12);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    // Compared as a whole and not bit by bit, so an extra flag, such as one for an editor or for
    // program chunks, fails the test as well.
    EXPECT_EQ(effect->flags, effFlagsCanMono | effFlagsCanReplacing);
    EXPECT_FLOAT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    EXPECT_EQ(effect->resvd1, 0);
    // The reserved bytes must be zero, so the record has to be cleared and not just filled field
    // by field.
    for (char c : effect->future) {
        EXPECT_EQ(c, 0);
    }
}

TEST_F(GenericIdentity, Answers) {
    EXPECT_EQ(plugin->effectName(), "Generic Effect Plugin");
    EXPECT_EQ(plugin->productString(), "Korvane Generic Effect Plugin");
    EXPECT_EQ(plugin->vendorString(), "Korvane");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 100);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategEffect);
    // By the interface's convention 1 means that there is no tail, while 0 is the default answer
    // of a plug-in that says nothing about it.
    EXPECT_EQ(plugin->dispatch(effGetTailSize), 1);
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(plugin->dispatch(effIdentify), 0x4E764566);  // 'NvEf'
    // Both chunk requests are refused, in line with the record, whose flags do not offer program
    // chunks.
    EXPECT_EQ(plugin->dispatch(effGetChunk), 0);
    EXPECT_EQ(plugin->dispatch(effSetChunk), 0);
    // With 12 parameters, 11 is the last valid index and 12 the first refused one.
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 11), 1);
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 12), 0);
    EXPECT_EQ(plugin->dispatch(9999), 0) << "unknown opcodes answer 0";
}

// One text and its exact answer: 1 for yes and -1 for no. The interface also knows 0 for "don't
// know", which no row expects.
struct CanDoCase {
    const char* text;
    VstIntPtr answer;
};

// Without this, the test framework would print the raw bytes of the case, which hold a pointer and
// say nothing about the text.
std::ostream& operator<<(std::ostream& os, const CanDoCase& c) { return os << '"' << c.text << '"'; }

class CanDoTable : public GenericPluginTest, public ::testing::WithParamInterface<CanDoCase> {};

TEST_P(CanDoTable, ExactAnswer) {
    EXPECT_EQ(plugin->canDo(GetParam().text), GetParam().answer) << GetParam().text;
}

// The last three rows are near misses of supported texts: a different capital, a trailing space
// and a longer word with a valid beginning. They get -1 only if the whole text is compared, with
// case.
INSTANTIATE_TEST_SUITE_P(
    Texts, CanDoTable,
    ::testing::Values(CanDoCase{"sendVstEvents", 1}, CanDoCase{"sendVstMidiEvent", 1},
                      CanDoCase{"receiveVstEvents", 1}, CanDoCase{"receiveVstMidiEvent", 1},
                      CanDoCase{"receiveVstTimeInfo", 1}, CanDoCase{"sendVstTimeInfo", -1},
                      CanDoCase{"offline", -1}, CanDoCase{"plugAsChannelInsert", -1},
                      CanDoCase{"plugAsSend", -1}, CanDoCase{"mixDryWet", -1},
                      CanDoCase{"noRealTime", -1}, CanDoCase{"multipass", -1},
                      CanDoCase{"metapass", -1}, CanDoCase{"1in1out", -1},
                      CanDoCase{"2in2out", -1}, CanDoCase{"8in8out", -1},
                      CanDoCase{"midiProgramNames", -1}, CanDoCase{"conformsToWindowRules", -1},
                      CanDoCase{"bypass", -1}, CanDoCase{"", -1},
                      CanDoCase{"ReceiveVstEvents", -1}, CanDoCase{"receiveVstEvents ", -1},
                      CanDoCase{"sendVstEventsAndMore", -1}));

struct PinCase {
    VstInt32 opcode;
    VstInt32 index;
    const char* label;  // null: the request is refused
};

std::ostream& operator<<(std::ostream& os, const PinCase& c) {
    return os << (c.opcode == effGetInputProperties ? "input " : "output ") << c.index;
}

class PinTable : public GenericPluginTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinTable, LabelAndFlags) {
    VstPinProperties properties;
    // The pattern marks each byte of the record, so a refused request can be told from one that
    // wrote zeros. The four flag bytes then read 0x5A5A5A5A.
    std::memset(&properties, 0x5A, sizeof(properties));
    VstIntPtr answered = plugin->dispatch(GetParam().opcode, GetParam().index, 0, &properties);
    if (GetParam().label == nullptr) {
        EXPECT_EQ(answered, 0);
        EXPECT_EQ(properties.label[0], 0x5A) << "a refused pin leaves the record untouched";
        EXPECT_EQ(properties.flags, 0x5A5A5A5A);
        return;
    }
    EXPECT_EQ(answered, 1);
    EXPECT_STREQ(properties.label, GetParam().label);
    EXPECT_EQ(properties.flags, kVstPinIsActive | kVstPinIsStereo);
}

// Two channels make 0 and 1 the valid indices. Index 2 is the first past the end, and -1 would
// slip past a check that looks only at the upper limit.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinTable,
    ::testing::Values(
        PinCase{effGetInputProperties, 0, "Generic Effect Plugin Left Input 1"},
        PinCase{effGetInputProperties, 1, "Generic Effect Plugin Right Input 1"},
        PinCase{effGetInputProperties, 2, nullptr}, PinCase{effGetInputProperties, -1, nullptr},
        PinCase{effGetOutputProperties, 0, "Generic Effect Plugin Left Output 1"},
        PinCase{effGetOutputProperties, 1, "Generic Effect Plugin Right Output 1"},
        PinCase{effGetOutputProperties, 2, nullptr}));

}  // namespace
}  // namespace tbtest
