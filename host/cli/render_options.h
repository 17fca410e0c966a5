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
    float value = 0.0f;
};

struct RenderOptions {
    std::string pluginPath;
    std::string midiPath;
    std::string outputPath;
    std::string program;  // index or name as given; empty keeps the plug-in's own
    std::vector<ParameterSetting> parameters;
    std::uint32_t sampleRate = 44100;
    VstInt32 blockSize = 512;
    double tailSeconds = 2.0;
    AudioFormat format;
};

// What went wrong with a command line: a usage fault (exit status 2) or a bad
// value (exit status 1).
struct OptionError {
    bool usage = false;
    std::string message;
};

// Parses the words after "render". Answers false and fills *error on failure.
bool parseRenderOptions(const Arguments& args, RenderOptions* options, OptionError* error);

// Parses INDEX=VALUE, a value from 0 to 1. False when it is not that.
bool parseParameterSetting(const std::string& text, ParameterSetting* setting);

extern const char* const kRenderUsage;

}  // namespace tbhost
