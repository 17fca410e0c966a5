// The command line of tonebird-host render, checked as far as it can be
// without the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio_file_writer.h"
#include "command.h"
#include "vst_abi.h"

namespace tbhost {

struct ParameterSetting {
    VstInt32 index = 0;
    std::string name;  // the parameter's name when given by name; then index is found from it
    float value = 0.0f;
};

// After the song, --tail auto renders until the output has stayed below this
// level for this long, and at most this long.
constexpr double kAutoTailQuietDbfs = -100.0;
constexpr double kAutoTailQuietSeconds = 0.2;
constexpr double kAutoTailMaxSeconds = 60.0;

struct RenderOptions {
    std::string pluginPath;  // as given: a path or a name to look for
    std::string midiPath;
    std::string outputPath;  // "-" for standard output
    std::string bankPath;    // --bank: loaded into every program first
    std::string program;     // index or name as given; empty keeps the plug-in's own
    std::string presetPath;  // --preset: loaded into the program played
    bool forcePresets = false;  // --force: files of another plug-in load too
    std::vector<ParameterSetting> parameters;
    std::uint32_t sampleRate = 44100;
    VstInt32 blockSize = 512;
    bool autoTail = true;
    double tailSeconds = 0.0;  // when !autoTail
    AudioFormat format;
    double gainDb = 0.0;
    bool normalize = false;
    double normalizeDbfs = 0.0;  // the peak wanted, when normalize
    bool dither = false;
    bool splitBlocks = true;
    int channel = 0;  // 1 to 16 plays that MIDI channel only; 0 all (--midi-channel)
    int outputChannels = 0;  // 1 or 2 in the file (-c); 0: as the plug-in has, at most 2
    bool programChanges = false;
    bool quiet = false;
    bool force = false;  // binary audio to a terminal all the same
};

// What went wrong with a command line: an option, a value or an operand that
// does not fit; every one is a usage fault (exit status 2).
struct OptionError {
    bool usage = true;
    std::string message;
};

// Parses the words after "render". Answers false and fills *error on failure.
bool parseRenderOptions(const Arguments& args, RenderOptions* options, OptionError* error);

// Parses a sample rate in hertz, a whole number or thousands with a 'k'
// ("96k", "44.1k"), from low to high. False when it is not that.
bool parseSampleRate(const std::string& text, long long low, long long high, long long* rate);

// Parses INDEX=VALUE or NAME=VALUE (split at the last '='), a value from 0 to
// 1. False when it is not that.
bool parseParameterSetting(const std::string& text, ParameterSetting* setting);

extern const char* const kRenderUsage;

}  // namespace tbhost
