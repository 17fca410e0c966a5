#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tbhost {

const char* const kRenderUsage =
    "usage: tonebird-host render PLUGIN INPUT.mid OUTPUT.wav|OUTPUT.flac [options]\n"
    "\n"
    "options:\n"
    "  --program INDEX|NAME  program to play: its index, or its name as the plug-in lists it\n"
    "  --set INDEX=VALUE     parameter value from 0 to 1, set after the program (repeatable)\n"
    "  --rate HZ             sample rate, 8000 to 384000 (default 44100)\n"
    "  --block N             frames per block, 1 to 8192 (default 512); the plug-in may\n"
    "                        start every event of a block at its first frame\n"
    "  --tail SECONDS        time rendered after the last event, 0 to 600 (default 2)\n"
    "  --bits 16|24|32f      samples: WAV takes 16, 24 or 32f (float), FLAC 16 or 24\n"
    "                        (default 16)\n";

namespace {

constexpr long long kMinSampleRate = 8000;
constexpr long long kMaxSampleRate = 384000;
constexpr long long kMinBlockSize = 1;
constexpr long long kMaxBlockSize = 8192;
constexpr double kMaxTailSeconds = 600.0;

bool parseInteger(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parseReal(const std::string& text, double low, double high, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parseEncoding(const std::string& text, SampleEncoding* encoding) {
    if (text == "16") {
        *encoding = SampleEncoding::Pcm16;
    } else if (text == "24") {
        *encoding = SampleEncoding::Pcm24;
    } else if (text == "32f" || text == "32") {
        *encoding = SampleEncoding::Float32;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool parseParameterSetting(const std::string& text, ParameterSetting* setting) {
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    long long index = 0;
    double value = 0.0;
    if (!parseInteger(text.substr(0, equals), 0, INT32_MAX, &index) ||
        !parseReal(text.substr(equals + 1), 0.0, 1.0, &value)) {
        return false;
    }
    setting->index = static_cast<VstInt32>(index);
    setting->value = static_cast<float>(value);
    return true;
}

bool parseRenderOptions(const Arguments& args, RenderOptions* options, OptionError* error) {
    auto usage = [error](const std::string& message) {
        *error = {true, message};
        return false;
    };
    auto bad = [error](const std::string& option, const std::string& value,
                       const std::string& expected) {
        *error = {false, "bad value '" + value + "' for " + option + ": " + expected};
        return false;
    };
    std::vector<std::string> positional;
    std::string bitsText;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word;
        std::string value;
        std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        bool known = name == "--program" || name == "--set" || name == "--rate" ||
                     name == "--block" || name == "--tail" || name == "--bits";
        if (!known) {
            return usage("unknown option '" + name + "'");
        }
        if (equals == std::string::npos) {
            if (i + 1 >= args.size()) {
                return usage("option " + name + " needs a value");
            }
            value = args[++i];
        }
        long long integer = 0;
        if (name == "--program") {
            if (value.empty()) {
                return bad(name, value, "a program index or name");
            }
            options->program = value;
        } else if (name == "--set") {
            ParameterSetting setting;
            if (!parseParameterSetting(value, &setting)) {
                return bad(name, value, "INDEX=VALUE with a value from 0 to 1");
            }
            options->parameters.push_back(setting);
        } else if (name == "--rate") {
            if (!parseInteger(value, kMinSampleRate, kMaxSampleRate, &integer)) {
                return bad(name, value, "a whole number of hertz from 8000 to 384000");
            }
            options->sampleRate = static_cast<std::uint32_t>(integer);
        } else if (name == "--block") {
            if (!parseInteger(value, kMinBlockSize, kMaxBlockSize, &integer)) {
                return bad(name, value, "a whole number of frames from 1 to 8192");
            }
            options->blockSize = static_cast<VstInt32>(integer);
        } else if (name == "--tail") {
            if (!parseReal(value, 0.0, kMaxTailSeconds, &options->tailSeconds)) {
                return bad(name, value, "seconds from 0 to 600");
            }
        } else {
            if (!parseEncoding(value, &options->format.encoding)) {
                return bad(name, value, "16, 24 or 32f");
            }
            bitsText = value;
        }
    }
    if (positional.size() != 3) {
        return usage(positional.size() < 3 ? "missing arguments" : "too many arguments");
    }
    options->pluginPath = positional[0];
    options->midiPath = positional[1];
    options->outputPath = positional[2];
    if (!audioFileTypeFor(options->outputPath, &options->format.type)) {
        *error = {false,
                  "cannot tell the format of '" + options->outputPath + "': name it .wav or .flac"};
        return false;
    }
    if (!canEncode(options->format.type, options->format.encoding)) {
        return bad("--bits", bitsText, "FLAC holds 16 or 24 bits");
    }
    return true;
}

}  // namespace tbhost
