// Bit-for-bit comparison of floats and of envelope states, for the tests that
// hold two ways of reaching a sound to the same result: the sound is fixed bit
// for bit, so "close" is not enough.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "envelope.h"

namespace tbtest {

// Whether two floats are the same value, bit for bit (NaN and -0 included).
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

#define EXPECT_SAME_FLOAT(a, b, what) \
    EXPECT_TRUE(::tbtest::sameBits((a), (b))) << what << ": " << (a) << " vs " << (b)

// Every field of two envelope states, bit for bit; what names the envelope.
inline void expectSameEnvelopeState(const EnvelopeState& a, const EnvelopeState& b,
                                    const std::string& what) {
    EXPECT_EQ(a.stage, b.stage) << what;
    EXPECT_SAME_FLOAT(a.value, b.value, what + " value");
    EXPECT_SAME_FLOAT(a.position, b.position, what + " position");
    EXPECT_SAME_FLOAT(a.attackRate, b.attackRate, what + " attack rate");
    EXPECT_SAME_FLOAT(a.decayRate, b.decayRate, what + " decay rate");
    EXPECT_SAME_FLOAT(a.releaseRate, b.releaseRate, what + " release rate");
    EXPECT_SAME_FLOAT(a.releaseStart, b.releaseStart, what + " release start");
}

}  // namespace tbtest
