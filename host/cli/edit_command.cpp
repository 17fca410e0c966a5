// tonebird-host edit PLUGIN: opens the plug-in's editor in a window of its own
// and serves it as a host does, printing every automation and edit bracket the
// plug-in reports. With --screenshot it saves the window's pixels once the
// editor has drawn, and stops.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "editor_window.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "png_writer.h"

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

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

struct EditOptions {
    std::string pluginPath;
    std::string screenshotPath;
    bool hasProgram = false;
    long program = 0;
};

void printUsage() {
    std::fprintf(stderr,
                 "usage: tonebird-host edit [--program N] [--screenshot FILE.png] PLUGIN\n");
}

bool parseOptions(const Arguments& args, EditOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if ((word == "--screenshot" || word == "--program") && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (word == "--screenshot") {
                options.screenshotPath = value;
                continue;
            }
            char* end = nullptr;
            options.program = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0') {
                std::fprintf(stderr, "tonebird-host edit: '%s' is not a program number\n",
                             value.c_str());
                return false;
            }
            options.hasProgram = true;
        } else if (!word.empty() && word[0] == '-') {
            std::fprintf(stderr, "tonebird-host edit: unknown option '%s'\n", word.c_str());
            return false;
        } else if (options.pluginPath.empty()) {
            options.pluginPath = word;
        } else {
            return false;
        }
    }
    return !options.pluginPath.empty();
}

#if defined(_WIN32)
// Windows has no sigaction; the C library's signal serves Ctrl-C and Ctrl-Break
// (reported as SIGINT) the same way.
class SignalGuard {
public:
    SignalGuard() {
        stopRequested = 0;
        previousInterrupt = std::signal(SIGINT, requestStop);
        previousTerminate = std::signal(SIGTERM, requestStop);
    }
    ~SignalGuard() {
        std::signal(SIGINT, previousInterrupt);
        std::signal(SIGTERM, previousTerminate);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    void (*previousInterrupt)(int) = SIG_DFL;
    void (*previousTerminate)(int) = SIG_DFL;
};
#else
class SignalGuard {
public:
    SignalGuard() {
        stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt);
        sigaction(SIGTERM, &action, &previousTerminate);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTERM, &previousTerminate, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};
#endif

// Serves the open editor until the window is closed, a signal comes or the
// screenshot is taken. Answers the exit status.
int runEditor(PluginInstance& plugin, EditorWindow& editor, const EditOptions& options) {
    HostWindow& window = editor.window();
    const bool screenshot = !options.screenshotPath.empty();
    int roundsShown = 0;
    int roundsWaiting = 0;
    while (stopRequested == 0) {
        if (!editor.serve()) {
            break;
        }
        plugin.log().clear();  // the reports are printed as they come
        if (screenshot) {
            if (window.showsChildWindow()) {
                ++roundsShown;
            } else if (++roundsWaiting > kMaxRoundsWithoutWindow) {
                std::fprintf(stderr, "tonebird-host edit: the editor showed no window\n");
                return 1;
            }
            if (roundsShown >= kRoundsBeforeScreenshot) {
                RgbImage image;
                std::string error;
                if (!window.capture(image, &error) ||
                    !writeRgbPng(options.screenshotPath, image, &error)) {
                    std::fprintf(stderr, "tonebird-host edit: %s\n", error.c_str());
                    return 1;
                }
                std::fprintf(stderr, "Saved %d x %d pixels to %s\n", image.width, image.height,
                             options.screenshotPath.c_str());
                return 0;
            }
        }
        editor.wait(kIdleIntervalMs);
    }
    return 0;
}

}  // namespace

int runEditCommand(const Arguments& args) {
    EditOptions options;
    if (!parseOptions(args, options)) {
        printUsage();
        return 2;
    }
    std::string error;
    auto library = PluginLibrary::load(options.pluginPath, &error);
    if (!library) {
        std::fprintf(stderr, "tonebird-host edit: %s\n", error.c_str());
        return 1;
    }
    auto plugin = PluginInstance::create(*library);
    if (!plugin) {
        std::fprintf(stderr, "tonebird-host edit: %s gave no effect\n",
                     options.pluginPath.c_str());
        return 1;
    }
    plugin->onCallback = [](PluginInstance&, const HostCall& call) {
        printEditorReport(call.opcode, call.index, call.opt);
    };
    plugin->open();
    plugin->setSampleRate(kSampleRate);
    plugin->setBlockSize(kBlockSize);
    if (options.hasProgram) {
        const VstInt32 count = plugin->effect()->numPrograms;
        if (options.program < 0 || options.program >= count) {
            std::fprintf(stderr, "tonebird-host edit: the plug-in has programs 0 to %d only\n",
                         count - 1);
            return 1;
        }
        plugin->setProgram(static_cast<VstInt32>(options.program));
    }
    plugin->resume();

    SignalGuard signals;
    auto editor = EditorWindow::open(*plugin, options.pluginPath, &error);
    if (!editor) {
        std::fprintf(stderr, "tonebird-host edit: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "Editing %s (%d x %d); close the window or press Ctrl-C to stop\n",
                 editor->title().c_str(), editor->width(), editor->height());
    const int status = runEditor(*plugin, *editor, options);
    editor.reset();
    plugin->suspend();
    plugin.reset();
    return status;
}

}  // namespace tbhost
