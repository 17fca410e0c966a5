// Preset and bank files as bytes: files written by hand from the layout read
// back field by field and write back byte for byte; broken files are refused
// with the place of the fault, and a wrong byte-size field only warns.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "preset_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// A name in its 28-byte field.
Bytes name(const std::string& characters) {
    // Shorter names are filled up with zeros to 28 bytes and longer ones cut, so the fields after
    // the name keep their offsets.
    Bytes field = text(characters);
    field.resize(28, 0);
    return field;
}

Bytes zeros(std::size_t count) { return Bytes(count, 0); }

// 'Test', plug-in version 3, program "Hi": 0.5 and 1.0.
Bytes programOfValues() {
    // Offsets used by the tests below: size field 4, kind 8, format version 12, unique ID 16,
    // plug-in version 20, parameter count 24, name 28, values 56. The file is 64 bytes long, so
    // its size field says 56. 0x3F000000 is 0.5 and 0x3F800000 is 1.0.
    return join({text("CcnK"), {0, 0, 0, 56}, text("FxCk"), {0, 0, 0, 1}, text("Test"),
                 {0, 0, 0, 3}, {0, 0, 0, 2}, name("Hi"), {0x3F, 0, 0, 0}, {0x3F, 0x80, 0, 0}});
}

// 'Test', program "Chunky" of 12 parameters saved as a 3-byte chunk.
Bytes programOfChunk() {
    // The header is that of a program of values up to byte 56; there the chunk's length follows,
    // and its data from byte 60 to 63. The size field is 63 - 8 = 55. The count of 12 describes
    // the plug-in and has no bearing on the chunk's length.
    return join({text("CcnK"), {0, 0, 0, 55}, text("FPCh"), {0, 0, 0, 1}, text("Test"),
                 {0, 0, 0, 3}, {0, 0, 0, 12}, name("Chunky"), {0, 0, 0, 3}, {7, 8, 9}});
}

// 'Test', two programs of one value (-2.0, 0.25), version 2, program 1 current.
Bytes bankOfPrograms() {
    // One value makes a program of 60 bytes, with a size field of 52. After the bank's header of
    // 156 bytes, this one starts at byte 156 and the second at 216, which the broken-file cases
    // rely on.
    Bytes first = join({text("CcnK"), {0, 0, 0, 52}, text("FxCk"), {0, 0, 0, 1}, text("Test"),
                        {0, 0, 0, 3}, {0, 0, 0, 1}, name("One"), {0xC0, 0, 0, 0}});
    Bytes second = join({text("CcnK"), {0, 0, 0, 52}, text("FxCk"), {0, 0, 0, 1}, text("Test"),
                         {0, 0, 0, 3}, {0, 0, 0, 1}, name("Two"), {0x3E, 0x80, 0, 0}});
    // 156 + 2 * 60 = 276 bytes in all; less the first 8 that is 268, or 0x010C.
    return join({text("CcnK"), {0, 0, 0x01, 0x0C}, text("FxBk"), {0, 0, 0, 2}, text("Test"),
                 {0, 0, 0, 3}, {0, 0, 0, 2}, {0, 0, 0, 1}, zeros(124), first, second});
}

// 'Test', 8 programs as a 2-byte chunk, version 1.
Bytes bankOfChunk() {
    // Version 1 has no current-program field: 128 zeros fill the room that version 2 divides into
    // 4 bytes for it and 124 zeros. The chunk's length is at byte 156 and its data at 160, so 162
    // bytes in all and a size field of 154.
    return join({text("CcnK"), {0, 0, 0, 154}, text("FBCh"), {0, 0, 0, 1}, text("Test"),
                 {0, 0, 0, 3}, {0, 0, 0, 8}, zeros(128), {0, 0, 0, 2}, {0xAB, 0xCD}});
}

constexpr std::int32_t kTestId = 0x54657374;  // 'Test'

// Parses bytes that must be accepted. A caller that passes no warnings list is also asserting that
// there are none; one that passes a list has to check it itself. The checks do not stop the test,
// so after a failure the returned file may hold defaults.
tbhost::PresetFile parse(const Bytes& bytes, std::vector<std::string>* warnings = nullptr) {
    tbhost::PresetFile file;
    std::vector<std::string> found;
    std::string error;
    EXPECT_TRUE(tbhost::parsePresetFile(bytes, &file, &found, &error)) << error;
    if (warnings != nullptr) {
        *warnings = found;
    } else {
        // The message is evaluated just when the check fails, and then the list has an entry, so
        // front() is valid.
        EXPECT_TRUE(found.empty()) << found.front();
    }
    return file;
}

TEST(PresetFile, ProgramOfValuesReadsFieldByFieldAndWritesBackTheSameBytes) {
    tbhost::PresetFile file = parse(programOfValues());
    EXPECT_FALSE(file.bank);
    EXPECT_FALSE(file.opaque);
    EXPECT_EQ(file.uniqueId, kTestId);
    EXPECT_EQ(file.pluginVersion, 3);
    EXPECT_EQ(file.count, 2);
    EXPECT_EQ(file.program.name, "Hi");
    EXPECT_EQ(file.program.values, (std::vector<float>{0.5f, 1.0f}));
    // Encoding must reproduce the input exactly, which also covers header fields that are not
    // compared one by one above, such as the size field.
    EXPECT_EQ(tbhost::encodePresetFile(file), programOfValues());
}

TEST(PresetFile, ProgramOfChunkReadsFieldByFieldAndWritesBackTheSameBytes) {
    tbhost::PresetFile file = parse(programOfChunk());
    EXPECT_FALSE(file.bank);
    EXPECT_TRUE(file.opaque);
    EXPECT_EQ(file.count, 12);
    EXPECT_EQ(file.program.name, "Chunky");
    EXPECT_EQ(file.chunk, (Bytes{7, 8, 9}));
    EXPECT_EQ(tbhost::encodePresetFile(file), programOfChunk());
}

TEST(PresetFile, BankOfProgramsReadsEachProgramAndTheCurrentOne) {
    tbhost::PresetFile file = parse(bankOfPrograms());
    EXPECT_TRUE(file.bank);
    EXPECT_FALSE(file.opaque);
    EXPECT_EQ(file.formatVersion, 2);
    EXPECT_EQ(file.currentProgram, 1);
    ASSERT_EQ(file.programs.size(), 2u);
    EXPECT_EQ(file.programs[0].name, "One");
    EXPECT_EQ(file.programs[0].values, std::vector<float>{-2.0f});
    EXPECT_EQ(file.programs[1].name, "Two");
    EXPECT_EQ(file.programs[1].values, std::vector<float>{0.25f});
    EXPECT_EQ(tbhost::encodePresetFile(file), bankOfPrograms());
}

TEST(PresetFile, BankOfChunkReadsTheChunk) {
    tbhost::PresetFile file = parse(bankOfChunk());
    EXPECT_TRUE(file.bank);
    EXPECT_TRUE(file.opaque);
    EXPECT_EQ(file.formatVersion, 1);
    // -1 stands for a bank that names no current program, as opposed to 0, which is the first
    // program.
    EXPECT_EQ(file.currentProgram, -1);
    EXPECT_EQ(file.count, 8);
    EXPECT_EQ(file.chunk, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(tbhost::encodePresetFile(file), bankOfChunk());
}

TEST(PresetFile, NameFillingAllItsBytesWithoutNulReadsWhole) {
    Bytes bytes = programOfValues();
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";  // 28 characters
    // The name fills bytes 28 to 56, right up to the first value, whose bytes are 0x3F ('?') and
    // then zeros. A reader that went on to the next NUL would return the name with a '?' added.
    std::copy(full.begin(), full.end(), bytes.begin() + 28);
    EXPECT_EQ(parse(bytes).program.name, full);
}

TEST(PresetFile, WrittenNamesAreCutToLeaveTheirNul) {
    tbhost::PresetFile file = parse(programOfValues());
    // Of the 40 characters 27 are kept, in bytes 28 to 54, and byte 55 is the NUL. The total size
    // must not change, or the values after the name would move.
    file.program.name = std::string(40, 'x');
    Bytes bytes = tbhost::encodePresetFile(file);
    ASSERT_EQ(bytes.size(), programOfValues().size());
    EXPECT_EQ(bytes[28 + 26], 'x');
    EXPECT_EQ(bytes[28 + 27], 0);
}

struct Broken {
    const char* what;
    Bytes bytes;
    const char* error;  // a part of the message
};

// Takes its own copy, so the well-formed file can be built again for each case. The size field
// keeps its old figure, yet the errors expected below speak of where the file really ends.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Overwrites in place and keeps the length. The replacement must fit between offset and the end,
// since std::copy does not make the vector grow.
Bytes with(Bytes bytes, std::size_t offset, Bytes replacement) {
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + offset);
    return bytes;
}

TEST(PresetFile, BrokenFilesAreRefusedWithThePlaceOfTheFault) {
    // The ranges follow from the layouts above. For huge parameters, 56 + 4 * 2147483647 =
    // 8589934644, which does not fit in 32 bits, so the end must be worked out in a wider type.
    // With a count of 3, the bank's third program (number 2) would start at 276, exactly where the
    // file ends.
    const Broken cases[] = {
        {"empty", {}, "truncated: the header needs bytes 0 to 12, and the file ends at 0"},
        {"a sound file", join({text("RIFF"), zeros(60)}), "it starts with 'RIFF', not 'CcnK'"},
        {"unknown kind", with(programOfValues(), 8, text("FxZz")), "unknown kind 'FxZz' at byte 8"},
        {"program header cut", cut(programOfValues(), 40),
         "the program's header needs bytes 0 to 56"},
        {"bank header cut", cut(bankOfPrograms(), 100), "the bank's header needs bytes 0 to 156"},
        {"values cut", cut(programOfValues(), 62),
         "the program's 2 values needs bytes 56 to 64, and the file ends at 62"},
        {"chunk cut", cut(programOfChunk(), 61), "the chunk of 3 bytes needs bytes 60 to 63"},
        {"chunk size missing", cut(programOfChunk(), 58), "the chunk size needs bytes 56 to 60"},
        {"negative parameters", with(programOfValues(), 24, {0xFF, 0xFF, 0xFF, 0xFE}),
         "number of parameters at byte 24 is negative (-2)"},
        {"huge parameters", with(programOfValues(), 24, {0x7F, 0xFF, 0xFF, 0xFF}),
         "the program's 2147483647 values needs bytes 56 to 8589934644"},
        {"negative chunk size", with(programOfChunk(), 56, {0x80, 0, 0, 0}),
         "chunk size at byte 56 is negative"},
        {"bank cut in a program", cut(bankOfPrograms(), 250),
         "program 1 of the bank's header needs bytes 216 to 272"},
        {"bank's program not of values", with(bankOfPrograms(), 216 + 8, text("FPCh")),
         "program 1 of the bank at byte 216 is not a program of parameter values"},
        {"bank with one program too many", with(bankOfPrograms(), 24, {0, 0, 0, 3}),
         "program 2 of the bank needs bytes 276 to 288, and the file ends at 276"},
    };
    for (const Broken& broken : cases) {
        SCOPED_TRACE(broken.what);
        tbhost::PresetFile file;
        // A refused file must leave the caller's PresetFile as it was; this marker would be lost
        // if the parser filled it in as it read.
        file.program.name = "untouched";
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(tbhost::parsePresetFile(broken.bytes, &file, &warnings, &error));
        EXPECT_NE(error.find(broken.error), std::string::npos) << error;
        EXPECT_EQ(file.program.name, "untouched");
    }
}

struct Misfield {
    const char* what;
    Bytes bytes;
    const char* warning;
};

TEST(PresetFile, WrongByteSizeFieldOrTrailingBytesWarnAndTheContentsRead) {
    // Each case must give exactly one warning. In the last, four bytes are added and the size
    // field is raised from 56 to 60 to agree, so the trailing bytes are the one thing to report.
    const Misfield cases[] = {
        {"size field zero", with(programOfValues(), 4, {0, 0, 0, 0}),
         "its byte-size field says 0 bytes follow the first 8, and 56 do"},
        {"size field the whole file", with(programOfValues(), 4, {0, 0, 0, 64}),
         "says 64 bytes follow the first 8, and 56 do"},
        {"size field beyond the file", with(programOfValues(), 4, {0x7F, 0, 0, 0}),
         "says 2130706432 bytes"},
        {"trailing bytes", join({with(programOfValues(), 4, {0, 0, 0, 60}), zeros(4)}),
         "4 bytes after its contents were ignored"},
    };
    for (const Misfield& misfield : cases) {
        SCOPED_TRACE(misfield.what);
        std::vector<std::string> warnings;
        tbhost::PresetFile file = parse(misfield.bytes, &warnings);
        // Stops the test here if the list is empty, because warnings[0] is read next.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(misfield.warning), std::string::npos) << warnings[0];
        EXPECT_EQ(file.program.name, "Hi");
        EXPECT_EQ(file.program.values, (std::vector<float>{0.5f, 1.0f}));
    }
}

TEST(PresetFile, BankNestedSizeFieldsAreNotTrustedEither) {
    // Byte 160 is the size field of the bank's first program. If the reader used that 0 to find
    // the second program, it would look at byte 164 instead of 216. parse() gets no list here, so
    // a wrong nested field must not even warn.
    Bytes bytes = with(bankOfPrograms(), 156 + 4, {0, 0, 0, 0});
    tbhost::PresetFile file = parse(bytes);
    ASSERT_EQ(file.programs.size(), 2u);
    EXPECT_EQ(file.programs[1].values, std::vector<float>{0.25f});
}

TEST(PresetFile, BankOfVersionOneWritesNoCurrentProgram) {
    tbhost::PresetFile file = parse(bankOfPrograms());
    // Removing the current program makes the encoder write version 1, though the file was read as
    // version 2. Bytes 28 to 156 must then be zeros throughout, including the four that held the
    // current program.
    file.currentProgram = -1;
    Bytes bytes = tbhost::encodePresetFile(file);
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 16), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 156), zeros(128));
}

}  // namespace
