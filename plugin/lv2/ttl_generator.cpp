// tonebird-lv2-ttl: writes the .ttl files of the LV2 bundle from the built
// VST 2 instrument, so that the bundle's names, ports, defaults and presets
// are always the plug-in's own.
//
// Usage: tonebird-lv2-ttl PLUGIN.so BUNDLE_DIR
// Writes BUNDLE_DIR/manifest.ttl, tonebird.ttl and presets.ttl. The port
// defaults are the values of the program current after construction; preset
// k holds program k's name and values.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lv2_bundle_layout.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace {

using namespace tblv2;

// Loads the built VST 2 instrument once, copies its names, default values and programs into an
// Instrument, and turns that copy into the bundle's three Turtle files. The text functions read
// only the copy, so the files agree on port symbols, preset URIs and indexes. Defaults are read
// before the first program is selected, since selecting one replaces the current values. Nothing
// is written until the whole instrument has been read, so a plug-in that is refused leaves the
// bundle's existing files as they were.
struct Parameter {
    std::string name;
    // Made by symbolOf and unique in the instrument; presets refer to a port by this symbol, not
    // by its index.
    std::string symbol;
    float defaultValue;
};

struct Program {
    std::string name;
    // In the order of Instrument::parameters: presetsText pairs values[i] with the symbol of
    // parameters[i].
    std::vector<float> values;
};

// Filled by readInstrument; after a failure it may be half filled, and main then exits without
// using it.
struct Instrument {
    std::string name;
    std::string vendor;
    // Only the last two decimal digits reach the bundle: 1234 gives minorVersion 3 and
    // microVersion 4.
    int vendorVersion;
    bool isSynth;
    std::string outputNames[2];
    std::vector<Parameter> parameters;
    std::vector<Program> programs;
};

// Put at the head of all three files, because a Turtle prefix holds only inside its own document.
// A term from a new vocabulary in any of the texts needs its prefix added here.
const char* const kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// What hosts show of a control port besides its name and range, by the
// parameter's name. The values stay the plug-in's own 0 to 1.
enum class PortDisplay {
    // Adds nothing beyond the rdfs:comment.
    kPlain,
    kOctaveSwitch,  // the five values the editor's switches write, named by octave
    // With the length port at 0.4, which is 2 s, a stage value of 0.5 means 1 s. The port itself
    // is marked as a bare coefficient, since its time depends on another port.
    kStageTime,     // a part of its envelope's length
    kLevel,         // a level, 1 the highest
    kLength,        // 5 seconds at 1
};

struct PortDescription {
    // Must equal the effect's parameter name character for character, as descriptionOf compares
    // the whole string.
    const char* parameter;
    PortDisplay display;
    const char* comment;
};

// Rows are found by name, so their order is free and need not follow the port indexes. A parameter
// without a row still gets its port, with name, default and range only.
const PortDescription kPortDescriptions[] = {
    {"Octave", PortDisplay::kOctaveSwitch,
     "Transposes notes started from now on, from two octaves down to two up"},
    {"AEnv - A", PortDisplay::kStageTime, "Amplitude attack time, as a part of AEnv Len"},
    {"AEnv - D", PortDisplay::kStageTime, "Amplitude decay time, as a part of AEnv Len"},
    {"AEnv - S", PortDisplay::kLevel, "Amplitude sustain level (linear gain)"},
    {"AEnv - R", PortDisplay::kStageTime, "Amplitude release time, as a part of AEnv Len"},
    {"AEnv Len", PortDisplay::kLength, "Time scale of the amplitude envelope: 5 s at 1"},
    {"PEnv - A", PortDisplay::kStageTime, "Pitch attack time, as a part of PEnv Len"},
    {"PEnv - D", PortDisplay::kStageTime, "Pitch decay time, as a part of PEnv Len"},
    {"PEnv - S", PortDisplay::kLevel, "Pitch sustain level"},
    {"PEnv - R", PortDisplay::kStageTime, "Pitch release time, as a part of PEnv Len"},
    {"PEnv Len", PortDisplay::kLength, "Time scale of the pitch envelope: 5 s at 1"},
    {"PEnv Dep", PortDisplay::kPlain, "Depth of the pitch envelope; 0 switches it off"},
};

// The octave switches' values (switch index x 0.25) and their names.
struct ScalePoint {
    const char* label;
    // Multiples of 0.25 are exact in binary, so number() prints them short, as 0.25 or 0.5, and a
    // host can compare them exactly.
    float value;
};
// The octave is (value - 0.5) x 4: 0.75 gives +1 and 0.0 gives -2.
const ScalePoint kOctaveScalePoints[] = {
    {"-2", 0.0f}, {"-1", 0.25f}, {"0", 0.5f}, {"+1", 0.75f}, {"+2", 1.0f},
};

// The unit of an envelope's length: five seconds, so that a host converting
// to seconds shows the length itself.
const char* const kLengthUnit =
    "[\n"
    "            a units:Unit ;\n"
    "            rdfs:label \"five seconds\" ;\n"
    "            units:symbol \"x 5 s\" ;\n"
    "            units:render \"%.3f x 5 s\" ;\n"
    "            units:conversion [\n"
    "                units:to units:s ;\n"
    "                units:factor 5.0\n"
    "            ]\n"
    "        ]";

const PortDescription* descriptionOf(const std::string& parameter) {
    for (const PortDescription& description : kPortDescriptions) {
        if (parameter == description.parameter) {
            return &description;
        }
    }
    // Not an error: writeControlPort then leaves out the comment, the unit and the scale points.
    return nullptr;
}

// An LV2 port symbol from a display name: lower case, every run of other
// characters one underscore ("AEnv - A" -> "aenv_a").
std::string symbolOf(const std::string& name) {
    std::string symbol;
    // Set while other characters have been passed but no underscore written yet. Waiting for the
    // next letter or digit makes one underscore of a whole run and drops a run at the end.
    bool gap = false;
    // Read as unsigned char because std::isalnum and std::tolower are undefined for negative
    // values, which a plain char may have for bytes above 127.
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            // The empty check drops a run at the start, so " Octave" gives "octave" and not
            // "_octave".
            if (gap && !symbol.empty()) {
                symbol += '_';
            }
            symbol += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    // An LV2 symbol may not be empty or begin with a digit: "2nd" becomes "p_2nd", and a name
    // without letters or digits becomes "p_".
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) {
        symbol.insert(0, "p_");
    }
    return symbol;
}

// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A quote would end the literal early and a backslash would start an escape, so each gets
        // a backslash in front.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// A float as a Turtle number that reads back as exactly the same float: the
// float's own double value, in full.
std::string number(float value) {
    char text[64];
    // Widening float to double is exact, and 17 significant digits identify any double. So 0.1f is
    // written as 0.10000000149011612, not as 0.1, and the longest result is far below 64
    // characters.
    std::snprintf(text, sizeof(text), "%.17g", static_cast<double>(value));
    std::string out = text;
    // A whole value prints without a point, as "1", which Turtle reads as an integer; it becomes
    // "1.0". Text with an exponent is already a Turtle double and stays as it is.
    if (out.find_first_of(".eEn") == std::string::npos) {
        out += ".0";
    }
    return out;
}

// Adds the brackets and escapes nothing, so the text must already be a valid URI. A bare file name
// is a relative one, resolved against the folder of the .ttl file.
std::string uri(const std::string& text) { return "<" + text + ">"; }

// Returns false with *error set when the plug-in cannot be used. The strings and numbers are
// copied out, so the instrument stays valid after the plug-in and its library are gone.
bool readInstrument(const std::string& path, Instrument& instrument, std::string* error) {
    auto library = tbhost::PluginLibrary::load(path, error);
    if (!library) {
        return false;
    }
    // Declared after the library, so it is destroyed before it on every return, while the
    // plug-in's code is still loaded.
    auto plugin = tbhost::PluginInstance::create(*library);
    if (!plugin) {
        *error = path + ": the entry point gave no plug-in";
        return false;
    }
    AEffect* effect = plugin->effect();
    // The generated text has fixed places for two audio outputs and kParameterCount controls, so
    // another shape cannot be described. Checked before open(), so such a plug-in is never opened.
    if (effect->numParams != static_cast<VstInt32>(kParameterCount) || effect->numInputs != 0 ||
        effect->numOutputs != 2) {
        *error = path + ": not the 12 parameters, no inputs and 2 outputs the bundle's ports are";
        return false;
    }
    plugin->open();
    instrument.name = plugin->effectName();
    instrument.vendor = plugin->vendorString();
    instrument.vendorVersion = static_cast<int>(plugin->dispatch(effGetVendorVersion));
    instrument.isSynth = (effect->flags & effFlagsIsSynth) != 0;
    for (int pin = 0; pin < 2; ++pin) {
        // Zeroed first, so a plug-in that leaves the properties unfilled gives an empty label.
        VstPinProperties properties{};
        plugin->dispatch(effGetOutputProperties, pin, 0, &properties);
        // Ends the text inside the array even if the plug-in filled the label completely; the
        // std::string assignment below reads up to the terminator.
        properties.label[sizeof(properties.label) - 1] = '\0';
        instrument.outputNames[pin] = properties.label;
    }
    std::set<std::string> symbols;
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        // The value is the default only because no program has been selected yet; this loop must
        // stay ahead of the one that calls setProgram.
        Parameter parameter{plugin->parameterName(i), "", plugin->getParameter(i)};
        parameter.symbol = symbolOf(parameter.name);
        // Different names can give one symbol: "AEnv - A" and "AEnv A" both make "aenv_a". LV2
        // needs symbols unique within a plug-in, and a preset could not tell the two ports apart,
        // so the run stops here.
        if (!symbols.insert(parameter.symbol).second) {
            *error = "two parameters make the port symbol " + parameter.symbol;
            return false;
        }
        instrument.parameters.push_back(parameter);
    }
    for (VstInt32 k = 0; k < effect->numPrograms; ++k) {
        Program program{plugin->programNameIndexed(k), {}};
        // Must come before the reads below, as getParameter returns the value of the program now
        // selected.
        plugin->setProgram(k);
        for (VstInt32 i = 0; i < effect->numParams; ++i) {
            program.values.push_back(plugin->getParameter(i));
        }
        instrument.programs.push_back(program);
    }
    return true;
}

// Zero-based, and used by both manifestText and presetsText, so a preset's two entries meet under
// the same URI. Reordering the programs changes which sound a saved preset URI means.
std::string presetUri(size_t index) { return kPresetUriPrefix + std::to_string(index); }

// Hosts read the manifest first, so it holds just enough to find each plug-in, UI and preset;
// rdfs:seeAlso leads to the file with the rest.
std::string manifestText(const Instrument& instrument) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(kPluginUri) << "\n    a lv2:Plugin ;\n    lv2:binary " << uri(kDspBinary)
        << " ;\n    rdfs:seeAlso " << uri(kPluginFile) << " .\n\n";
    out << uri(kUiUri) << "\n    a ui:X11UI ;\n    ui:binary " << uri(kUiBinary)
        << " ;\n    rdfs:seeAlso " << uri(kPluginFile) << " .\n";
    for (size_t k = 0; k < instrument.programs.size(); ++k) {
        out << "\n" << uri(presetUri(k)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uri(kPluginUri) << " ;\n    rdfs:label " << quoted(instrument.programs[k].name)
            << " ;\n    rdfs:seeAlso " << uri(kPresetsFile) << " .\n";
    }
    return out.str();
}

// Writes the inside of one port's brackets; pluginText writes the opening and closing ones. The
// range ends without a semicolon, so every optional property starts with its own " ;" and the text
// is well formed with or without them.
void writeControlPort(std::ostringstream& out, std::uint32_t index, const Parameter& parameter) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(parameter.symbol) << " ;\n"
        << "        lv2:name " << quoted(parameter.name) << " ;\n"
        << "        lv2:default " << number(parameter.defaultValue) << " ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0";
    const PortDescription* description = descriptionOf(parameter.name);
    if (description != nullptr) {
        out << " ;\n        rdfs:comment " << quoted(description->comment);
        switch (description->display) {
            case PortDisplay::kOctaveSwitch:
                out << " ;\n        lv2:scalePoint";
                for (size_t k = 0; k < std::size(kOctaveScalePoints); ++k) {
                    // The first point follows the predicate directly; later ones are further
                    // objects of it, separated by commas.
                    out << (k == 0 ? " [\n" : " , [\n") << "            rdfs:label "
                        << quoted(kOctaveScalePoints[k].label) << " ;\n            rdf:value "
                        << number(kOctaveScalePoints[k].value) << "\n        ]";
                }
                break;
            case PortDisplay::kStageTime:
            case PortDisplay::kLevel:
                out << " ;\n        units:unit units:coef";
                break;
            case PortDisplay::kLength:
                // Written unquoted, as it is a nested Turtle node and not a string.
                out << " ;\n        units:unit " << kLengthUnit;
                break;
            case PortDisplay::kPlain:
                break;
        }
    }
    out << "\n";
}

std::string pluginText(const Instrument& instrument) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(kPluginUri) << "\n"
        << "    a lv2:Plugin" << (instrument.isSynth ? " , lv2:InstrumentPlugin" : "")
        << " , doap:Project ;\n"
        << "    doap:name " << quoted(instrument.name) << " ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(instrument.vendor) << " ] ;\n"
        << "    lv2:minorVersion " << (instrument.vendorVersion / 10) % 10 << " ;\n"
        << "    lv2:microVersion " << instrument.vendorVersion % 10 << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui " << uri(kUiUri) << " ;\n"
        << "    lv2:port [\n";
    // The parameter's index is also its port index. Each pass closes its port and opens the next,
    // so the bracket left open after the last control belongs to the MIDI input.
    for (std::uint32_t i = 0; i < instrument.parameters.size(); ++i) {
        writeControlPort(out, i, instrument.parameters[i]);
        out << "    ] , [\n";
    }
    // These four indexes come from the layout constants and are not counted here. LV2 wants port
    // indexes to run from 0 without gaps or repeats, so the constants must carry on from the last
    // control.
    out << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << kMidiInPort << " ;\n"
        << "        lv2:symbol \"midi_in\" ;\n"
        << "        lv2:name \"MIDI In\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent ;\n"
        << "        lv2:index " << kMidiOutPort << " ;\n"
        << "        lv2:symbol \"midi_out\" ;\n"
        << "        lv2:name \"MIDI Out\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , lv2:AudioPort ;\n"
        << "        lv2:index " << kLeftOutPort << " ;\n"
        << "        lv2:symbol \"out_left\" ;\n"
        << "        lv2:name " << quoted(instrument.outputNames[0]) << "\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , lv2:AudioPort ;\n"
        << "        lv2:index " << kRightOutPort << " ;\n"
        << "        lv2:symbol \"out_right\" ;\n"
        << "        lv2:name " << quoted(instrument.outputNames[1]) << "\n"
        << "    ] .\n\n";
    // The manifest already gives the UI's type and binary; this adds what it asks of the host.
    // Since ui:parent is required, a host that cannot supply a parent window cannot open it.
    out << uri(kUiUri) << "\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:parent ;\n"
        << "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , ui:idleInterface ;\n"
        << "    lv2:extensionData ui:idleInterface .\n";
    return out.str();
}

std::string presetsText(const Instrument& instrument) {
    std::ostringstream out;
    out << kPrefixes;
    for (size_t k = 0; k < instrument.programs.size(); ++k) {
        const Program& program = instrument.programs[k];
        out << uri(presetUri(k)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uri(kPluginUri) << " ;\n    rdfs:label " << quoted(program.name)
            << " ;\n    lv2:port";
        // Every program has kParameterCount values, as readInstrument checked the number, so
        // lv2:port always gets at least one object.
        for (size_t i = 0; i < program.values.size(); ++i) {
            out << (i == 0 ? " [\n" : " , [\n") << "        lv2:symbol "
                << quoted(instrument.parameters[i].symbol) << " ;\n        pset:value "
                << number(program.values[i]) << "\n    ]";
        }
        out << " .\n\n";
    }
    return out.str();
}

// Replaces an existing file. The folder must exist, as std::ofstream creates none.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    // Tested once, after close: a failed open, a failed write and a failed final flush, such as on
    // a full disk, all leave the stream in a failed state.
    if (!file) {
        std::cerr << "tonebird-lv2-ttl: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Exits with 0 when all three files are written, 1 when reading or writing fails, and 2 for a
// wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tonebird-lv2-ttl PLUGIN.so BUNDLE_DIR\n";
        return 2;
    }
    Instrument instrument;
    std::string error;
    if (!readInstrument(argv[1], instrument, &error)) {
        std::cerr << "tonebird-lv2-ttl: " << error << "\n";
        return 1;
    }
    const std::string folder = std::string(argv[2]) + "/";
    // The && stops at the first file that fails; files written before it stay in the folder.
    const bool written = writeFile(folder + kManifestFile, manifestText(instrument)) &&
                         writeFile(folder + kPluginFile, pluginText(instrument)) &&
                         writeFile(folder + kPresetsFile, presetsText(instrument));
    return written ? 0 : 1;
}
