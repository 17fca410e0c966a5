/*
 * Converts preset and bank files between their big-endian bytes and a PresetFile, for programs
 * stored as parameter values or as an opaque chunk. Parsing goes through Reader, which checks that
 * each part lies within the bytes before it is read and hands back where that part ends, so the
 * parts of a bank are walked one after another. Encoding appends to one growing buffer and patches
 * the byte-size fields in afterwards, when the lengths are known. Damage that makes the layout
 * unreadable is an error, while a wrong size field or trailing bytes only add a warning.
 */
#include "preset_file.h"

#include <algorithm>
#include <cstring>

namespace tbhost {

namespace {

constexpr std::size_t kFieldSize = 4;
// Where each field of the common header lies.
constexpr std::size_t kByteSizeOffset = 4;
constexpr std::size_t kKindOffset = 8;
constexpr std::size_t kVersionOffset = 12;
// Words at 0 to 24 are common to all four kinds; what lies at byte 28 depends on the kind, a
// program's name or a bank's current program.
constexpr std::size_t kIdOffset = 16;
constexpr std::size_t kPluginVersionOffset = 20;
constexpr std::size_t kCountOffset = 24;
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kCurrentProgramOffset = 28;
// The byte-size field counts what follows it and the magic before it.
constexpr std::size_t kSizeFieldEnd = 8;

// Most significant byte first: 43 63 6E 4B reads as 0x43636E4B, 'CcnK'. Each byte is widened
// before the shift, since a promoted int could overflow at 24 bits. The caller must have checked
// that four bytes are there.
std::uint32_t readWord(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 3]);
}

std::int32_t readInt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(readWord(bytes, offset));
}

// The word carries the float's bit pattern, so it is copied rather than converted: 0x3F800000
// becomes 1.0, not 1065353216.0.
float readFloat(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t word = readWord(bytes, offset);
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Stops at the first NUL or after the full field, so a name that fills all its bytes without a
// terminator is still read whole and never beyond the field.
std::string readName(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::string name;
    for (std::size_t i = 0; i < kProgramNameSize && bytes[offset + i] != 0; ++i) {
        name += static_cast<char>(bytes[offset + i]);
    }
    return name;
}

// Four characters as they read, unprintable ones as '.'.
std::string fourCharacters(std::uint32_t word) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // A byte above 0x7F fails the printable test whether char is signed (it is negative) or
        // unsigned (it is above 126), so it turns into '.' either way.
        char c = static_cast<char>((word >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

// The inverse of readWord. It can only append, so fields filled in later are built in a small
// vector and copied over their place.
void writeWord(std::vector<std::uint8_t>* bytes, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes->push_back(static_cast<std::uint8_t>((word >> shift) & 0xFF));
    }
}

void writeInt(std::vector<std::uint8_t>* bytes, std::int32_t value) {
    writeWord(bytes, static_cast<std::uint32_t>(value));
}

void writeFloat(std::vector<std::uint8_t>* bytes, float value) {
    std::uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    writeWord(bytes, word);
}

// The name in its 28 bytes, cut to leave a NUL for readers that look for one.
void writeName(std::vector<std::uint8_t>* bytes, const std::string& name) {
    for (std::size_t i = 0; i < kProgramNameSize; ++i) {
        // The last byte is always 0: a name of 28 characters or more keeps its first 27, and a
        // shorter one is padded with zeros.
        bool inName = i < name.size() && i + 1 < kProgramNameSize;
        bytes->push_back(inName ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

// Reads bytes as a file's parts, each checked to be there before it is read.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::string* error)
        : bytes(bytes), error(error) {}

    // Whether size bytes from offset are in the file; else sets the error
    // naming what they were to hold.
    bool has(std::uint64_t offset, std::uint64_t size, const std::string& what) {
        // The sum is taken in 64 bits, so a huge count from the file cannot wrap round and pass.
        // The end is exclusive: 12 bytes from offset 0 need a file of at least 12.
        if (offset + size <= bytes.size()) {
            return true;
        }
        *error = "truncated: " + what + " needs bytes " + std::to_string(offset) + " to " +
                 std::to_string(offset + size) + ", and the file ends at " +
                 std::to_string(bytes.size());
        return false;
    }

    // A count from the header, refused when negative.
    bool count(std::size_t offset, const std::string& what, std::int32_t* value) {
        *value = readInt(bytes, offset);
        // The field itself is read unchecked, so has must have covered it first. Refusing
        // negatives here lets callers widen the value to an unsigned size without it turning into
        // an enormous one.
        if (*value < 0) {
            *error = "the " + what + " at byte " + std::to_string(offset) + " is negative (" +
                     std::to_string(*value) + ")";
            return false;
        }
        return true;
    }

    // The parameter values of a 'FxCk' program file starting at offset;
    // *end is where it ends.
    bool parameterProgram(std::size_t offset, const std::string& what, PresetProgram* program,
                          std::size_t* end) {
        if (!has(offset, kProgramHeaderSize, what + "'s header")) {
            return false;
        }
        std::int32_t values = 0;
        if (!count(offset + kCountOffset, "number of parameters of " + what, &values)) {
            return false;
        }
        // Widened before multiplying: the largest count, 2147483647, needs 8589934588 bytes, which
        // 32 bits cannot hold.
        std::uint64_t valuesSize = static_cast<std::uint64_t>(values) * kFieldSize;
        // Must come before the resize below, so that a count the file cannot back is refused
        // without allocating memory for it.
        if (!has(offset + kProgramHeaderSize, valuesSize,
                 what + "'s " + std::to_string(values) + " values")) {
            return false;
        }
        program->name = readName(bytes, offset + kNameOffset);
        program->values.resize(static_cast<std::size_t>(values));
        for (std::int32_t i = 0; i < values; ++i) {
            program->values[i] = readFloat(bytes, offset + kProgramHeaderSize + i * kFieldSize);
        }
        *end = offset + kProgramHeaderSize + static_cast<std::size_t>(valuesSize);
        return true;
    }

    // A chunk size at offset and the chunk after it; *end is where it ends.
    bool chunk(std::size_t offset, std::vector<std::uint8_t>* chunk, std::size_t* end) {
        std::int32_t size = 0;
        // The order matters: the four size bytes must exist before count reads them, and the size
        // must be known not to be negative before the last check uses it. The short circuit stops
        // at the first failure, whose message is kept.
        if (!has(offset, kFieldSize, "the chunk size") || !count(offset, "chunk size", &size) ||
            !has(offset + kFieldSize, static_cast<std::uint64_t>(size),
                 "the chunk of " + std::to_string(size) + " bytes")) {
            return false;
        }
        auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset + kFieldSize);
        chunk->assign(first, first + size);
        *end = offset + kFieldSize + static_cast<std::size_t>(size);
        return true;
    }

private:
    // Reader keeps only references to the caller's bytes and error string, so both must outlive
    // it, and error must not be null, as failures write through it.
    const std::vector<std::uint8_t>& bytes;
    std::string* error;
};

}  // namespace

// Returns false with *error set on the first fault. The result is built in a local and moved out
// at the end, and warnings are added only after the last check that can fail, so a failed parse
// leaves *file and *warnings as they were.
bool parsePresetFile(const std::vector<std::uint8_t>& bytes, PresetFile* file,
                     std::vector<std::string>* warnings, std::string* error) {
    Reader reader(bytes, error);
    // Twelve bytes cover the magic and the kind. The full header can be checked only later,
    // because its length depends on the kind.
    if (!reader.has(0, kKindOffset + kFieldSize, "the header")) {
        return false;
    }
    if (readInt(bytes, 0) != kPresetFileMagic) {
        *error = "not a preset or bank file: it starts with '" + fourCharacters(readWord(bytes, 0)) +
                 "', not 'CcnK'";
        return false;
    }
    const std::int32_t kind = readInt(bytes, kKindOffset);
    PresetFile read;
    read.bank = kind == kBankProgramsMagic || kind == kBankChunkMagic;
    read.opaque = kind == kProgramChunkMagic || kind == kBankChunkMagic;
    // An unknown kind leaves both flags false, just like a program of parameter values, so it has
    // to be told apart here before the flags are relied on.
    if (!read.bank && kind != kProgramParamsMagic && kind != kProgramChunkMagic) {
        *error = "unknown kind '" + fourCharacters(readWord(bytes, kKindOffset)) +
                 "' at byte 8: a preset file holds 'FxCk' or 'FPCh', a bank file 'FxBk' or 'FBCh'";
        return false;
    }
    const std::size_t headerSize = read.bank ? kBankHeaderSize : kProgramHeaderSize;
    if (!reader.has(0, headerSize, read.bank ? "the bank's header" : "the program's header")) {
        return false;
    }
    read.formatVersion = readInt(bytes, kVersionOffset);
    read.uniqueId = readInt(bytes, kIdOffset);
    read.pluginVersion = readInt(bytes, kPluginVersionOffset);
    // For the chunk kinds this count describes nothing that follows in the file; it is kept so
    // that encodePresetFile can write it back.
    if (!reader.count(kCountOffset, read.bank ? "number of programs" : "number of parameters",
                      &read.count)) {
        return false;
    }
    std::size_t end = headerSize;
    if (!read.bank && !read.opaque) {
        // A program file is itself one program record, so the same reader serves it from offset 0
        // as serves each program inside a bank.
        if (!reader.parameterProgram(0, "the program", &read.program, &end)) {
            return false;
        }
    } else if (!read.bank) {
        read.program.name = readName(bytes, kNameOffset);
        if (!reader.chunk(kProgramHeaderSize, &read.chunk, &end)) {
            return false;
        }
    } else {
        // Below version 2 the word is not taken as a program number, and currentProgram keeps its
        // default.
        if (read.formatVersion >= 2) {
            read.currentProgram = readInt(bytes, kCurrentProgramOffset);
        }
        if (read.opaque) {
            if (!reader.chunk(kBankHeaderSize, &read.chunk, &end)) {
                return false;
            }
        } else {
            // Nothing is reserved from the count: a header claiming two billion programs in a
            // short file fails at the first one that is not there.
            for (std::int32_t i = 0; i < read.count; ++i) {
                const std::string what = "program " + std::to_string(i) + " of the bank";
                // The magic and kind are read just below, before parameterProgram makes its own
                // check of the full header.
                if (!reader.has(end, kKindOffset + kFieldSize, what)) {
                    return false;
                }
                if (readInt(bytes, end) != kPresetFileMagic ||
                    readInt(bytes, end + kKindOffset) != kProgramParamsMagic) {
                    *error = what + " at byte " + std::to_string(end) +
                             " is not a program of parameter values ('CcnK' ... 'FxCk')";
                    return false;
                }
                PresetProgram program;
                // end is both the start of this program and where the next begins. The start is
                // passed by value, so overwriting end inside the call is harmless.
                if (!reader.parameterProgram(end, what, &program, &end)) {
                    return false;
                }
                read.programs.push_back(std::move(program));
            }
        }
    }
    const std::uint64_t sizeField = readWord(bytes, kByteSizeOffset);
    // The subtraction cannot wrap, as the header check has already proved more than 8 bytes. The
    // field steers nothing in the parse: sizes come from the counts and chunk sizes, so a wrong
    // value costs only a warning.
    if (sizeField != bytes.size() - kSizeFieldEnd) {
        warnings->push_back("its byte-size field says " + std::to_string(sizeField) +
                            " bytes follow the first 8, and " +
                            std::to_string(bytes.size() - kSizeFieldEnd) +
                            " do; read as the layout gives it");
    }
    if (end < bytes.size()) {
        warnings->push_back(std::to_string(bytes.size() - end) +
                            " bytes after its contents were ignored");
    }
    *file = std::move(read);
    return true;
}

// The version written follows from the content and not from file.formatVersion: 2 for a bank with
// a current program of 0 or more, otherwise 1. Counts of values and programs come from the
// vectors, and only the chunk kinds use file.count.
std::vector<std::uint8_t> encodePresetFile(const PresetFile& file) {
    std::vector<std::uint8_t> bytes;
    auto header = [&](std::int32_t kind, std::int32_t version, std::int32_t count) {
        writeInt(&bytes, kPresetFileMagic);
        writeInt(&bytes, 0);  // the byte size, once known
        writeInt(&bytes, kind);
        writeInt(&bytes, version);
        writeInt(&bytes, file.uniqueId);
        writeInt(&bytes, file.pluginVersion);
        writeInt(&bytes, count);
    };
    auto parameterProgram = [&](const PresetProgram& program) {
        // Remembers where this record begins, since inside a bank it is not at byte 0 and its size
        // field must be found again from here.
        std::size_t start = bytes.size();
        header(kProgramParamsMagic, 1, static_cast<std::int32_t>(program.values.size()));
        writeName(&bytes, program.name);
        for (float value : program.values) {
            writeFloat(&bytes, value);
        }
        std::vector<std::uint8_t> size;
        // Seven header words, 28 name bytes and three values make 28 + 28 + 12 = 68 bytes, so the
        // field holds 60.
        writeInt(&size, static_cast<std::int32_t>(bytes.size() - start - kSizeFieldEnd));
        std::copy(size.begin(), size.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start) + 4);
    };
    auto chunk = [&] {
        writeInt(&bytes, static_cast<std::int32_t>(file.chunk.size()));
        bytes.insert(bytes.end(), file.chunk.begin(), file.chunk.end());
    };
    if (!file.bank && !file.opaque) {
        parameterProgram(file.program);
        // No final patch is needed here: the record is the whole file and has just filled in its
        // own size.
        return bytes;
    }
    if (!file.bank) {
        header(kProgramChunkMagic, 1, file.count);
        writeName(&bytes, file.program.name);
        chunk();
    } else {
        const bool current = file.currentProgram >= 0;
        const std::int32_t count =
            file.opaque ? file.count : static_cast<std::int32_t>(file.programs.size());
        header(file.opaque ? kBankChunkMagic : kBankProgramsMagic, current ? 2 : 1, count);
        // The word is written even when there is no current program, to keep the layout fixed;
        // version 1 tells parsePresetFile not to read it.
        writeInt(&bytes, current ? file.currentProgram : 0);
        // Fills the rest of the bank header with zeros, so that the chunk size or the first
        // program lands exactly where the parser looks for it.
        bytes.resize(kBankHeaderSize, 0);
        if (file.opaque) {
            chunk();
        } else {
            for (const PresetProgram& program : file.programs) {
                parameterProgram(program);
            }
        }
    }
    // Replaces the 0 that header left at the front. In a bank of programs each inner record
    // already has its own size, and this one spans them all.
    std::vector<std::uint8_t> size;
    writeInt(&size, static_cast<std::int32_t>(bytes.size() - kSizeFieldEnd));
    std::copy(size.begin(), size.end(), bytes.begin() + kByteSizeOffset);
    return bytes;
}

// The numbers come from the vectors and not from file.count, so the text is also right for a
// PresetFile built in memory whose count was never set.
std::string describePresetFile(const PresetFile& file) {
    if (file.bank) {
        return file.opaque ? "a bank file holding a chunk"
                           : "a bank file of " + std::to_string(file.programs.size()) + " programs";
    }
    return file.opaque ? "a program file holding a chunk"
                       : "a program file of " + std::to_string(file.program.values.size()) +
                             " parameter values";
}

}  // namespace tbhost
