/*
 * Turns the bytes of a Standard MIDI File, bare or wrapped in an RMID form, into tracks of channel
 * messages with absolute ticks, plus tempo and time signature lists for the whole file. The path
 * overload loads the file into memory and hands it to the byte parser, which checks the header,
 * then walks the chunks and gives each track chunk to a reader of its own. The readers append
 * tempo and time signature changes to lists shared by the tracks, so those lists are sorted once
 * the last track is read. Malformed input ends in a MidiFileError that names a byte offset, and
 * outer layers catch it to add the RMID or path context. Two oddities are tolerated and recorded
 * as warnings: fewer tracks than announced, and bytes after End of Track.
 */
#include "midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tbhost {

namespace {

constexpr std::size_t kChunkHeaderSize = 8;  // four-letter type, 32-bit length
// Format, track count and time division, 2 bytes each.
constexpr std::uint32_t kHeaderBodySize = 6;
// Four bytes of 7 bits give at most 28 bits, so a quantity fits a 32-bit value without overflow.
constexpr int kMaxQuantityBytes = 4;
constexpr std::size_t kMaxFileSize = 256u << 20;

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexContinuation = 0xF7;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
constexpr std::uint32_t kTempoDataSize = 3;
constexpr std::uint32_t kTimeSignatureDataSize = 4;
constexpr int kMaxDenominatorPower = 7;  // 1/128 notes
// The smallest channel message the reserve above a track's list counts on; a
// 2-byte message in running status (2 bytes with its delta) just regrows it.
constexpr std::size_t kMinEventBytes = 3;

// Being noreturn, it can end a function that has a result, as in quantity() and findRmidData(),
// without a return after it.
[[noreturn]] void fail(const std::string& message) { throw MidiFileError(message); }

std::string at(std::size_t offset) { return "byte offset " + std::to_string(offset); }

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", value);
    return text;
}

// Most significant byte first: 07 A1 20 gives 0x07A120, or 500000. The value holds 32 bits, so
// count may be at most 4, and the caller makes sure that many bytes are there.
std::uint32_t readBigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// For messages: a byte outside printable ASCII becomes '?', so text from a damaged file stays
// readable.
std::string chunkTypeText(const std::uint8_t* type) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += (type[i] >= 32 && type[i] < 127) ? static_cast<char>(type[i]) : '?';
    }
    return text;
}

// Accepts any four printable ASCII characters, digits and spaces included. Unknown but well-formed
// types pass and are skipped by the parser, while binary data usually fails here.
bool isChunkType(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

std::string chunkTypeBytes(const std::uint8_t* type) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += (i == 0 ? "" : " ") + hexByte(type[i]);
    }
    return text;
}

// Size of a channel message with the given status, status byte included.
std::uint8_t channelMessageSize(std::uint8_t status) {
    // The low four bits are the channel and do not affect the size: 0xC5 (program change) gives 2,
    // 0x93 (note on) gives 3.
    std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

// Reads the events of one track chunk.
class TrackReader {
public:
    // begin and end are offsets into file, not pointers of their own, so error messages can give
    // positions counted from the start of the data. The bytes are not copied and must outlive the
    // reader.
    TrackReader(const std::uint8_t* file, std::size_t begin, std::size_t end, int trackNumber)
        : data(file), pos(begin), chunkEnd(end), track(trackNumber) {}

    void read(MidiTrack& out, std::vector<TempoChange>& tempos,
              std::vector<TimeSignatureChange>& signatures) {
        // A channel message takes at least 3 bytes here (delta, status or
        // running data, data), so this bounds the list without regrowing it.
        out.messages.reserve((chunkEnd - pos) / kMinEventBytes);
        // The file stores the gap before each event; the running sum makes it an absolute tick. 64
        // bits, since a single gap can reach 2^28 - 1 and sixteen or so of those would pass 32
        // bits.
        std::uint64_t tick = 0;
        // 0 means that no channel message has come yet; a real status is at least 0x80, so the two
        // cannot be confused.
        std::uint8_t runningStatus = 0;
        while (pos < chunkEnd) {
            // Taken before the delta time is read, so a message about this event points at its
            // first byte.
            eventStart = pos;
            tick += quantity();
            std::uint8_t first = nextByte();
            if (first == kMetaEvent) {
                std::uint8_t type = nextByte();
                std::uint32_t length = quantity();
                // The body is stepped over before its type is looked at. Meta events of other
                // types are thereby ignored with pos already on the next event, and the readers
                // below get a body known to lie within the chunk.
                std::size_t body = skip(length);
                if (type == kMetaEndOfTrack) {
                    // The delta before End of Track counts, so silence after the last note is part
                    // of the track's length.
                    out.endTick = tick;
                    out.hasEndOfTrack = true;
                    if (pos < chunkEnd) {
                        out.bytesAfterEnd = chunkEnd - pos;
                    }
                    return;
                }
                if (type == kMetaTempo) {
                    tempos.push_back(readTempo(tick, body, length));
                } else if (type == kMetaTimeSignature) {
                    signatures.push_back(readTimeSignature(tick, body, length));
                }
            } else if (first == kSysexStart || first == kSysexContinuation) {
                // In a file both forms carry a length after the status byte, so the content can be
                // passed over without looking for its end.
                skip(quantity());
            } else if (first >= 0xF0) {
                failHere(eventStart, "unexpected status byte " + hexByte(first) +
                                         " (system messages have no place in a file)");
            } else {
                MidiMessage message;
                message.tick = tick;
                std::uint8_t status = first;
                // A first byte below 0x80 is data, and the last channel status applies again.
                // After 90 3C 40, an event whose delta is followed by 3E 40 is read as 90 3E 40.
                if (first < 0x80) {
                    if (runningStatus == 0) {
                        failHere(eventStart, "running status without a prior status byte");
                    }
                    status = runningStatus;
                    --pos;  // the byte read is the first data byte
                }
                runningStatus = status;
                message.size = channelMessageSize(status);
                message.bytes[0] = status;
                for (std::uint8_t i = 1; i < message.size; ++i) {
                    std::uint8_t dataByte = nextByte();
                    // nextByte() has already moved on, so pos - 1 is the offending byte. Without
                    // this check a wrong length or a lost byte would pass for notes.
                    if (dataByte >= 0x80) {
                        failHere(pos - 1, "data byte expected after status " + hexByte(status) +
                                              ", found " + hexByte(dataByte));
                    }
                    message.bytes[i] = dataByte;
                }
                out.messages.push_back(message);
            }
            // Updated after each event, so a chunk that stops without End of Track ends at its
            // last event.
            out.endTick = tick;
        }
    }

private:
    [[noreturn]] void failHere(std::size_t offset, const std::string& what) const {
        fail("track " + std::to_string(track) + ", " + at(offset) + ": " + what);
    }

    [[noreturn]] void truncated() const {
        failHere(eventStart, "truncated event (the track chunk ends at byte offset " +
                                 std::to_string(chunkEnd) + ")");
    }

    // Reads are bounded by the chunk, not the file: an event cut short fails here instead of
    // running into the next chunk's header.
    std::uint8_t nextByte() {
        if (pos >= chunkEnd) {
            truncated();
        }
        return data[pos++];
    }

    // A variable-length quantity: 7 bits a byte, high bit set on all but the last.
    std::uint32_t quantity() {
        // For example 81 48: the first byte gives 1 and has its high bit set, the second gives 1 *
        // 128 + 72 = 200 and ends the quantity.
        std::size_t start = pos;
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxQuantityBytes; ++i) {
            std::uint8_t byte = nextByte();
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        failHere(start, "variable-length quantity longer than 4 bytes");
    }

    // Steps over length bytes and answers where they began.
    std::size_t skip(std::uint32_t length) {
        // Compared with what is left rather than adding length to pos, a sum that could wrap where
        // size_t has 32 bits. pos never exceeds chunkEnd, so the subtraction cannot wrap.
        if (length > chunkEnd - pos) {
            truncated();
        }
        std::size_t begin = pos;
        pos += length;
        return begin;
    }

    TempoChange readTempo(std::uint64_t tick, std::size_t body, std::uint32_t length) const {
        if (length != kTempoDataSize) {
            failHere(eventStart,
                     "tempo event with " + std::to_string(length) + " data bytes (3 expected)");
        }
        TempoChange change;
        change.tick = tick;
        change.microsPerQuarter = readBigEndian(data + body, kTempoDataSize);
        // A quarter note of no length would put later ticks at the same time, or make a tempo in
        // beats per minute a division by 0.
        if (change.microsPerQuarter == 0) {
            failHere(eventStart, "tempo of 0 microseconds per quarter note");
        }
        return change;
    }

    TimeSignatureChange readTimeSignature(std::uint64_t tick, std::size_t body,
                                          std::uint32_t length) const {
        // Only the first two of the data bytes are used. A longer event is accepted, unlike a
        // tempo event, whose length must match exactly.
        if (length < kTimeSignatureDataSize) {
            failHere(eventStart, "time signature event with " + std::to_string(length) +
                                     " data bytes (4 expected)");
        }
        int numerator = data[body];
        int power = data[body + 1];
        if (numerator == 0 || power > kMaxDenominatorPower) {
            failHere(eventStart, "time signature " + std::to_string(numerator) + "/2^" +
                                     std::to_string(power) + " out of range");
        }
        TimeSignatureChange change;
        change.tick = tick;
        change.numerator = numerator;
        // The file stores the denominator as a power of two: data bytes 6 and 3 mean 6/8, since 1
        // << 3 is 8. The bound on power above keeps the result at 128 or less.
        change.denominator = 1 << power;
        return change;
    }

    const std::uint8_t* data;
    std::size_t pos;
    std::size_t chunkEnd;
    int track;
    std::size_t eventStart = 0;
};

// word is the 16-bit field at offset 12 of the header; its top bit chooses between the two forms.
// 0x01E0 is 480 ticks per quarter note. 0xE728 is SMPTE: 0xE7 as a signed byte is -25, so 25
// frames per second, with 0x28 = 40 ticks per frame.
TimeDivision readDivision(std::uint32_t word) {
    TimeDivision division;
    if (word & 0x8000) {
        // Upper byte: negative frames per second; lower byte: ticks per frame.
        int rate = -static_cast<int>(static_cast<std::int8_t>(word >> 8));
        if (rate != 24 && rate != 25 && rate != 29 && rate != 30) {
            fail(at(12) + ": SMPTE time division with " + std::to_string(rate) +
                 " frames per second (24, 25, 29 or 30 expected)");
        }
        division.smpte = true;
        division.framesPerSecond = rate;
        division.ticksPerFrame = static_cast<int>(word & 0xFF);
        if (division.ticksPerFrame == 0) {
            fail(at(12) + ": SMPTE time division with 0 ticks per frame");
        }
    } else {
        division.ticksPerQuarter = static_cast<int>(word);
        if (division.ticksPerQuarter == 0) {
            fail(at(12) + ": time division of 0 ticks per quarter note");
        }
    }
    return division;
}

template <typename Change>
void sortByTick(std::vector<Change>& changes) {
    // The lists are filled track by track, so changes from a later track may lie earlier in time.
    // Stable, so that changes on one tick keep the order in which they were read.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.tick < b.tick; });
}

}  // namespace

namespace {

// RIFF stores its lengths least significant byte first, the opposite of the MIDI chunks.
std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A RIFF MIDI file (.rmi): a RIFF form of type RMID whose "data" chunk holds
// a Standard MIDI File. Answers its place in the bytes, or false when data
// is no RMID file; fails when it is one without a whole data chunk.
bool findRmidData(const std::uint8_t* data, std::size_t size, std::size_t* start,
                  std::size_t* length) {
    constexpr std::size_t kFormHeader = 12;  // "RIFF", size, "RMID"
    // The size test comes first so that memcmp never reads beyond short or empty input. The form's
    // own size field is not consulted; bounds come from the real size.
    if (size < kFormHeader || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "RMID", 4) != 0) {
        return false;
    }
    std::size_t pos = kFormHeader;
    // pos never exceeds size at this point, so the subtraction cannot wrap; the check after the
    // padding step keeps it that way.
    while (size - pos >= kChunkHeaderSize) {
        std::uint32_t chunkLength = readLittleEndian32(data + pos + 4);
        std::size_t body = pos + kChunkHeaderSize;
        if (std::memcmp(data + pos, "data", 4) == 0) {
            if (chunkLength > size - body) {
                fail(at(pos) + ": the RMID file's data chunk runs past its end (" +
                     std::to_string(chunkLength) + " bytes, " + std::to_string(size - body) +
                     " left)");
            }
            *start = body;
            *length = chunkLength;
            return true;
        }
        if (chunkLength > size - body) {
            break;
        }
        // A chunk of 5 bytes takes 8 + 5 + 1 = 14 bytes in all. The pad byte may be absent at the
        // end of the data, which would leave pos one past size.
        pos = body + chunkLength + (chunkLength & 1);  // chunks are padded to even lengths
        if (pos > size) {
            break;
        }
    }
    fail(at(0) + ": an RMID file without a data chunk (no Standard MIDI File inside)");
}

}  // namespace

MidiFile parseMidiFile(const std::uint8_t* data, std::size_t size) {
    std::size_t inside = 0;
    std::size_t insideLength = 0;
    if (findRmidData(data, size, &inside, &insideLength)) {
        try {
            // Offsets in messages from the inner call count from the start of the data chunk,
            // which is why the text added below says where that chunk begins.
            return parseMidiFile(data + inside, insideLength);
        } catch (const MidiFileError& error) {
            fail(std::string("in the RMID file's data chunk (from byte offset ") +
                 std::to_string(inside) + "): " + error.what());
        }
    }
    if (size < kChunkHeaderSize || std::memcmp(data, "MThd", 4) != 0) {
        fail(at(0) + ": bad header: not a Standard MIDI File (no MThd chunk)");
    }
    std::uint32_t headerLength = readBigEndian(data + 4, 4);
    // With at least 6 header bytes known to be present, the fixed reads at offsets 8, 10 and 12
    // stay within the data. A longer header is accepted.
    if (headerLength < kHeaderBodySize || headerLength > size - kChunkHeaderSize) {
        fail(at(4) + ": bad header length " + std::to_string(headerLength) +
             " (at least 6, and the file holds " + std::to_string(size) + " bytes)");
    }
    MidiFile file;
    file.format = static_cast<int>(readBigEndian(data + 8, 2));
    std::uint32_t trackCount = readBigEndian(data + 10, 2);
    if (file.format == 2) {
        fail(at(8) + ": format 2 (independent sequences) is not supported");
    }
    if (file.format > 2) {
        fail(at(8) + ": bad header: unknown format " + std::to_string(file.format));
    }
    if (trackCount == 0) {
        fail(at(10) + ": bad header: no tracks announced");
    }
    if (file.format == 0 && trackCount != 1) {
        fail(at(10) + ": bad header: format 0 with " + std::to_string(trackCount) +
             " tracks (1 expected)");
    }
    file.division = readDivision(readBigEndian(data + 12, 2));

    // Starts from the stated header length, so extra header bytes are passed over rather than
    // taken for a chunk.
    std::size_t pos = kChunkHeaderSize + headerLength;
    std::uint32_t lastLength = 0;
    // Counts track chunks only: skipped chunks do not use up an announced track, and what follows
    // the last announced track is not parsed.
    while (file.tracks.size() < trackCount) {
        int trackNumber = static_cast<int>(file.tracks.size()) + 1;
        // Tolerated only when the data ends exactly at a chunk boundary after at least one track.
        // A leftover of 1 to 7 bytes, or no track at all, fails in the next check.
        if (size == pos && !file.tracks.empty()) {
            // Players play the tracks that are there.
            file.warnings.push_back("the header announces " + std::to_string(trackCount) +
                                    " tracks, the file ends after " +
                                    std::to_string(file.tracks.size()) + "; playing those");
            break;
        }
        if (size - pos < kChunkHeaderSize) {
            fail(at(pos) + ": the header announces " + std::to_string(trackCount) +
                 " tracks, the file ends after " + std::to_string(file.tracks.size()));
        }
        const std::uint8_t* type = data + pos;
        std::uint32_t length = readBigEndian(data + pos + 4, 4);
        std::size_t bodyStart = pos + kChunkHeaderSize;
        bool isTrack = std::memcmp(type, "MTrk", 4) == 0;
        // Tested before the length: once the position is off, the length read here is meaningless
        // too, and the message should blame the previous chunk instead.
        if (!isTrack && !isChunkType(type)) {
            // Chunk types are four letters; anything else is the inside of a
            // track whose length field is wrong.
            std::string previous =
                file.tracks.empty() ? std::string("the header")
                                    : "track " + std::to_string(trackNumber - 1) + " (length " +
                                          std::to_string(lastLength) + ")";
            fail(at(pos) + ": bad chunk type " + chunkTypeBytes(type) +
                 " where track " + std::to_string(trackNumber) + " should start: the length of " +
                 previous + " does not match its contents");
        }
        // Keeps pos at or below size after the step at the loop's end, which the subtractions
        // above rely on.
        if (length > size - bodyStart) {
            std::string chunk = isTrack ? "track " + std::to_string(trackNumber)
                                        : "chunk '" + chunkTypeText(type) + "'";
            fail(chunk + ", " + at(pos) + ": bad chunk length " + std::to_string(length) + " (" +
                 std::to_string(size - bodyStart) + " bytes left in the file)");
        }
        if (isTrack) {
            MidiTrack track;
            TrackReader(data, bodyStart, bodyStart + length, trackNumber)
                .read(track, file.tempoChanges, file.timeSignatures);
            // The reserve is sized from the chunk's bytes, which text, sysex and meta events also
            // fill, so much of it may be unused.
            track.messages.shrink_to_fit();
            if (track.bytesAfterEnd > 0) {
                file.warnings.push_back("track " + std::to_string(trackNumber) + ", " +
                                        at(bodyStart + length - track.bytesAfterEnd) + ": " +
                                        std::to_string(track.bytesAfterEnd) +
                                        " bytes after End of Track ignored");
            }
            file.tracks.push_back(std::move(track));
            lastLength = length;
        }
        // Chunks of other types are skipped, as the format asks of readers.
        pos = bodyStart + length;
    }
    // There is at least one track here: the header announces one or more, and the loop above stops
    // early only when it has read some.
    const MidiTrack& last = file.tracks.back();
    // The last track has no following chunk to expose a length that is too short, so this looks
    // for the signs: no End of Track, then bytes that do not start a chunk. After a proper End of
    // Track, trailing bytes are accepted.
    if (!last.hasEndOfTrack && pos < size && (size - pos < kChunkHeaderSize || !isChunkType(data + pos))) {
        fail("track " + std::to_string(file.tracks.size()) + " (length " +
             std::to_string(lastLength) + ") has no End of Track and " +
             std::to_string(size - pos) + " bytes follow it, " + at(pos) +
             ": the track's length does not match its contents");
    }
    sortByTick(file.tempoChanges);
    sortByTick(file.timeSignatures);
    return file;
}

MidiFile parseMidiFile(const std::vector<std::uint8_t>& bytes) {
    return parseMidiFile(bytes.data(), bytes.size());
}

MidiFile readMidiFile(const std::string& path) {
    auto closeFile = [](std::FILE* f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(closeFile)> stream(std::fopen(path.c_str(), "rb"),
                                                           closeFile);
    if (!stream) {
        fail("cannot read MIDI file '" + path + "': " + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes;
    // Held once at its size, when the file tells it.
    if (std::fseek(stream.get(), 0, SEEK_END) == 0) {
        // Only a hint for the allocation. If the stream cannot seek or gives an unusable length,
        // the loop below still reads it piece by piece and applies the size limit itself.
        long length = std::ftell(stream.get());
        if (length > 0 && static_cast<unsigned long>(length) <= kMaxFileSize) {
            bytes.reserve(static_cast<std::size_t>(length));
        }
        std::rewind(stream.get());
    }
    std::uint8_t buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), stream.get())) > 0) {
        // Checked before the piece is added, so the vector never grows past the limit, whatever
        // length the file reported.
        if (bytes.size() + count > kMaxFileSize) {
            fail("MIDI file '" + path + "' is larger than " + std::to_string(kMaxFileSize >> 20) +
                 " MiB");
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    // fread gives 0 both at the end and on an error; without this test a failed read would be
    // parsed as a shorter file.
    if (std::ferror(stream.get())) {
        fail("cannot read MIDI file '" + path + "': " + std::strerror(errno));
    }
    try {
        return parseMidiFile(bytes);
    } catch (const MidiFileError& error) {
        // Puts the path before the parser's message, as the parser sees only bytes.
        fail("MIDI file '" + path + "': " + error.what());
    }
}

}  // namespace tbhost
