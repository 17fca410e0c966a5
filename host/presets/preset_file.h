// The preset (.fxp) and bank (.fxb) files VST 2 hosts exchange, as bytes:
// read into a PresetFile and written back. Every integer in them is 32-bit
// big-endian, every float an IEEE single in big-endian order.
//
// A program file holds one program, as its parameter values ('FxCk') or as
// an opaque chunk of the plug-in's own ('FPCh'); a bank file holds every
// program, as program files one after another ('FxBk') or as one chunk
// ('FBCh'). Nothing here knows a plug-in; preset_transfer.h moves a file's
// contents into one and out of it.
//
// Pure functions of their arguments: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tbhost {

// The four characters at the head of each part, packed big-endian.
constexpr std::int32_t kPresetFileMagic = 0x43636E4B;   // 'CcnK'
constexpr std::int32_t kProgramParamsMagic = 0x4678436B;  // 'FxCk'
constexpr std::int32_t kProgramChunkMagic = 0x46504368;   // 'FPCh'
constexpr std::int32_t kBankProgramsMagic = 0x4678426B;   // 'FxBk'
constexpr std::int32_t kBankChunkMagic = 0x46424368;      // 'FBCh'

// The header of a program file before its values or chunk size, and of a
// bank file before its programs or chunk size.
constexpr std::size_t kProgramHeaderSize = 56;
constexpr std::size_t kBankHeaderSize = 156;
constexpr std::size_t kProgramNameSize = 28;

// One program as a parameter program file holds it.
struct PresetProgram {
    std::string name;  // at most 28 characters
    std::vector<float> values;
};

struct PresetFile {
    bool bank = false;    // a bank (.fxb) rather than one program (.fxp)
    bool opaque = false;  // an opaque chunk ('FPCh', 'FBCh') rather than values
    std::int32_t formatVersion = 1;
    std::int32_t uniqueId = 0;
    std::int32_t pluginVersion = 0;
    // The parameters (a program) or programs (a bank) the file says the plug-in has.
    std::int32_t count = 0;
    // A bank of format version 2 names its current program; -1 otherwise.
    std::int32_t currentProgram = -1;
    // A program file: its program. A parameter bank: every program in programs.
    PresetProgram program;
    std::vector<PresetProgram> programs;
    std::vector<std::uint8_t> chunk;  // opaque files
};

// Reads bytes as a program or bank file. False, with *error saying what is
// wrong and where, when they are not one. Faults a reader can live with (a
// byte-size field that disagrees with the file, as some hosts write it) are
// added to *warnings and the file is read as it is.
bool parsePresetFile(const std::vector<std::uint8_t>& bytes, PresetFile* file,
                     std::vector<std::string>* warnings, std::string* error);

// The bytes of file: a program file, or a bank file (format version 2 when
// file.currentProgram >= 0, else 1). count is taken from what file holds.
std::vector<std::uint8_t> encodePresetFile(const PresetFile& file);

// "program file" or "bank file", and the kind of its contents, for messages.
std::string describePresetFile(const PresetFile& file);

}  // namespace tbhost
