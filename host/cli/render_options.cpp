/*
 * Turns the words of a render command into a RenderOptions, or into one message about the first
 * thing that does not fit. splitCommandLine sorts the words into options and operands by a table,
 * and a loop then reads each value through small parsers that share one contract: false on bad
 * text, with the result left untouched. Checks that weigh several options against each other wait
 * until the loop is done, because options may come in any order. The first failure ends the parse,
 * and the RenderOptions may then be partly filled.
 */
#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "command_line.h"

namespace tbhost {

// The limits and defaults in this text are copies: the ranges come from the constants below and
// from literals in the parser, the defaults from the initial values in RenderOptions, and the auto
// tail figures from the kAutoTail constants. Change them together.
const char* const kRenderUsage =
    "usage: tonebird-host render PLUGIN INPUT.mid OUTPUT.wav|OUTPUT.flac|- [options]\n"
    "\n"
    "PLUGIN is a file, or a name looked for in LXVST_PATH, VST_PATH, ~/.vst, ~/.lxvst,\n"
    "/usr/local/lib/vst and /usr/lib/vst ('tonebird' finds tonebird.so). OUTPUT '-' is\n"
    "standard output (WAV unless --type flac).\n"
    "\n"
    "options:\n"
    "      --bank FILE.fxb   load a bank file into the plug-in's programs first\n"
    "  -p, --program INDEX|NAME  program to play: its index, or its name as the plug-in\n"
    "                        lists it\n"
    "      --preset FILE.fxp load a program file into the program played\n"
    "      --force           load a preset or bank file saved from another plug-in, and\n"
    "                        write sound to a terminal all the same\n"
    "  -s, --set INDEX=VALUE parameter value from 0 to 1, set after the program and preset\n"
    "                        files; NAME=VALUE names it as info shows it, without regard\n"
    "                        to case ('Octave=0.75'; repeatable)\n"
    "  -r, --rate HZ         sample rate, 8000 to 384000, in hertz or thousands ('96k')\n"
    "                        (default 44100)\n"
    "  -c, --channels 1|2    channels in the file: 1 is the mean of the plug-in's two\n"
    "                        outputs, 2 its two outputs (a mono plug-in's one output in\n"
    "                        both); default as the plug-in has, at most 2\n"
    "      --block N         largest block in frames, 1 to 8192 (default 512)\n"
    "      --no-split        blocks of exactly N frames, events inside them (by default a\n"
    "                        block ends where the next event starts, so that every event\n"
    "                        starts on its own frame)\n"
    "      --tail auto|SECONDS  after the song's end: 'auto' (the default) until the output\n"
    "                        stayed below -100 dBFS for 0.2 s (at most 60 s), or a fixed\n"
    "                        time, 0 to 600\n"
    "  -b, --bits 16|24|32f  samples: WAV takes 16, 24 or 32f (float), FLAC 16 or 24\n"
    "                        (default 16); integers are rounded to the nearest step\n"
    "  -g, --gain DB         output gain in decibels, -100 to 100 (default 0)\n"
    "      --normalize [DBFS]  scale the output so its peak is at DBFS, -100 to 0\n"
    "                        (default 0), from a float pass over the whole render\n"
    "      --dither          TPDF dither (16-bit only)\n"
    "      --midi-channel N  play MIDI channel N (1 to 16) only\n"
    "      --program-changes MIDI program changes select the plug-in's programs\n"
    "  -t, --type wav|flac   the format of '-' and of names without .wav or .flac\n"
    "  -q, --quiet           no progress, summary or warnings; errors only\n"
    "  -h, --help            this text\n"
    "\n"
    "The short options are sox's: -b bits, -r rate, -c channels, -t type. Block size\n"
    "and the MIDI channel have long options only (--block; --midi-channel, once\n"
    "--channel).\n"
    "\n"
    "Samples beyond full scale are clipped in integer output and counted on standard\n"
    "error. A symbolic link as OUTPUT is written through to its target; a file replaced\n"
    "keeps its permissions.\n";

namespace {

// These bounds are inclusive. The messages in parseRenderOptions spell the same numbers out, so a
// changed bound needs its message changed too.
constexpr long long kMinSampleRate = 8000;
constexpr long long kMaxSampleRate = 384000;
constexpr long long kMinBlockSize = 1;
constexpr long long kMaxBlockSize = 8192;
constexpr double kMaxTailSeconds = 600.0;
constexpr double kMaxGainDb = 100.0;
constexpr double kMinNormalizeDbfs = -100.0;

// Every name that parseRenderOptions should act on needs an entry here and a branch there. The
// chain of branches has no final else, so a listed name without a branch is accepted and changes
// nothing.
const std::vector<OptionSpec> kRenderOptions = {
    {"--program", 'p', OptionSpec::Value::Required},
    {"--bank", 0, OptionSpec::Value::Required},
    {"--preset", 0, OptionSpec::Value::Required},
    {"--force", 0, OptionSpec::Value::None},
    {"--set", 's', OptionSpec::Value::Required},
    {"--rate", 'r', OptionSpec::Value::Required},
    {"--channels", 'c', OptionSpec::Value::Required},
    {"--block", 0, OptionSpec::Value::Required},
    {"--no-split", 0, OptionSpec::Value::None},
    {"--tail", 0, OptionSpec::Value::Required},
    {"--bits", 'b', OptionSpec::Value::Required},
    {"--gain", 'g', OptionSpec::Value::Required},
    {"--normalize", 0, OptionSpec::Value::Number},
    {"--dither", 0, OptionSpec::Value::None},
    {"--midi-channel", 0, OptionSpec::Value::Required},
    // The old spelling of --midi-channel: refused with the new one named.
    {"--channel", 0, OptionSpec::Value::Required},
    {"--program-changes", 0, OptionSpec::Value::None},
    {"--type", 't', OptionSpec::Value::Required},
    {"--quiet", 'q', OptionSpec::Value::None},
    {"--help", 'h', OptionSpec::Value::None},
};

// Reads a whole decimal number from low to high, both included. Leading blanks and a plus sign
// pass, as strtoll skips them.
bool parseInteger(const std::string& text, long long low, long long high, long long* value) {
    // For empty text strtoll answers 0 and leaves end on the terminator, which would pass as a
    // valid 0 wherever the range includes it.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // An end that is not the terminator means trailing text, so '512x' is refused rather than read
    // as 512.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// The same contract as parseInteger, for decimal fractions and exponents: '0.75' and '7.5e-1' give
// the same value.
bool parseReal(const std::string& text, double low, double high, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads 'inf' and 'nan'. The isfinite test matters most for NaN, which would slip
    // through the range test because both comparisons are false for it.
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

// Text ending in k or K is read as thousands, anything else as whole hertz. A lone 'k' is too
// short for the first form and fails in parseInteger.
bool parseSampleRate(const std::string& text, long long low, long long high, long long* rate) {
    if (text.size() < 2 || (text.back() != 'k' && text.back() != 'K')) {
        return parseInteger(text, low, high, rate);
    }
    double thousands = 0.0;
    // The bounds are scaled to thousands as well: 8000 to 384000 becomes 8 to 384, so '96k' is
    // tested as 96.
    if (!parseReal(text.substr(0, text.size() - 1), low / 1000.0, high / 1000.0, &thousands)) {
        return false;
    }
    // Thousands may have decimals as long as the product is a whole number of hertz. '44.1k' gives
    // 44100 and passes; '44.1005k' gives 44100.5, which is half a hertz from the nearest whole
    // number and is refused. The tolerance of 1e-6 absorbs the rounding error of the
    // multiplication, and the range is tested again because rounding can move the value.
    const double hertz = thousands * 1000.0;
    const double whole = std::round(hertz);
    if (std::fabs(hertz - whole) > 1e-6 || whole < low || whole > high) {
        return false;
    }
    *rate = static_cast<long long>(whole);
    return true;
}

// Fills either the index or the name. A setting by name has a non-empty name and index 0, so test
// the name before trusting the index.
bool parseParameterSetting(const std::string& text, ParameterSetting* setting) {
    // Splitting at the last sign lets a name contain '=' itself: 'A=B=0.5' sets 'A=B' to 0.5. An
    // empty key is refused.
    std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    const std::string key = text.substr(0, equals);
    long long index = 0;
    double value = 0.0;
    // A key that reads as a number is an index, negative ones included (refused).
    const std::size_t digits = key[0] == '-' || key[0] == '+' ? 1 : 0;
    // A sign alone is not a number, so '-' stays a name, while '-3' counts as an index and is then
    // refused by the lower bound of 0. '1e3' or '2 ' contain other characters and are names.
    const bool byIndex = key.size() > digits &&
                         key.find_first_not_of("0123456789", digits) == std::string::npos;
    // The upper bound of INT32_MAX keeps the later cast to VstInt32 from losing anything. For a
    // name the index test is skipped and only the value is checked.
    if ((byIndex && !parseInteger(key, 0, INT32_MAX, &index)) ||
        !parseReal(text.substr(equals + 1), 0.0, 1.0, &value)) {
        return false;
    }
    setting->index = static_cast<VstInt32>(index);
    setting->name = byIndex ? "" : key;
    setting->value = static_cast<float>(value);
    return true;
}

// Works in three stages: split the words, apply the options one by one, then check the operands
// and the combinations. A bad option value is therefore reported before a missing operand.
bool parseRenderOptions(const Arguments& args, RenderOptions* options, OptionError* error) {
    // Fills the error and answers false, so a branch can report and leave in a single return
    // statement.
    auto bad = [error](const std::string& option, const std::string& value,
                       const std::string& expected) {
        *error = {true, "bad value '" + value + "' for " + option + ": " + expected};
        return false;
    };
    CommandLine line;
    std::string message;
    if (!splitCommandLine(args, kRenderOptions, &line, &message)) {
        *error = {true, message};
        return false;
    }
    // Both texts outlive the loop: bitsText is quoted in a later message, and an empty typeText
    // means that --type was not given.
    std::string bitsText;
    std::string typeText;
    bool gainGiven = false;
    // Options apply in the order given, so the last of a repeated one wins: '--block 64 --block
    // 256' leaves 256. Only --set collects, appending each setting to the list.
    for (const GivenOption& option : line.options) {
        // The branches compare long spellings only, so they rely on splitCommandLine to report
        // '-p' as '--program'.
        const std::string& name = option.name;
        const std::string& value = option.value;
        long long integer = 0;
        if (name == "--program") {
            if (value.empty()) {
                return bad(name, value, "a program index or name");
            }
            options->program = value;
        } else if (name == "--bank" || name == "--preset") {
            if (value.empty()) {
                return bad(name, value, name == "--bank" ? "a bank file (.fxb)" : "a program file (.fxp)");
            }
            (name == "--bank" ? options->bankPath : options->presetPath) = value;
        } else if (name == "--force") {
            // One option lifts two separate refusals, which the rest of the program reads from two
            // fields.
            options->forcePresets = true;
            options->force = true;
        } else if (name == "--set") {
            ParameterSetting setting;
            if (!parseParameterSetting(value, &setting)) {
                return bad(name, value, "INDEX=VALUE or NAME=VALUE with a value from 0 to 1");
            }
            options->parameters.push_back(setting);
        } else if (name == "--rate") {
            if (!parseSampleRate(value, kMinSampleRate, kMaxSampleRate, &integer)) {
                return bad(name, value,
                           "a whole number of hertz from 8000 to 384000, or thousands ('96k')");
            }
            options->sampleRate = static_cast<std::uint32_t>(integer);
        } else if (name == "--channels") {
            // A typed 0 is refused, since 0 in outputChannels stands for an option not given.
            if (value != "1" && value != "2") {
                return bad(name, value, "1 (the outputs mixed to mono) or 2");
            }
            options->outputChannels = value == "1" ? 1 : 2;
        } else if (name == "--block") {
            if (!parseInteger(value, kMinBlockSize, kMaxBlockSize, &integer)) {
                return bad(name, value, "a whole number of frames from 1 to 8192");
            }
            options->blockSize = static_cast<VstInt32>(integer);
        } else if (name == "--no-split") {
            options->splitBlocks = false;
        } else if (name == "--tail") {
            // Assigned in both directions, so a later '--tail auto' undoes an earlier '--tail 2'.
            // The number is parsed only when the word is not 'auto'.
            options->autoTail = value == "auto";
            if (!options->autoTail &&
                !parseReal(value, 0.0, kMaxTailSeconds, &options->tailSeconds)) {
                return bad(name, value, "'auto' or seconds from 0 to 600");
            }
        } else if (name == "--bits") {
            if (!parseEncoding(value, &options->format.encoding)) {
                return bad(name, value, "16, 24 or 32f");
            }
            bitsText = value;
        } else if (name == "--gain") {
            if (!parseReal(value, -kMaxGainDb, kMaxGainDb, &options->gainDb)) {
                return bad(name, value, "decibels from -100 to 100");
            }
            // Recorded apart from gainDb because 0 is also the default: '--gain 0' must still
            // count as given in the check against --normalize.
            gainGiven = true;
        } else if (name == "--normalize") {
            options->normalize = true;
            // The peak is optional. Without one, normalizeDbfs keeps what it holds, 0 unless an
            // earlier --normalize or the caller set it.
            if (option.hasValue &&
                !parseReal(value, kMinNormalizeDbfs, 0.0, &options->normalizeDbfs)) {
                return bad(name, value, "a peak in dBFS from -100 to 0");
            }
        } else if (name == "--dither") {
            options->dither = true;
        } else if (name == "--channel") {
            *error = {true, "--channel is now --midi-channel (-c is the number of output "
                            "channels, as in sox)"};
            return false;
        } else if (name == "--midi-channel") {
            // As with --channels, 0 cannot be typed: it is the stored value for playing all
            // channels.
            if (!parseInteger(value, 1, 16, &integer)) {
                return bad(name, value, "a MIDI channel from 1 to 16");
            }
            options->channel = static_cast<int>(integer);
        } else if (name == "--program-changes") {
            options->programChanges = true;
        } else if (name == "--type") {
            if (value != "wav" && value != "flac") {
                return bad(name, value, "wav or flac");
            }
            typeText = value;
        } else if (name == "--quiet") {
            options->quiet = true;
        }
    }
    // With more than three operands the message quotes the fourth, which exists whenever the count
    // is neither three nor less.
    if (line.operands.size() != 3) {
        *error = {true, line.operands.size() < 3 ? "missing arguments (PLUGIN INPUT.mid OUTPUT)"
                                                 : "too many arguments: '" + line.operands[3] +
                                                       "' after PLUGIN INPUT.mid OUTPUT"};
        return false;
    }
    options->pluginPath = line.operands[0];
    options->midiPath = line.operands[1];
    options->outputPath = line.operands[2];
    // The format comes from --type first, then from '-' meaning WAV, and last from the file name.
    // A name that tells nothing is an error only when --type is absent.
    if (!typeText.empty()) {
        options->format.type = typeText == "flac" ? AudioFileType::Flac : AudioFileType::Wav;
    } else if (options->outputPath == "-") {
        options->format.type = AudioFileType::Wav;
    } else if (!audioFileTypeFor(options->outputPath, &options->format.type)) {
        *error = {true, "cannot tell the format of '" + options->outputPath +
                            "': name it .wav or .flac, or give --type"};
        return false;
    }
    // A type given by option must not contradict a telling name: '--type flac' with 'out.wav' is
    // refused, with 'out.raw' it is not if that name tells no format.
    AudioFileType named = AudioFileType::Wav;
    if (!typeText.empty() && audioFileTypeFor(options->outputPath, &named) &&
        named != options->format.type) {
        *error = {true, "'" + options->outputPath + "' is named as a " +
                            (named == AudioFileType::Flac ? "FLAC" : "WAV") +
                            " file, but --type asks for " + typeText +
                            "; --type is for '-' and names without .wav or .flac"};
        return false;
    }
    // This has to follow the choice of format above, because '--bits 32f' is acceptable or not
    // depending on whether the output turned out to be FLAC.
    if (!canEncode(options->format.type, options->format.encoding)) {
        return bad("--bits", bitsText, "FLAC holds 16 or 24 bits");
    }
    // Tested after the loop so that '--dither --bits 24' and '--bits 24 --dither' are refused
    // alike.
    if (options->dither && options->format.encoding != SampleEncoding::Pcm16) {
        *error = {true, "--dither is for 16-bit output (--bits 16)"};
        return false;
    }
    if (gainGiven && options->normalize) {
        *error = {true, "--gain and --normalize exclude each other: normalize sets the level"};
        return false;
    }
    return true;
}

}  // namespace tbhost
