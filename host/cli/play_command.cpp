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
#include "editor_window.h"
#include "jack_live_client.h"
#include "live_bridge.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_setup.h"
#include "render_options.h"
#include "stop_signals.h"

namespace tbhost {

namespace {

const char* const kPlayUsage =
    "usage: tonebird-host play PLUGIN [options]\n"
    "\n"
    "Plays a VST 2 instrument live through a running JACK server (or PipeWire's\n"
    "JACK layer, pw-jack): MIDI in from the server's MIDI ports, sound out to its\n"
    "playback ports, the plug-in's MIDI output on a MIDI port of its own. Ctrl-C\n"
    "stops it.\n"
    "\n"
    "options:\n"
    "  --program INDEX|NAME  program to play: its index, or its name as the plug-in lists it\n"
    "  --set INDEX=VALUE     parameter value from 0 to 1, set after the program (repeatable)\n"
    "  --no-editor           do not open the plug-in's editor (it opens when there is a\n"
    "                        display)\n"
    "  --midi PORT           connect this MIDI port to the input (repeatable; default:\n"
    "                        every physical MIDI capture port)\n"
    "  --audio PORT          connect the outputs to this port (repeatable, in order;\n"
    "                        default: the first two physical playback ports)\n"
    "  --name CLIENT         the JACK client's name (default: the plug-in's name)\n"
    "  --quiet               no status line (DSP load, xruns, notes held) on a terminal\n";

// Hosts give an editor its idle time every 20 to 66 ms.
constexpr int kIdleIntervalMs = 25;
constexpr auto kStatusInterval = std::chrono::milliseconds(250);
constexpr int kMaxPlayedOutputs = 2;
constexpr int kExitInterrupted = 128;

struct PlayOptions {
    std::string pluginPath;
    std::string program;
    std::vector<ParameterSetting> parameters;
    bool editor = true;
    std::vector<std::string> midiSources;
    std::vector<std::string> audioTargets;
    std::string clientName;
    bool quiet = false;
};

// Answers an empty string, or what is wrong with the command line.
std::string parsePlayOptions(const Arguments& args, PlayOptions* options) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--no-editor") {
            options->editor = false;
            continue;
        }
        if (word == "--quiet") {
            options->quiet = true;
            continue;
        }
        const bool takesValue = word == "--program" || word == "--set" || word == "--midi" ||
                                word == "--audio" || word == "--name";
        if (!takesValue) {
            if (word.size() > 1 && word[0] == '-') {
                return "unknown option '" + word + "'";
            }
            positional.push_back(word);
            continue;
        }
        if (i + 1 >= args.size()) {
            return "option " + word + " needs a value";
        }
        const std::string& value = args[++i];
        if (value.empty()) {
            return "option " + word + " needs a value";
        }
        if (word == "--program") {
            options->program = value;
        } else if (word == "--set") {
            ParameterSetting setting;
            if (!parseParameterSetting(value, &setting)) {
                return "bad value '" + value + "' for --set: INDEX=VALUE with a value from 0 to 1";
            }
            options->parameters.push_back(setting);
        } else if (word == "--midi") {
            options->midiSources.push_back(value);
        } else if (word == "--audio") {
            options->audioTargets.push_back(value);
        } else {
            options->clientName = value;
        }
    }
    if (positional.size() != 1) {
        return positional.empty() ? "missing the plug-in" : "too many arguments";
    }
    options->pluginPath = positional[0];
    return "";
}

// The one status line on a terminal, rewritten in place; reports printed in
// between first wipe it.
class StatusLine {
public:
    explicit StatusLine(bool wanted) : shown(wanted && isatty(STDERR_FILENO) != 0) {}
    ~StatusLine() { wipe(); }

    void update(const JackLiveClient& client, const LiveBridge& bridge) {
        if (!shown) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < nextUpdate) {
            return;
        }
        nextUpdate = now + kStatusInterval;
        std::fprintf(stderr, "\r\033[KDSP %5.1f%%  xruns %ld  notes held %d", client.dspLoad(),
                     client.xruns(), bridge.notesHeld());
        std::fflush(stderr);
        written = true;
    }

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

std::vector<std::string> outputLabels(PluginInstance& plugin, int count) {
    std::vector<std::string> labels;
    for (int pin = 0; pin < count; ++pin) {
        VstPinProperties properties{};
        std::string label;
        if (plugin.dispatch(effGetOutputProperties, pin, 0, &properties) != 0) {
            properties.label[sizeof(properties.label) - 1] = '\0';
            label = properties.label;
        }
        labels.push_back(label);
    }
    return labels;
}

int failWith(const std::string& message) {
    std::fprintf(stderr, "tonebird-host play: %s\n", message.c_str());
    return 1;
}

enum class StopReason { Signal, ServerGone, WindowClosed };

StopReason serve(JackLiveClient& client, LiveBridge& bridge, EditorWindow* editor,
                 StatusLine& status) {
    while (true) {
        if (StopSignals::caught() != 0) {
            return StopReason::Signal;
        }
        if (client.serverGone()) {
            return StopReason::ServerGone;
        }
        if (bridge.applyPendingFormat()) {
            status.wipe();
            std::fprintf(stderr, "JACK now runs at %.0f Hz with %d frames a cycle\n",
                         bridge.sampleRate(), bridge.blockSize());
        }
        bridge.serveReports();
        bridge.takeIdleRequest();  // the editor gets its idle time every round anyway
        if (editor != nullptr) {
            if (!editor->serve()) {
                return StopReason::WindowClosed;
            }
            int width = 0;
            int height = 0;
            if (bridge.takeSizeRequest(&width, &height)) {
                editor->resize(width, height);
            }
        }
        status.update(client, bridge);
        if (editor != nullptr) {
            editor->wait(kIdleIntervalMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
        }
    }
}

}  // namespace

int runPlayCommand(const Arguments& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kPlayUsage, stdout);
        return 0;
    }
    PlayOptions options;
    const std::string usageError = parsePlayOptions(args, &options);
    if (!usageError.empty()) {
        std::fprintf(stderr, "tonebird-host play: %s\n\n%s", usageError.c_str(), kPlayUsage);
        return 2;
    }

    // The same words as info's for a plug-in that does not load.
    std::string error;
    auto library = PluginLibrary::load(options.pluginPath, &error);
    if (!library) {
        std::fprintf(stderr, "tonebird-host: %s\n", error.c_str());
        return 1;
    }
    HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    auto plugin = PluginInstance::create(*library, settings);
    if (!plugin) {
        std::fprintf(stderr, "tonebird-host: '%s' gave no effect from its entry point\n",
                     options.pluginPath.c_str());
        return 1;
    }
    AEffect* effect = plugin->effect();
    if (effect->numOutputs < 1) {
        return failWith("'" + options.pluginPath + "' has no audio outputs");
    }
    const int played = std::min(effect->numOutputs, kMaxPlayedOutputs);
    LiveBridge bridge(*plugin, played);
    bridge.onReport = [](const EditReport& report) {
        static const VstInt32 opcodes[] = {audioMasterAutomate, audioMasterBeginEdit,
                                           audioMasterEndEdit};
        printEditorReport(opcodes[report.kind], report.index, report.value);
    };
    plugin->open();
    if (!options.program.empty()) {
        const VstInt32 program = findProgram(*plugin, options.program, &error);
        if (program < 0) {
            return failWith(error);
        }
        plugin->setProgram(program);
    }
    if (!applyParameterSettings(*plugin, options.parameters, &error)) {
        return failWith(error);
    }

    std::string name = options.clientName;
    if (name.empty()) {
        name = plugin->effectName();
    }
    if (name.empty()) {
        name = "tonebird-host";
    }
    auto client = JackLiveClient::open(name, &error);
    if (!client) {
        return failWith(error);
    }
    if (!client->registerPorts(outputLabels(*plugin, played), &error)) {
        return failWith(error);
    }
    bridge.start(client->sampleRate(), client->bufferSize());

    StopSignals signals;
    if (!client->activate(bridge, &error)) {
        bridge.stop();
        return failWith(error);
    }
    for (const std::string& warning : client->connect(options.midiSources, options.audioTargets)) {
        std::fprintf(stderr, "tonebird-host play: %s\n", warning.c_str());
    }
    std::string ports;
    for (const std::string& port : client->audioPortNames()) {
        ports += (ports.empty() ? "" : ", ") + port;
    }
    std::fprintf(stderr,
                 "Playing %s as JACK client '%s' at %.0f Hz, %d frames a cycle\n"
                 "  MIDI in %s, MIDI out %s, audio out %s\n"
                 "Press Ctrl-C to stop\n",
                 options.pluginPath.c_str(), client->name().c_str(), client->sampleRate(),
                 client->bufferSize(), client->midiInputName().c_str(),
                 client->midiOutputName().c_str(), ports.c_str());

    std::unique_ptr<EditorWindow> editor;
    if (options.editor && (effect->flags & effFlagsHasEditor) != 0) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr, "No display: playing without the editor\n");
        } else {
            editor = EditorWindow::open(*plugin, options.pluginPath, &error);
            if (!editor) {
                std::fprintf(stderr, "tonebird-host play: %s; playing without the editor\n",
                             error.c_str());
            }
        }
    }

    StatusLine status(!options.quiet);
    const StopReason reason = serve(*client, bridge, editor.get(), status);
    status.wipe();
    editor.reset();
    int exitStatus = 0;
    if (reason == StopReason::ServerGone) {
        const std::string said = client->shutdownReason();
        std::fprintf(stderr, "tonebird-host play: the JACK server went away%s%s\n",
                     said.empty() ? "" : ": ", said.c_str());
        exitStatus = 1;
    } else if (reason == StopReason::Signal) {
        exitStatus = kExitInterrupted + StopSignals::caught();
    }
    client->deactivate();
    bridge.stop();
    client.reset();
    plugin->close();
    if (reason != StopReason::ServerGone) {
        std::fprintf(stderr, "Stopped\n");
    }
    return exitStatus;
}

}  // namespace tbhost
