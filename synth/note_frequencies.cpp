/*
 * Computes the equal-tempered frequencies once, on the first lookup, and answers every lookup from
 * that table.
 */
#include "note_frequencies.h"

#include <array>
#include <cmath>

namespace {
constexpr int kTableSize = kHighestBendTarget - kLowestBendTarget + 1;

std::array<float, kTableSize> buildTable() {
    std::array<float, kTableSize> table{};
    for (int k = 0; k < kTableSize; ++k) {
        const int note = k + kLowestBendTarget;
        table[k] = static_cast<float>(440.0 * std::pow(2.0, (note - 69) / 12.0));
    }
    return table;
}
}  // namespace

float tableFrequency(int note) {
    static const std::array<float, kTableSize> table = buildTable();
    // Note -2 reads entry 0, note 69 entry 71 and note 129 the last, entry 131.
    return table[note - kLowestBendTarget];
}
