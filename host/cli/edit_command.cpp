// tonebird-host edit PLUGIN: opens the plug-in's editor in a window of its own
// and serves it as a host does, printing every automation and edit bracket the
// plug-in reports. With --screenshot it saves the window's pixels once the
// editor has drawn, and stops.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "host_window.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_search.h"
#include "png_writer.h"
#include "program_choice.h"
#include "signal_guard.h"

namespace tbhost {

namespace {

// Hosts call effEditIdle every 20 to 66 ms.
constexpr int kIdleIntervalMs = 25;
// The picture is taken this many idle rounds after the editor's window shows,
// so that it has been exposed and drawn.
constexpr int kRoundsBeforeScreenshot = 12;
// An editor that shows nothing for this long has failed.
constexpr int kMaxRoundsWithoutWindow = 400;
constexpr float kSampleRate = 44100.0f;
constexpr VstInt32 kBlockSize = 512;

const char* const kEditUsage =
    "usage: tonebird-host edit PLUGIN [options]\n"
    "\n"
    "Opens the plug-in's editor in a window and prints the automation it sends, one line\n"
    "each, until the window is closed or Ctrl-C. PLUGIN is a file or a name, found as\n"
    "for render.\n"
    "\n"
    "options:\n"
    "  -p, --program INDEX|NAME  program to show\n"
    "      --screenshot FILE.png save the window's pixels once drawn, and stop\n"
    "  -h, --help                this text\n";

const std::vector<OptionSpec> kEditOptions = {
    {"--program", 'p', OptionSpec::Value::Required},
    {"--screenshot", 0, OptionSpec::Value::Required},
    {"--help", 'h', OptionSpec::Value::None},
};

struct EditOptions {
    std::string pluginPath;
    std::string screenshotPath;
    std::string program;  // index or name; empty keeps the plug-in's own
};

bool endsWithPng(const std::string& path) {
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".png";
}

// Answers 0 when the options are good, else the exit status after the message.
int parseOptions(const Arguments& args, EditOptions& options) {
    CommandLine line;
    std::string error;
    if (!splitCommandLine(args, kEditOptions, &line, &error)) {
        return reportUsageError(error, kEditUsage);
    }
    for (const GivenOption& option : line.options) {
        if (option.name == "--program") {
            if (option.value.empty()) {
                return reportFailure("bad value '' for --program: a program index or name");
            }
            options.program = option.value;
        } else if (option.name == "--screenshot") {
            options.screenshotPath = option.value;
            if (!endsWithPng(option.value)) {
                return reportFailure("bad value '" + option.value +
                                     "' for --screenshot: a file name ending in .png");
            }
        }
    }
    if (line.operands.size() != 1) {
        return reportUsageError(line.operands.empty()
                                    ? "missing argument (PLUGIN)"
                                    : "too many arguments: '" + line.operands[1] + "' after PLUGIN",
                                kEditUsage);
    }
    options.pluginPath = line.operands[0];
    return 0;
}

// One line per report, flushed at once so a reader of a pipe sees it live.
void printReport(const HostCall& call) {
    switch (call.opcode) {
        case audioMasterAutomate:
            std::printf("automate %d %.4f\n", call.index, call.opt);
            break;
        case audioMasterBeginEdit:
            std::printf("begin-edit %d\n", call.index);
            break;
        case audioMasterEndEdit:
            std::printf("end-edit %d\n", call.index);
            break;
        default:
            return;
    }
    std::fflush(stdout);
}

bool editorSize(PluginInstance& plugin, int& width, int& height) {
    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        return false;
    }
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return width > 0 && height > 0;
}

// Serves the open editor until the window is closed, a signal comes or the
// screenshot is taken. Answers the exit status.
int runEditor(PluginInstance& plugin, HostWindow& window, const EditOptions& options,
              const SignalGuard& signals) {
    const bool screenshot = !options.screenshotPath.empty();
    int roundsShown = 0;
    int roundsWaiting = 0;
    while (!signals.stopRequested()) {
        if (!window.serveEvents()) {
            break;
        }
        plugin.dispatch(effEditIdle);
        plugin.log().clear();  // the reports are printed as they come
        if (screenshot) {
            if (window.showsChildWindow()) {
                ++roundsShown;
            } else if (++roundsWaiting > kMaxRoundsWithoutWindow) {
                return reportFailure("the editor showed no window");
            }
            if (roundsShown >= kRoundsBeforeScreenshot) {
                RgbImage image;
                std::string error;
                if (!window.capture(image, &error) ||
                    !writeRgbPng(options.screenshotPath, image, &error)) {
                    return reportFailure(error);
                }
                std::fprintf(stderr, "Saved %d x %d pixels to %s\n", image.width, image.height,
                             options.screenshotPath.c_str());
                return 0;
            }
        }
        window.waitForEvents(kIdleIntervalMs);
    }
    return signals.exitStatus();
}

}  // namespace

int runEditCommand(const Arguments& args) {
    if (asksForHelp(args)) {
        std::fputs(kEditUsage, stdout);
        return 0;
    }
    EditOptions options;
    if (int status = parseOptions(args, options)) {
        return status;
    }
    std::string error;
    std::string pluginPath = resolvePlugin(options.pluginPath, &error);
    if (pluginPath.empty()) {
        return reportFailure(error);
    }
    auto library = PluginLibrary::load(pluginPath, &error);
    if (!library) {
        return reportFailure(error);
    }
    auto plugin = PluginInstance::create(*library);
    if (!plugin) {
        return reportFailure("'" + pluginPath + "' gave no effect from its entry point");
    }
    plugin->onCallback = [](PluginInstance&, const HostCall& call) { printReport(call); };
    plugin->open();
    plugin->setSampleRate(kSampleRate);
    plugin->setBlockSize(kBlockSize);
    if (!options.program.empty()) {
        VstInt32 program = findProgram(*plugin, options.program, &error);
        if (program < 0) {
            return reportFailure(error);
        }
        plugin->setProgram(program);
    }
    plugin->resume();

    int width = 0;
    int height = 0;
    if ((plugin->effect()->flags & effFlagsHasEditor) == 0 ||
        !editorSize(*plugin, width, height)) {
        return reportFailure("'" + pluginPath + "' has no editor");
    }
    std::string title = plugin->effectName();
    if (title.empty()) {
        title = plugin->productString();
    }
    if (title.empty()) {
        title = pluginPath;
    }
    auto window = HostWindow::open(width, height, title, &error);
    if (!window) {
        return reportFailure(error);
    }

    SignalGuard signals;
    if (plugin->dispatch(effEditOpen, 0, window->displayHandle(), window->parentHandle()) == 0) {
        return reportFailure("the plug-in did not open its editor");
    }
    // Some editors know their size only once open.
    if (editorSize(*plugin, width, height)) {
        window->resize(width, height);
    }
    std::fprintf(stderr, "Editing %s (%d x %d); close the window or press Ctrl-C to stop\n",
                 title.c_str(), width, height);
    const int status = runEditor(*plugin, *window, options, signals);
    plugin->dispatch(effEditClose);
    plugin->suspend();
    plugin.reset();
    return status;
}

}  // namespace tbhost
