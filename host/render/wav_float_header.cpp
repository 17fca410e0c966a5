/*
 * Reads the start of the file into memory, walks its chunks up to "data" and builds a second list
 * of them with the longer format chunk. Every check comes before the first write, so a file that
 * needs no change or has no room for it keeps its bytes. The new list is written back over exactly
 * the span of the old one, which leaves the RIFF size valid too.
 */
#include "wav_float_header.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tbhost {

namespace {

constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kLookedAt = 4096;  // the chunks before the audio lie within
constexpr std::uint16_t kFloatTag = 3;

std::uint32_t read32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void write32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void appendChunk(std::vector<unsigned char>& out, const void* id, const unsigned char* body,
                 std::uint32_t length) {
    std::size_t at = out.size();
    out.resize(at + kChunkHeader);
    std::memcpy(out.data() + at, id, 4);
    write32(out.data() + at + 4, length);
    out.insert(out.end(), body, body + length);
    // RIFF pads odd bodies to an even size without counting the pad: a 5-byte body takes 8 + 5 + 1
    // = 14 bytes and states length 5.
    if (length % 2 == 1) {
        out.push_back(0);
    }
}

}  // namespace

bool addFloatFormatExtensionSize(std::FILE* file, std::string* reason) {
    std::vector<unsigned char> head(kLookedAt);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // Shrunk to the bytes really read, so the bounds checks below also hold for a file shorter
    // than kLookedAt.
    head.resize(std::fread(head.data(), 1, head.size(), file));
    if (head.size() < kRiffHeader || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
        return true;  // RF64 or not WAV: left as it is
    }
    // The chunks up to "data", kept in order, the format chunk with its size
    // added and PEAK left out.
    std::vector<unsigned char> chunks;
    bool changed = false;
    std::size_t pos = kRiffHeader;
    while (pos + kChunkHeader <= head.size() && std::memcmp(head.data() + pos, "data", 4) != 0) {
        const unsigned char* id = head.data() + pos;
        std::uint32_t length = read32(id + 4);
        std::size_t next = pos + kChunkHeader + length + (length % 2);
        if (next > head.size()) {
            *reason = "the WAV header's chunks run past where they were looked for";
            return false;
        }
        const unsigned char* body = id + kChunkHeader;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            std::uint16_t tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
            if (tag != kFloatTag || length != 16) {
                return true;  // integer PCM, or the size is there already
            }
            unsigned char withSize[18] = {};
            std::memcpy(withSize, body, 16);  // cbSize: 0
            appendChunk(chunks, "fmt ", withSize, sizeof withSize);
            changed = true;
        } else if (std::memcmp(id, "PEAK", 4) != 0 && std::memcmp(id, "JUNK", 4) != 0) {
            // PEAK and padding give their room to the JUNK chunk made below.
            appendChunk(chunks, id, body, length);
        }
        pos = next;
    }
    // Without a "data" header in the bytes read, the room's end is unknown, so nothing is written.
    if (!changed || pos + kChunkHeader > head.size()) {
        return true;
    }
    const std::size_t room = pos - kRiffHeader;
    if (chunks.size() + kChunkHeader > room) {
        *reason = "no room in the WAV header for the format's extension size";
        return false;
    }
    // A 16-byte format body and a 16-byte PEAK body give room 24 + 24 = 48; the new format chunk
    // takes 26, so the JUNK body gets 48 - 26 - 8 = 14. These sizes are even, so no pad byte
    // upsets the sum.
    std::vector<unsigned char> junk(room - chunks.size() - kChunkHeader, 0);
    appendChunk(chunks, "JUNK", junk.data(), static_cast<std::uint32_t>(junk.size()));
    // C also requires this seek between reading a stream and writing to it.
    if (std::fseek(file, static_cast<long>(kRiffHeader), SEEK_SET) != 0 ||
        std::fwrite(chunks.data(), 1, chunks.size(), file) != chunks.size() ||
        std::fflush(file) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tbhost
