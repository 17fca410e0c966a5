// Equal-tempered note frequencies, A4 = MIDI note 69 = 440 Hz.
//
// Each entry is the float nearest to 440 * 2^((n - 69) / 12). The table covers
// the MIDI notes 0..127 and, by the same rule, the two notes beyond each end,
// which a pitch bend of the outermost notes aims at.
#pragma once

constexpr int kNumNotes = 128;
constexpr int kLowestBendTarget = -2;
constexpr int kHighestBendTarget = kNumNotes + 1;

// Frequency in Hz of a note from kLowestBendTarget to kHighestBendTarget.
// Reads a table built on first use; ToneEngine's constructor makes that first
// use, so the audio thread only ever reads it.
float tableFrequency(int note);
