// The program bank and the current values, as a host selects, names, copies,
// sets and reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin_fixture.h"

namespace tbtest {
namespace {

using ProgramBank = GenericPluginTest;

// Exercises the generic plug-in's 8 programs and 12 parameters through the host's calls. Setting a
// parameter changes both the current value and the selected program's entry, and selecting a
// program loads its entries back into the current values. Many tests therefore switch away and
// return to see what was really stored. The rest cover copies, names and displayed texts, and
// requests with an index out of range, which must change nothing and write nothing.
TEST_F(ProgramBank, AfterConstruction) {
    EXPECT_EQ(plugin->program(), 0);
    EXPECT_EQ(plugin->programName(), "Preset 0");
    for (VstInt32 p = 0; p < 8; ++p) {
        bool answered = false;
        EXPECT_EQ(plugin->programNameIndexed(p, &answered), "Preset " + std::to_string(p));
        EXPECT_TRUE(answered);
    }
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plugin->getParameter(i), 0.0f);
    }
}

TEST_F(ProgramBank, SelectOutOfRangeChangesNothing) {
    // A program other than 0 is selected first, so a refused request that fell back to the first
    // program would be noticed.
    plugin->setProgram(3);
    for (VstIntPtr bad : {VstIntPtr{-1}, VstIntPtr{8}, VstIntPtr{1000},
                          VstIntPtr{0x100000003LL}}) {
        plugin->dispatch(effSetProgram, 0, bad);
        EXPECT_EQ(plugin->program(), 3) << bad;
    }
}

TEST_F(ProgramBank, ParameterLandsInCurrentProgramOnly) {
    plugin->setProgram(2);
    plugin->setParameter(3, 0.7f);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.7f);
    plugin->setProgram(1);
    EXPECT_EQ(plugin->getParameter(3), 0.0f) << "program 1 is untouched";
    plugin->setProgram(2);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.7f) << "program 2 kept its value";
}

TEST_F(ProgramBank, SelectingPushesEveryValue) {
    plugin->setProgram(4);
    for (VstInt32 i = 0; i < 12; ++i) {
        // The values run from 0.05 to 0.60 and all differ, so an entry that is skipped or mixed up
        // with another shows. Program 0 holds only zeros, so going there and back forces a real
        // reload.
        plugin->setParameter(i, 0.05f * static_cast<float>(i + 1));
    }
    plugin->setProgram(0);
    plugin->setProgram(4);
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(plugin->getParameter(i), 0.05f * static_cast<float>(i + 1)) << i;
    }
}

TEST_F(ProgramBank, CopyMakesAnIndependentCopy) {
    plugin->setProgram(2);
    plugin->setParameter(5, 0.25f);
    char name[] = "Bright Lead";
    plugin->dispatch(effSetProgramName, 0, 0, name);
    // The selected program is the source and the index names the destination, so this copies
    // program 2 to program 5, name included.
    EXPECT_EQ(plugin->dispatch(effCopyProgram, 5), 1);

    plugin->setParameter(5, 0.9f);  // change the source after copying
    plugin->setProgram(5);
    EXPECT_FLOAT_EQ(plugin->getParameter(5), 0.25f);
    EXPECT_EQ(plugin->programName(), "Bright Lead");
    plugin->setProgram(2);
    EXPECT_FLOAT_EQ(plugin->getParameter(5), 0.9f);
}

TEST_F(ProgramBank, CopyAndNameRequestsOutOfRange) {
    EXPECT_EQ(plugin->dispatch(effCopyProgram, 8), 0);
    EXPECT_EQ(plugin->dispatch(effCopyProgram, -1), 0);
    char text[64];
    // The fill makes a refused request visible: even an empty string written to the buffer would
    // replace the first 'x'.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 8, 0, text), 0);
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, -1, 0, text), 0);
    EXPECT_EQ(text[0], 'x') << "nothing written for a refused index";
}

TEST_F(ProgramBank, CategoryIsIgnoredByIndexedName) {
    char text[64] = {};
    // The value argument carries a category here; 7 must neither cause a refusal nor shift the
    // index.
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 3, 7, text), 1);
    EXPECT_STREQ(text, "Preset 3");
}

TEST_F(ProgramBank, LongNamesAreCutSafely) {
    std::string longName(200, 'N');
    std::vector<char> input(longName.begin(), longName.end());
    input.push_back('\0');
    plugin->dispatch(effSetProgramName, 0, 0, input.data());

    // Stored in the 49 characters the program record has, and handed to the
    // host within the 24 characters a program name is promised.
    char text[80];
    std::memset(text, 'x', sizeof(text));
    plugin->dispatch(effGetProgramName, 0, 0, text);
    EXPECT_EQ(std::string(text), std::string(kVstMaxProgNameLen, 'N'));
    // The 24 characters take positions 0 to 23 and the NUL position 24, so position 25 is the
    // first that must keep its 'x'.
    EXPECT_EQ(text[kVstMaxProgNameLen + 1], 'x') << "nothing written past the NUL";

    // The copy goes through the stored name, so this shows that the shortened name is still
    // properly terminated after being copied to another record.
    plugin->dispatch(effCopyProgram, 6);
    plugin->setProgram(6);
    EXPECT_EQ(plugin->programName(), std::string(kVstMaxProgNameLen, 'N'));
}

TEST_F(ProgramBank, ParameterRequestsOutOfRange) {
    EXPECT_EQ(plugin->getParameter(12), 0.0f);
    EXPECT_EQ(plugin->getParameter(-1), 0.0f);
    // Neither write may land in a neighbouring parameter, which is why all 12 are read afterwards.
    plugin->setParameter(12, 0.5f);
    plugin->setParameter(-1, 0.5f);
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plugin->getParameter(i), 0.0f);
    }
    // Each opcode gets a fresh buffer and is tried on both sides of the range, just past the end
    // and below zero.
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay}) {
        char text[32];
        std::memset(text, 'x', sizeof(text));
        plugin->dispatch(opcode, 12, 0, text);
        EXPECT_EQ(text[0], 'x') << "opcode " << opcode;
        plugin->dispatch(opcode, -5, 0, text);
        EXPECT_EQ(text[0], 'x') << "opcode " << opcode;
    }
}

TEST_F(ProgramBank, ParameterTexts) {
    EXPECT_EQ(plugin->parameterName(0), "Param 0");
    EXPECT_EQ(plugin->parameterName(11), "Param 11");
    EXPECT_EQ(plugin->parameterLabel(0), " ");
    EXPECT_EQ(plugin->parameterLabel(11), " ");
    plugin->setParameter(2, 0.7f);
    // Six decimals make exactly 8 characters for values from 0 to 1, which is the whole promised
    // length.
    EXPECT_EQ(plugin->parameterDisplay(2), "0.700000");
    EXPECT_EQ(plugin->parameterDisplay(3), "0.000000");
    // Every text fits the 8 characters a parameter text is promised.
    plugin->setParameter(4, -123456.0f);
    EXPECT_LE(plugin->parameterDisplay(4).size(), 8u);
}

}  // namespace
}  // namespace tbtest
