// The display functions the framework offers to concrete plug-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "generic_effect.h"
#include "hosted_effect.h"
#include "text_copy.h"

namespace tbtest {
namespace {

struct FloatCase {
    float value;
    const char* threeDecimals;
    const char* plain;
};

// GoogleTest prints the parameter of a failing case with this.
std::ostream& operator<<(std::ostream& os, const FloatCase& c) { return os << c.value; }

class DisplayFunctions : public ::testing::TestWithParam<FloatCase> {};

TEST_P(DisplayFunctions, Formats) {
    char text[32];
    // Leaves no zero byte in the buffer, so a missing terminator makes the comparison fail.
    std::memset(text, 'x', sizeof(text));
    displayFloat(GetParam().value, text);
    EXPECT_STREQ(text, GetParam().threeDecimals);
    std::memset(text, 'x', sizeof(text));
    float2string(GetParam().value, text);
    EXPECT_STREQ(text, GetParam().plain);
    // Checks the second text only. The eight-character limit costs decimals as the number grows:
    // 123.25 keeps four of them, -2.5 keeps five.
    EXPECT_LE(std::strlen(text), 8u);
}

// 0.0625 lies exactly between 0.062 and 0.063 and is expected to round to the even digit.
INSTANTIATE_TEST_SUITE_P(Values, DisplayFunctions,
                         ::testing::Values(FloatCase{0.5f, "0.500", "0.500000"},
                                           FloatCase{0.0f, "0.000", "0.000000"},
                                           FloatCase{1.0f, "1.000", "1.000000"},
                                           FloatCase{0.0625f, "0.062", "0.062500"},
                                           FloatCase{0.7f, "0.700", "0.700000"},
                                           FloatCase{123.25f, "123.250", "123.2500"},
                                           FloatCase{-2.5f, "-2.500", "-2.50000"}));

TEST(DisplayFunctions, ThreeDecimalsNeverOverrunAParameterText) {
    char text[32];
    std::memset(text, 'x', sizeof(text));
    // In full this would take nine digits, a point and three decimals, 13 characters.
    displayFloat(123456789.0f, text);
    EXPECT_EQ(std::strlen(text), 8u);
    // The terminator sits at index 8, so index 9 is the first byte that has to stay untouched.
    EXPECT_EQ(text[9], 'x');
}

TEST(DisplayOnOff, EightCharacterTexts) {
    HostedEffect<GenericEffect> hosted(1, 1);
    GenericEffect& effect = hosted.effect;
    char text[16];
    // 0.5 itself counts as on; 0.49 below is just under the threshold. Both texts are padded to
    // the same eight characters.
    effect.displayOnOff(0.5f, text);
    EXPECT_STREQ(text, "   On   ");
    effect.displayOnOff(0.49f, text);
    EXPECT_STREQ(text, "   Off  ");
    effect.displayOnOff(1.0f, text);
    EXPECT_STREQ(text, "   On   ");
}

// Index 126 is the last to get its own number, 127; larger indexes share it.
TEST(ControllerDefaults, OnePastTheIndexUpTo127) {
    EXPECT_EQ(defaultController(0), 1);
    EXPECT_EQ(defaultController(125), 126);
    EXPECT_EQ(defaultController(126), 127);
    EXPECT_EQ(defaultController(400), 127);
}

TEST(CopyText, CutsAndTerminates) {
    char dest[8];
    std::memset(dest, 'x', sizeof(dest));
    copyText(dest, "abcdefghij", 4);
    // The limit counts characters without the terminator: 4 writes "abcd" and a zero at index 4,
    // so the buffer needs one byte more than the limit.
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(dest[5], 'x');
    copyText(dest, "ab", 4);
    EXPECT_STREQ(dest, "ab");
    // A null source has to clear the "ab" left by the call before, not keep it.
    copyText(dest, nullptr, 4);
    EXPECT_STREQ(dest, "");
    copyText(nullptr, "ab", 4);  // writes nothing, no crash
}

}  // namespace
}  // namespace tbtest
