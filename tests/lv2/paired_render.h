// The same song played through the LV2 bundle and through the VST 2 library,
// cycle by cycle, with the outputs gathered for a bit-exact comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lv2_test_host.h"
#include "vst_reference.h"

namespace tblv2test {

// A parameter set between cycles.
struct ParameterChange {
    int index;
    float value;
};

// One cycle: parameter changes before it, its MIDI (frames within it), its length.
struct Cycle {
    std::uint32_t frames;
    std::vector<ParameterChange> changes;
    std::vector<MidiAt> events;
};

// Notes, chords, bends and parameter changes at absolute frames.
struct Song {
    std::vector<MidiAt> events;                            // frame: absolute
    std::vector<std::pair<std::uint32_t, ParameterChange>> changes;  // at absolute frames
    std::uint32_t length;
};

// Chords, single notes, bends up and down, a note-on of velocity 0 and
// changes of octave, amplitude length and pitch depth, in about half a second.
Song testSong();

// The song cut into cycles whose lengths repeat the pattern: each event and
// change goes into the cycle holding its frame (a change at the cycle's start).
std::vector<Cycle> cyclesOf(const Song& song, const std::vector<std::uint32_t>& pattern);

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<MidiAt> echoed;  // frames: absolute
};

Rendered renderLv2(Lv2TestInstance& instance, const std::vector<Cycle>& cycles);
Rendered renderVst(VstReference& reference, const std::vector<Cycle>& cycles);

// Equal bit for bit, with the first difference named; fails on silence too,
// where equality would prove nothing.
::testing::AssertionResult sameSound(const Rendered& lv2, const Rendered& vst);

}  // namespace tblv2test
