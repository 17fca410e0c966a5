// tonebird-host play PLUGIN: plays a VST 2 instrument live through JACK: MIDI
// from the server's ports into the plug-in, its sound out to the playback
// ports, its editor in a window of its own, until Ctrl-C, SIGTERM, the
// editor's window closing or the server going away.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "editor_window.h"
#include "jack_live_client.h"
#include "list_text.h"
#include "live_bridge.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_search.h"
#include "plugin_setup.h"
#include "preset_loading.h"
#include "program_choice.h"
#include "render_options.h"
#include "signal_guard.h"

namespace tbhost {

namespace {

const char* const kPlayUsage =
    "usage: tonebird-host play PLUGIN [options]\n"
    "\n"
    "Plays a VST 2 instrument live through a running JACK server (or PipeWire's\n"
    "JACK layer, pw-jack): MIDI in from the server's MIDI ports, sound out to its\n"
    "playback ports, the plug-in's MIDI output on a MIDI port of its own, its editor\n"
    "in a window when there is a display. Ctrl-C stops it. PLUGIN is a file or a\n"
    "name, found as for render. Linux only.\n"
    "\n"
    "options:\n"
    "  -p, --program INDEX|NAME  program to play: its index, or its name as the plug-in\n"
    "                        lists it\n"
    "      --bank FILE.fxb   load a bank file into the plug-in's programs first\n"
    "      --preset FILE.fxp load a program file into the program played\n"
    "      --force           load a preset or bank file saved from another plug-in\n"
    "  -s, --set INDEX=VALUE parameter value from 0 to 1 (or NAME=VALUE), set after the\n"
    "                        program and preset files (repeatable)\n"
    "      --no-editor       do not open the plug-in's editor\n"
    "      --program-changes MIDI program changes select the plug-in's programs\n"
    "      --midi PORT       connect this MIDI port to the input (repeatable; default:\n"
    "                        every physical MIDI capture port)\n"
    "      --audio PORT      connect the outputs to this port (repeatable, in order;\n"
    "                        default: the first two physical playback ports)\n"
    "      --name CLIENT     the JACK client's name (default: the plug-in's name)\n"
    "  -q, --quiet           no status line (DSP load, xruns, notes held) on a terminal\n"
    "  -h, --help            this text\n";

// Each option but --help has a branch in parsePlayOptions, and a new one needs the same; --help is
// answered by runPlayCommand before parsing.
const std::vector<OptionSpec> kPlayOptions = {
    {"--program", 'p', OptionSpec::Value::Required}, {"--set", 's', OptionSpec::Value::Required},
    {"--bank", 0, OptionSpec::Value::Required},      {"--preset", 0, OptionSpec::Value::Required},
    {"--force", 0, OptionSpec::Value::None},         {"--program-changes", 0, OptionSpec::Value::None},
    {"--no-editor", 0, OptionSpec::Value::None},     {"--midi", 0, OptionSpec::Value::Required},
    {"--audio", 0, OptionSpec::Value::Required},     {"--name", 0, OptionSpec::Value::Required},
    {"--quiet", 'q', OptionSpec::Value::None},       {"--help", 'h', OptionSpec::Value::None},
};

// Hosts give an editor its idle time every 20 to 66 ms.
constexpr int kIdleIntervalMs = 25;
// serve goes round about every 25 ms, so the status line is redrawn in roughly one round of ten.
constexpr auto kStatusInterval = std::chrono::milliseconds(250);
// Of a plug-in with more outputs the first two are played; one with fewer plays what it has.
constexpr int kMaxPlayedOutputs = 2;

// Filled by parsePlayOptions. Empty text in program, clientName or a preset path means that the
// option was not given. The vectors keep the order of the command line; of a single-valued option
// given twice, the last value counts.
struct PlayOptions {
    std::string pluginPath;
    std::string program;
    PresetFiles presets;
    std::vector<ParameterSetting> parameters;
    bool editor = true;
    bool programChanges = false;
    std::vector<std::string> midiSources;
    std::vector<std::string> audioTargets;
    std::string clientName;
    bool quiet = false;
};

// Answers 0 when the options are good, else the exit status after the message.
int parsePlayOptions(const Arguments& args, PlayOptions* options) {
    CommandLine line;
    std::string error;
    if (!splitCommandLine(args, kPlayOptions, &line, &error)) {
        return reportUsageError(error, kPlayUsage);
    }
    for (const GivenOption& option : line.options) {
        const std::string& value = option.value;
        // Later code takes empty text for an option left out, so --name '' would be ignored
        // without a word if it were not refused here.
        if (option.hasValue && value.empty()) {
            return reportUsageError("bad value '' for " + option.name + ": it is empty", kPlayUsage);
        }
        if (option.name == "--program") {
            options->program = value;
        } else if (option.name == "--bank") {
            options->presets.bank = value;
        } else if (option.name == "--preset") {
            options->presets.preset = value;
        } else if (option.name == "--force") {
            options->presets.force = true;
        } else if (option.name == "--set") {
            ParameterSetting setting;
            // Only the form and the value are judged here. Whether the plug-in has such a
            // parameter can't be known before it is loaded, and is left to applyParameterSettings.
            if (!parseParameterSetting(value, &setting)) {
                return reportUsageError("bad value '" + value +
                                            "' for --set: INDEX=VALUE or NAME=VALUE with a value "
                                            "from 0 to 1",
                                        kPlayUsage);
            }
            options->parameters.push_back(setting);
        } else if (option.name == "--program-changes") {
            options->programChanges = true;
        } else if (option.name == "--no-editor") {
            options->editor = false;
        } else if (option.name == "--midi") {
            options->midiSources.push_back(value);
        } else if (option.name == "--audio") {
            options->audioTargets.push_back(value);
        } else if (option.name == "--name") {
            options->clientName = value;
        } else if (option.name == "--quiet") {
            options->quiet = true;
        }
    }
    // Exactly one operand is allowed. If there are more, the message names the second,
    // operands[1], which exists because the count is then at least 2.
    if (line.operands.size() != 1) {
        return reportUsageError(line.operands.empty()
                                    ? "missing argument (PLUGIN)"
                                    : "too many arguments: '" + line.operands[1] + "' after PLUGIN",
                                kPlayUsage);
    }
    options->pluginPath = line.operands[0];
    return 0;
}

// The one status line on a terminal, rewritten in place; reports printed in
// between first wipe it.
class StatusLine {
public:
    // When standard error is a file or a pipe the line stays off, so that no escape sequences end
    // up there.
    explicit StatusLine(bool wanted) : shown(wanted && isatty(STDERR_FILENO) != 0) {}
    ~StatusLine() { wipe(); }

    // Called every round of serve, but draws at most once in kStatusInterval. nextUpdate starts at
    // the clock's epoch, so the first call draws at once.
    void update(const JackLiveClient& client, const LiveBridge& bridge) {
        if (!shown) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < nextUpdate) {
            return;
        }
        nextUpdate = now + kStatusInterval;
        // \r goes back to the start of the line and ESC [ K clears the rest, so a shorter text
        // leaves nothing of a longer one behind. There is no line break, which lets the next
        // update write over it.
        std::fprintf(stderr, "\r\033[KDSP %5.1f%%  xruns %ld  notes held %d", client.dspLoad(),
                     client.xruns(), bridge.notesHeld());
        std::fflush(stderr);
        written = true;
    }

    // Does nothing unless update has drawn since the last wipe, so it can be called before any
    // message, and again by the destructor.
    void wipe() {
        if (written) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
            written = false;
        }
    }

private:
    const bool shown;
    bool written = false;
    std::chrono::steady_clock::time_point nextUpdate{};
};

// Gives one label for each output pin from 0 to count - 1. A pin the plug-in answers 0 for gets an
// empty label instead of being left out, so that a label's place in the list stays its pin number.
std::vector<std::string> outputLabels(PluginInstance& plugin, int count) {
    std::vector<std::string> labels;
    for (int pin = 0; pin < count; ++pin) {
        VstPinProperties properties{};
        std::string label;
        if (plugin.dispatch(effGetOutputProperties, pin, 0, &properties) != 0) {
            // The plug-in filled this array and may have left no closing zero; setting the last
            // byte keeps the copy below inside it.
            properties.label[sizeof(properties.label) - 1] = '\0';
            label = properties.label;
        }
        labels.push_back(label);
    }
    return labels;
}

enum class StopReason { Signal, ServerGone, WindowClosed };

// The main thread's loop while the plug-in plays; it returns the reason for stopping and leaves
// all closing down to runPlayCommand. The stop checks come first in a round, and a signal wins
// over a lost server when both have happened. editor may be null, for playing without a window.
StopReason serve(JackLiveClient& client, LiveBridge& bridge, EditorWindow* editor,
                 StatusLine& status, const SignalGuard& signals) {
    while (true) {
        if (signals.stopRequested()) {
            return StopReason::Signal;
        }
        if (client.serverGone()) {
            return StopReason::ServerGone;
        }
        // The status line is wiped before the message, which would otherwise start in the middle
        // of it.
        if (bridge.applyPendingFormat()) {
            status.wipe();
            std::fprintf(stderr, "JACK now runs at %.0f Hz with %d frames a cycle\n",
                         bridge.sampleRate(), bridge.blockSize());
        }
        bridge.serveReports();
        bridge.takeIdleRequest();  // the editor gets its idle time every round anyway
        if (editor != nullptr) {
            // Returns before the size request and wait below, so neither is called on a window
            // that has closed.
            if (!editor->serve()) {
                return StopReason::WindowClosed;
            }
            int width = 0;
            int height = 0;
            // Looked at after the editor was served, so that a size asked for during that call can
            // be applied in the same round.
            if (bridge.takeSizeRequest(&width, &height)) {
                editor->resize(width, height);
            }
        }
        status.update(client, bridge);
        // Either branch paces the loop with the same interval, so a stop request may wait about 25
        // ms before it is noticed.
        if (editor != nullptr) {
            editor->wait(kIdleIntervalMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
        }
    }
}

}  // namespace

// The order of the steps matters: the plug-in is loaded, tied to the bridge, opened and given its
// sounds; then the JACK client is opened, the bridge started and the client activated. The end
// undoes this from the editor back to the plug-in. Failures on the way return at once and leave
// the objects made so far to their destructors, except that a started bridge is stopped
// explicitly.
int runPlayCommand(const Arguments& args) {
    if (asksForHelp(args)) {
        std::fputs(kPlayUsage, stdout);
        return 0;
    }
    PlayOptions options;
    if (int status = parsePlayOptions(args, &options)) {
        return status;
    }

    // Found and loaded as info does, with the same words when it fails.
    std::string error;
    const std::string pluginPath = resolvePlugin(options.pluginPath, &error);
    if (pluginPath.empty()) {
        return reportFailure(error);
    }
    SoundingPlugin loaded;
    if (!loadSoundingPlugin(pluginPath, &loaded, &error)) {
        return reportFailure(error);
    }
    // A reference to the pointer inside loaded, which remains the owner; loaded has to outlive
    // everything below that uses the plug-in.
    std::unique_ptr<PluginInstance>& plugin = loaded.plugin;
    AEffect* effect = plugin->effect();
    const int played = std::min(effect->numOutputs, kMaxPlayedOutputs);
    // Declared after loaded and so destroyed before it, as the bridge works on the plug-in. The
    // client comes later still, and goes before the bridge it is activated with.
    LiveBridge bridge(*plugin, played);
    bridge.onReport = [](const EditReport& report) {
        // report.kind is the index into this table, so the entries must keep the order of its
        // values: 0 is automate, 1 begin edit, 2 end edit.
        static const VstInt32 opcodes[] = {audioMasterAutomate, audioMasterBeginEdit,
                                           audioMasterEndEdit};
        printEditorReport(opcodes[report.kind], report.index, report.value);
    };
    // The bridge and its onReport are set up before this, because a plug-in may call its host
    // while it is being opened.
    plugin->open();
    const PresetWarning warn = [](const std::string& message) { reportWarning(message); };
    // Bank, program, preset, parameters: each step builds on the ones before. With --bank,
    // --program 3 and --preset, the bank fills the programs, program 3 is selected, and the preset
    // file goes into it. Loading the bank later would overwrite the preset, and --set values come
    // last so that no file replaces them.
    if (!options.presets.bank.empty() &&
        !loadPresetFromFile(*plugin, options.presets.bank, true, options.presets.force, warn,
                            &error)) {
        return reportFailure(error);
    }
    if (!options.program.empty()) {
        const VstInt32 program = findProgram(*plugin, options.program, &error);
        // A negative index means that no program was chosen, and error says why.
        if (program < 0) {
            return reportFailure(error);
        }
        plugin->setProgram(program);
    }
    if (!options.presets.preset.empty() &&
        !loadPresetFromFile(*plugin, options.presets.preset, false, options.presets.force, warn,
                            &error)) {
        return reportFailure(error);
    }
    if (!applyParameterSettings(*plugin, options.parameters, &error)) {
        return reportFailure(error);
    }

    // Taken from --name, else from the plug-in, else a fixed name, so that the client is not
    // opened with an empty one.
    std::string name = options.clientName;
    if (name.empty()) {
        name = plugin->effectName();
    }
    if (name.empty()) {
        name = "tonebird-host";
    }
    auto client = JackLiveClient::open(name, &error);
    if (!client) {
        return reportFailure(error);
    }
    if (!client->registerPorts(outputLabels(*plugin, played), &error)) {
        return reportFailure(error);
    }
    // Checked before the client is activated, so that a bad --midi port ends the command before
    // anything plays.
    if (!client->checkMidiSources(options.midiSources, &error)) {
        return reportFailure(error);
    }
    bridge.setProgramChanges(options.programChanges);
    // The sample rate and block size are the server's, so the client must be open by now; the
    // bridge must be started before activate lets JACK call for sound.
    bridge.start(client->sampleRate(), client->bufferSize());

    // Made before activation, so that it is in place when playing begins. serve asks it for stop
    // requests, and its exitStatus becomes the command's after a signal.
    SignalGuard signals;
    if (!client->activate(bridge, &error)) {
        // The bridge is already running on this path, unlike in the failures above.
        bridge.stop();
        return reportFailure(error);
    }
    // JACK connects ports of active clients only, so this follows activate. A connection that
    // fails is a warning and play goes on, as ports can also be connected from other JACK
    // programs.
    for (const std::string& warning : client->connect(options.midiSources, options.audioTargets)) {
        reportWarning(warning);
    }
    std::string ports;
    for (const std::string& port : client->audioPortNames()) {
        ports += (ports.empty() ? "" : ", ") + port;
    }
    std::fprintf(stderr,
                 "Playing %s as JACK client '%s' at %.0f Hz, %d frames a cycle\n"
                 "  MIDI in %s, MIDI out %s, audio out %s\n"
                 "Press Ctrl-C to stop\n",
                 pluginPath.c_str(), client->name().c_str(), client->sampleRate(),
                 client->bufferSize(), client->midiInputName().c_str(),
                 client->midiOutputName().c_str(), ports.c_str());

    std::unique_ptr<EditorWindow> editor;
    // The window needs three things: no --no-editor, a plug-in that flags an editor, and a
    // display. Lacking one, or failing to open the window, leaves the plug-in playing without it.
    if (options.editor && (effect->flags & effFlagsHasEditor) != 0) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr, "No display: playing without the editor\n");
        } else {
            editor = EditorWindow::open(*plugin, pluginPath, &error);
            if (!editor) {
                reportWarning(error + "; playing without the editor");
            }
        }
    }

    StatusLine status(!options.quiet);
    const StopReason reason = serve(*client, bridge, editor.get(), status, signals);
    status.wipe();
    // The editor goes first, while the plug-in it belongs to is still open.
    editor.reset();
    // Stays 0 when the editor's window was closed, which is an ordinary way to stop.
    int exitStatus = 0;
    if (reason == StopReason::ServerGone) {
        const std::string said = client->shutdownReason();
        exitStatus = reportFailure("the JACK server went away" + (said.empty() ? "" : ": " + said));
    } else if (reason == StopReason::Signal) {
        exitStatus = signals.exitStatus();
    }
    // Taken out of JACK before the held notes are released, so that no audio cycle works on the
    // bridge at the same time.
    client->deactivate();
    // Keys held as play ends are released, as a DAW's stop does, and named.
    const std::vector<std::pair<int, int>> held = bridge.releaseHeldNotes();
    if (!held.empty()) {
        std::vector<std::string> keys;
        for (const auto& [channel, key] : held) {
            // Channels count from 0 inside and are shown from 1, as musicians number them: 0 is
            // printed as channel 1. Keys keep their MIDI number.
            keys.push_back("channel " + std::to_string(channel + 1) + " key " + std::to_string(key));
        }
        // Names up to six keys: with 8 held, six are listed, followed by "and 2 more".
        reportWarning(countText(held.size()) + (held.size() == 1 ? " note was" : " notes were") +
                      " still held on leaving, and released: " + shortList(keys, 6));
    }
    // The bridge stops and the client goes before the plug-in is closed, so nothing is left that
    // could ask a closed plug-in for sound.
    bridge.stop();
    client.reset();
    plugin->close();
    // After a lost server the failure has already been reported, and that stays the last word.
    if (reason != StopReason::ServerGone) {
        std::fprintf(stderr, "Stopped\n");
    }
    return exitStatus;
}

}  // namespace tbhost
