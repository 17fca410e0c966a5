// Standard MIDI File bytes assembled by hand in tests, piece by piece.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smf {

using Bytes = std::vector<std::uint8_t>;

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes bigEndian(std::uint32_t value, int count) {
    Bytes bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// A variable-length quantity, most significant group first.
inline Bytes quantity(std::uint32_t value) {
    Bytes bytes{static_cast<std::uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return join({{'M', 'T', 'h', 'd'},
                 bigEndian(6, 4),
                 bigEndian(format, 2),
                 bigEndian(tracks, 2),
                 bigEndian(division, 2)});
}

// A chunk whose length field says what it holds, or lengthField when given.
inline Bytes chunk(const std::string& type, const Bytes& body, long lengthField = -1) {
    std::uint32_t length = lengthField < 0 ? static_cast<std::uint32_t>(body.size())
                                           : static_cast<std::uint32_t>(lengthField);
    return join({Bytes(type.begin(), type.end()), bigEndian(length, 4), body});
}

inline Bytes track(const Bytes& events) { return chunk("MTrk", events); }

inline Bytes endOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

inline Bytes tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return join({quantity(delta), {0xFF, 0x51, 0x03}, bigEndian(microsPerQuarter, 3)});
}

inline Bytes timeSignature(std::uint32_t delta, int numerator, int denominatorPower) {
    return join({quantity(delta),
                 {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(numerator),
                  static_cast<std::uint8_t>(denominatorPower), 24, 8}});
}

// A delta time followed by raw event bytes.
inline Bytes event(std::uint32_t delta, const Bytes& bytes) {
    return join({quantity(delta), bytes});
}

// A format 0 file holding one track.
inline Bytes singleTrackFile(const Bytes& events, std::uint16_t division = 480) {
    return join({header(0, 1, division), track(join({events, endOfTrack()}))});
}

}  // namespace smf
