/*
 * Checks the note table against the equal-tempered formula across the whole bend range, which
 * reaches past MIDI's 0 to 127, and against a few independently written pitches.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "note_frequencies.h"

namespace {

TEST(NoteFrequency, EachEntryIsTheFloatNearestTheEqualTemperedFrequency) {
    for (int note = kLowestBendTarget; note <= kHighestBendTarget; ++note) {
        // Staying in long double leaves the rounding to float to the cast below.
        const long double exact = 440.0L * std::pow(2.0L, (note - 69) / 12.0L);
        EXPECT_EQ(tableFrequency(note), static_cast<float>(exact)) << "note " << note;
    }
}

struct KnownNote {
    int note;
    double hz;
    // Zero demands an exact match, as for 440 Hz.
    double tolerance;
};

TEST(NoteFrequency, MatchesTheKnownNotes) {
    const KnownNote cases[] = {
        {69, 440.0, 0.0},       {57, 220.0, 0.0},    {81, 880.0, 0.0},   {0, 8.1758, 5e-5},
        {127, 12543.854, 5e-4}, {60, 261.626, 5e-4}, {-2, 7.2838, 5e-5}, {129, 14080.0, 1e-3},
    };
    for (const KnownNote& c : cases) {
        EXPECT_NEAR(tableFrequency(c.note), c.hz, c.tolerance) << "note " << c.note;
    }
}

}  // namespace
