// tonebird-host info PLUGIN: everything a host reads from a plug-in without
// playing it.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_search.h"
#include "program_choice.h"
#include "program_names.h"

namespace tbhost {

namespace {

// The canDo texts hosts commonly ask about.
const char* const kCanDoTexts[] = {
    "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "sendVstTimeInfo", "offline", "plugAsChannelInsert", "plugAsSend",
    "mixDryWet", "noRealTime", "multipass", "metapass", "1in1out", "1in2out", "2in1out",
    "2in2out", "2in4out", "4in2out", "4in4out", "4in8out", "8in4out", "8in8out",
    "midiProgramNames", "conformsToWindowRules", "bypass",
};

struct FlagName {
    VstInt32 bit;
    const char* name;
};

// Names are printed in this order. A bit missing from the table still shows in the hexadecimal
// value printed before them.
const FlagName kFlagNames[] = {
    {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
    {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
    {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
    {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
    {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
};

// The category is the index into names, so their order matters: 2 gives "Synth". Negative values
// and those from 12 up give "?".
const char* categoryName(VstIntPtr category) {
    static const char* const names[] = {"Unknown",    "Effect",      "Synth",
                                        "Analysis",   "Mastering",   "Spacializer",
                                        "RoomFx",     "SurroundFx",  "Restoration",
                                        "OfflineProcess", "Shell",   "Generator"};
    if (category < 0 || category >= static_cast<VstIntPtr>(sizeof(names) / sizeof(names[0]))) {
        return "?";
    }
    return names[category];
}

// Reads the id as four characters, highest byte first, with a dot for each byte that is not
// printable ASCII: 0x41420043 gives "AB.C". The id is made unsigned before shifting, so a negative
// one does not drag its sign along.
std::string fourChars(VstInt32 id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

// The pins the plug-in has (count of them), as it describes each.
void printPins(PluginInstance& plugin, VstInt32 opcode, VstInt32 count, const char* title) {
    std::printf("%s:\n", title);
    // A count of zero or less prints "(none)", and the loop below then does not run.
    if (count <= 0) {
        std::printf("  (none)\n");
    }
    for (VstInt32 pin = 0; pin < count; ++pin) {
        // Zeroed afresh for each pin, so fields the plug-in leaves alone read as empty instead of
        // keeping the previous pin's values.
        VstPinProperties properties{};
        if (plugin.dispatch(opcode, pin, 0, &properties) == 0) {
            std::printf("  %d: (not described)\n", pin);
            continue;
        }
        // Ends the label inside its array even when the plug-in filled it to the last byte, since
        // printf reads up to a null.
        properties.label[sizeof(properties.label) - 1] = '\0';
        std::printf("  %d: \"%s\"%s%s\n", pin, properties.label,
                    (properties.flags & kVstPinIsActive) ? " active" : "",
                    (properties.flags & kVstPinIsStereo) ? " stereo" : "");
    }
}


const char* const kInfoUsage =
    "usage: tonebird-host info PLUGIN [--program INDEX|NAME]\n"
    "\n"
    "Shows what a host sees of a VST 2 plug-in without playing it: identity, flags, pins,\n"
    "canDo answers, programs and parameters. PLUGIN is a file, or a name looked for in\n"
    "LXVST_PATH, VST_PATH, ~/.vst, ~/.lxvst, /usr/local/lib/vst and /usr/lib/vst (and\n"
    "their lib64 and lxvst variants), and in their subfolders by file name or effect name,\n"
    "without regard to case: 'tonebird' finds tonebird.so.\n"
    "\n"
    "Each parameter shows its index, name, raw value (0 to 1, as --set takes it), and the\n"
    "plug-in's own display text and label.\n"
    "\n"
    "options:\n"
    "  -p, --program INDEX|NAME  show that program's values (default: the plug-in's current)\n"
    "  -h, --help                this text\n";

}  // namespace

// Everything that can be refused without the plug-in is checked first; then the plug-in is found,
// loaded, created and opened, and the report is printed as the answers come in. Once open has been
// called, each way out goes through close.
int runInfoCommand(const Arguments& args) {
    if (asksForHelp(args)) {
        std::fputs(kInfoUsage, stdout);
        return 0;
    }
    CommandLine line;
    std::string error;
    if (!splitCommandLine(args,
                          {{"--program", 'p', OptionSpec::Value::Required},
                           {"--help", 'h', OptionSpec::Value::None}},
                          &line, &error)) {
        return reportUsageError(error, kInfoUsage);
    }
    std::string programWanted;
    for (const GivenOption& option : line.options) {
        if (option.name == "--program") {
            // An empty programWanted stands for "option not given" further down, so an empty value
            // must be refused here. When the option is repeated, the last value counts.
            if (option.value.empty()) {
                return reportUsageError("bad value '' for --program: a program index or name",
                                        kInfoUsage);
            }
            programWanted = option.value;
        }
    }
    if (line.operands.size() != 1) {
        return reportUsageError(line.operands.empty() ? "missing argument (PLUGIN)"
                                                      : "too many arguments: '" +
                                                            line.operands[1] + "' after PLUGIN",
                                kInfoUsage);
    }
    // An empty path means the plug-in was not found, and error then holds the message to report.
    std::string pluginPath = resolvePlugin(line.operands[0], &error);
    if (pluginPath.empty()) {
        return reportFailure(error);
    }
    // library is declared before plugin and is therefore destroyed after it, so the plug-in's
    // instance goes before the library it came from.
    auto library = PluginLibrary::load(pluginPath, &error);
    if (!library) {
        return reportFailure(error);
    }
    auto plugin = PluginInstance::create(*library);
    if (!plugin) {
        return reportFailure("'" + pluginPath + "' gave no effect from its entry point");
    }
    plugin->open();
    AEffect* effect = plugin->effect();
    if (!programWanted.empty()) {
        VstInt32 program = findProgram(*plugin, programWanted, &error);
        // findProgram answers a negative index when nothing fits. The plug-in is already open at
        // this point, so it is closed before the failure is reported.
        if (program < 0) {
            plugin->close();
            return reportFailure(error);
        }
        // Done before anything is printed, so that the current program and the parameter values
        // below are those of the chosen program.
        plugin->setProgram(program);
    }

    std::printf("Plug-in: %s\n", pluginPath.c_str());
    std::printf("Effect name: %s\n", plugin->effectName().c_str());
    std::printf("Vendor: %s\n", plugin->vendorString().c_str());
    std::printf("Product: %s\n", plugin->productString().c_str());
    // VstIntPtr differs in width between 32-bit and 64-bit builds; the cast to long matches the
    // %ld in the format. The other dispatch results printed here are cast for the same reason.
    std::printf("Vendor version: %ld\n", static_cast<long>(plugin->dispatch(effGetVendorVersion)));
    std::printf("Unique id: '%s' (0x%08X)\n", fourChars(effect->uniqueID).c_str(),
                static_cast<unsigned>(effect->uniqueID));
    std::printf("Effect version: %d\n", effect->version);
    std::printf("VST version: %ld\n", static_cast<long>(plugin->dispatch(effGetVstVersion)));
    VstIntPtr category = plugin->dispatch(effGetPlugCategory);
    std::printf("Category: %ld (%s)\n", static_cast<long>(category), categoryName(category));
    std::printf("Flags: 0x%X", static_cast<unsigned>(effect->flags));
    for (const FlagName& flag : kFlagNames) {
        if (effect->flags & flag.bit) {
            std::printf(" %s", flag.name);
        }
    }
    std::printf("\n");
    std::printf("Inputs: %d\nOutputs: %d\n", effect->numInputs, effect->numOutputs);
    std::printf("Tail size: %ld\n", static_cast<long>(plugin->dispatch(effGetTailSize)));
    printPins(*plugin, effGetInputProperties, effect->numInputs, "Input pins");
    printPins(*plugin, effGetOutputProperties, effect->numOutputs, "Output pins");

    std::printf("canDo:\n");
    for (const char* text : kCanDoTexts) {
        std::printf("  %-22s %ld\n", text, static_cast<long>(plugin->canDo(text)));
    }

    std::printf("Programs: %d (current %d)\n", effect->numPrograms, plugin->program());
    // Runs of programs without a name take one line.
    const std::vector<std::string> names = programNames(*plugin);
    // end runs past the unnamed programs that follow an unnamed one, and i then jumps to it. With
    // one named program followed by three unnamed ones, the lines are "0" with its name and "1-3
    // (no names)". A single unnamed program keeps a line of its own.
    for (std::size_t i = 0; i < names.size();) {
        std::size_t end = i + 1;
        while (names[i].empty() && end < names.size() && names[end].empty()) {
            ++end;
        }
        if (end - i > 1) {
            std::printf("  %3zu-%zu  (no names)\n", i, end - 1);
        } else {
            std::printf("  %3zu  %s\n", i, names[i].empty() ? "(no name)" : names[i].c_str());
        }
        i = end;
    }
    std::printf("Parameters: %d\n", effect->numParams);
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        // snprintf cuts a line at 511 characters, however long the plug-in's texts are. Inside
        // this loop the name line hides the command line parsed above.
        char line[512];
        std::snprintf(line, sizeof(line), "  %3d  %-16s %-9.6f %-10s %s", i,
                      plugin->parameterName(i).c_str(),
                      static_cast<double>(plugin->getParameter(i)),
                      plugin->parameterDisplay(i).c_str(), plugin->parameterLabel(i).c_str());
        std::string text = line;
        // An empty label leaves the padding of the columns before it at the end of the line; this
        // removes it. If the text were all blanks, npos + 1 would wrap to 0 and erase everything.
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    }
    // The size is asked for only when the plug-in's flags announce an editor. A zero answer or a
    // pointer left null counts as no editor. The editor itself is not opened for this.
    ERect* rect = nullptr;
    if ((effect->flags & effFlagsHasEditor) && plugin->dispatch(effEditGetRect, 0, 0, &rect) &&
        rect != nullptr) {
        std::printf("Editor: %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
    } else {
        std::printf("Editor: none\n");
    }
    // Comes after the last question to the plug-in, because the parameters and the editor's
    // rectangle are read while it is open.
    plugin->close();
    return 0;
}

}  // namespace tbhost
