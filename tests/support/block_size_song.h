// A song that must sound the same, bit for bit, whatever blocks a host plays
// it in: every program, single notes starting in every phase of the engine's
// six-sample refresh and at every position in a block, chords, bends before
// and after a note-on of the same frame, a note struck again, a burst of
// events and a crowd of them, with the program changing at frames where
// every tested block size has a block boundary.
//
// Its frames are absolute; the MIDI file form has 441 ticks a quarter at
// 10 ms a quarter, so that at 44100 Hz a tick lasts exactly one frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tbtest {

struct SongMessage {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;  // one MIDI message; 0xC0 k selects program k
};

// The block sizes the song is played in, and the one frame distance at which
// all of them have a boundary: 37 x 4096.
inline const std::vector<int>& testedBlockSizes() {
    static const std::vector<int> sizes = {1, 37, 64, 512, 4096};
    return sizes;
}
constexpr std::int64_t kCommonBoundary = 37 * 4096;
constexpr int kSongPrograms = 8;
constexpr std::int64_t kSongFrames = kSongPrograms * kCommonBoundary;
constexpr int kMaxEventsPerBlock = 249;  // what the instrument's queue holds

// The messages in frame order; those of one frame in the order listed.
inline std::vector<SongMessage> blockSizeSong() {
    std::vector<SongMessage> song;
    auto at = [&song](std::int64_t frame, std::vector<std::uint8_t> bytes) {
        song.push_back({frame, std::move(bytes)});
    };
    for (int k = 0; k < kSongPrograms; ++k) {
        const std::int64_t base = k * kCommonBoundary;
        const auto ch = static_cast<std::uint8_t>(k % 3);  // the channel does not matter
        at(base, {0xC0, static_cast<std::uint8_t>(k)});
        // Single notes 1999 frames apart: their start frames run through
        // every phase of the refresh and every position in the blocks.
        for (int j = 0; j < 12; ++j) {
            const std::int64_t on = base + 97 + 1999 * j;
            const auto note = static_cast<std::uint8_t>(40 + 3 * j + k);
            at(on, {static_cast<std::uint8_t>(0x90 | ch), note, static_cast<std::uint8_t>(30 + 8 * j)});
            at(on + 1400 + 37 * j, {static_cast<std::uint8_t>(0x80 | ch), note, 64});
        }
        // A chord, bent up, down and back while it sounds, ended partly by a
        // note-on of velocity 0 a frame later.
        const std::int64_t chord = base + 30011 + k;
        for (std::uint8_t note : {60, 64, 67, 71}) {
            at(chord, {static_cast<std::uint8_t>(0x90 | ch), note, 100});
        }
        at(chord + 989, {0xE0, 0x7F, 0x7F});
        at(chord + 3326, {0xE0, 0x00, 0x00});
        at(chord + 4990, {0xE1, 0x00, 0x40});
        at(chord + 5999, {0xE0, 0x11, 0x55});
        at(chord + 11000, {static_cast<std::uint8_t>(0x80 | ch), 60, 0});
        at(chord + 11000, {static_cast<std::uint8_t>(0x80 | ch), 64, 0});
        at(chord + 11001, {static_cast<std::uint8_t>(0x90 | ch), 67, 0});
        at(chord + 11001, {static_cast<std::uint8_t>(0x80 | ch), 71, 0});
        // A bend and a note-on on one frame, in both orders: the bend reaches
        // the voices sounding when it comes.
        at(base + 45005, {0xE0, 0x00, 0x70});
        at(base + 45005, {0x90, 70, 90});
        at(base + 47003, {0x90, 72, 90});
        at(base + 47003, {0xE0, 0x00, 0x10});
        at(base + 50000, {0xE0, 0x00, 0x40});
        at(base + 52000, {0x80, 70, 0});
        at(base + 52000, {0x80, 72, 0});
        // A burst: fifteen notes four frames apart, released three apart.
        for (int i = 0; i < 15; ++i) {
            at(base + 60000 + 4 * i, {0x90, static_cast<std::uint8_t>(50 + 2 * i), 110});
        }
        for (int i = 0; i < 15; ++i) {
            at(base + 62000 + 3 * i, {0x80, static_cast<std::uint8_t>(50 + 2 * i), 0});
        }
        // A note released and struck again on one frame, then struck while
        // held (which does nothing) and released.
        at(base + 68000, {0x90, 64, 80});
        at(base + 70001, {0x80, 64, 0});
        at(base + 70001, {0x90, 64, 120});
        at(base + 72003, {0x90, 64, 50});
        at(base + 74000, {0x80, 64, 0});
        // A crowd: sixty notes 17 frames apart, each released 500 frames
        // after its start, well over a hundred events in one block of 4096.
        for (int i = 0; i < 60; ++i) {
            const auto note = static_cast<std::uint8_t>(30 + i);
            at(base + 80000 + 17 * i, {0x90, note, static_cast<std::uint8_t>(20 + i)});
            at(base + 80500 + 17 * i, {0x80, note, 0});
        }
        // A note held across the next program change.
        if (k + 1 < kSongPrograms) {
            at(base + 140000 + 5 * k, {0x90, 57, 100});
            at(base + kCommonBoundary + 500, {0x80, 57, 0});
        }
    }
    std::stable_sort(song.begin(), song.end(),
                     [](const SongMessage& a, const SongMessage& b) { return a.frame < b.frame; });
    return song;
}

// The song as a format 0 Standard MIDI File whose End of Track falls on its
// last frame, kSongFrames.
inline std::vector<std::uint8_t> blockSizeSongFile() {
    std::vector<std::uint8_t> track;
    auto quantity = [&track](std::uint32_t value) {
        std::uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) track.push_back(static_cast<std::uint8_t>(0x80 | groups[--count]));
        track.push_back(groups[0]);
    };
    // 10 000 microseconds a quarter.
    quantity(0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, 0x00, 0x27, 0x10});
    std::int64_t now = 0;
    for (const SongMessage& message : blockSizeSong()) {
        quantity(static_cast<std::uint32_t>(message.frame - now));
        track.insert(track.end(), message.bytes.begin(), message.bytes.end());
        now = message.frame;
    }
    quantity(static_cast<std::uint32_t>(kSongFrames - now));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xB9};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const auto length = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The most messages of the song that fall into one block of the given size,
// blocks starting at frame 0.
inline int mostMessagesInABlock(int blockSize) {
    int most = 0;
    int count = 0;
    std::int64_t block = -1;
    for (const SongMessage& message : blockSizeSong()) {
        const std::int64_t b = message.frame / blockSize;
        count = b == block ? count + 1 : 1;
        block = b;
        most = std::max(most, count);
    }
    return most;
}

}  // namespace tbtest
