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
#include "editor_window.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "output_file.h"
#include "plugin_search.h"
#include "plugin_setup.h"
#include "png_writer.h"
#include "preset_loading.h"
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
// This rate and the block size below are given to the plug-in once, before it resumes; no option
// changes them.
constexpr float kSampleRate = 44100.0f;
constexpr VstInt32 kBlockSize = 512;

// The first line must stand alone as the command's form, because reportUsageError prints nothing
// after it.
const char* const kEditUsage =
    "usage: tonebird-host edit PLUGIN [options]\n"
    "\n"
    "Opens the plug-in's editor in a window and prints the automation it sends, one line\n"
    "each, until the window is closed or Ctrl-C. PLUGIN is a file or a name, found as\n"
    "for render.\n"
    "\n"
    "options:\n"
    "      --bank FILE.fxb       load a bank file into the plug-in's programs first\n"
    "  -p, --program INDEX|NAME  program to show\n"
    "      --preset FILE.fxp     load a program file into the program shown\n"
    "      --force               load a preset or bank file of another plug-in\n"
    "  -s, --set INDEX=VALUE     parameter value from 0 to 1 (or NAME=VALUE), set last\n"
    "                            (repeatable)\n"
    "      --save-preset FILE.fxp  when the window closes, save the program shown\n"
    "      --save-bank FILE.fxb  when the window closes, save every program\n"
    "      --screenshot FILE.png save the window's pixels once drawn, and stop\n"
    "  -h, --help                this text\n"
    "\n"
    "Files are saved when the window is closed (or destroyed) or the screenshot taken;\n"
    "Ctrl-C saves nothing. A file saved replaces the old one whole or not at all.\n";

// parseOptions compares against these long names, so an entry added here needs a branch there or
// it is accepted without effect. "--help" has none because runEditCommand answers it before
// parsing.
const std::vector<OptionSpec> kEditOptions = {
    {"--program", 'p', OptionSpec::Value::Required},
    {"--bank", 0, OptionSpec::Value::Required},
    {"--preset", 0, OptionSpec::Value::Required},
    {"--force", 0, OptionSpec::Value::None},
    {"--set", 's', OptionSpec::Value::Required},
    {"--save-preset", 0, OptionSpec::Value::Required},
    {"--save-bank", 0, OptionSpec::Value::Required},
    {"--screenshot", 0, OptionSpec::Value::Required},
    {"--help", 'h', OptionSpec::Value::None},
};

// An empty string means the option was not given, and later steps are skipped on that ground.
// pluginPath holds the operand as typed, a file or a name, until resolvePlugin turns it into a
// path.
struct EditOptions {
    std::string pluginPath;
    std::string screenshotPath;
    std::string program;  // index or name; empty keeps the plug-in's own
    PresetFiles presets;
    std::vector<ParameterSetting> parameters;
};

// Whether a file can be made beside path, so that a save at the end will
// not fail for want of a folder. False with the system's reason.
bool canWriteBeside(const std::string& path, std::string* reason) {
    const std::string target = outputTarget(path);
    // Tested before the probe, which could succeed beside a folder although the folder itself
    // cannot become the saved file.
    if (isFolder(target)) {
        *reason = "it is a folder";
        return false;
    }
    // Really making a file, then removing it, brings out a missing folder or a refused permission
    // before any editing is done. It proves nothing about later, so the save still has its own
    // error path.
    const std::string probe = createFileBeside(target, reason);
    if (probe.empty()) {
        return false;
    }
    removeFile(probe);
    return true;
}

// Letter case is ignored, so "shot.PNG" passes. A name shorter than four characters leaves the
// tail empty and fails.
bool endsWithPng(const std::string& path) {
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : tail) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can become; hence the unsigned cast.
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
    // Options are taken in the order given and the first bad one ends the parse. A repeated
    // "--program" keeps the last value, while each "--set" is added to the list.
    for (const GivenOption& option : line.options) {
        if (option.name == "--program") {
            // An empty program stands for "not given" further on, so accepting one here would
            // ignore the option silently.
            if (option.value.empty()) {
                return reportUsageError("bad value '' for --program: a program index or name",
                                        kEditUsage);
            }
            options.program = option.value;
        } else if (option.name == "--bank") {
            options.presets.bank = option.value;
        } else if (option.name == "--preset") {
            options.presets.preset = option.value;
        } else if (option.name == "--force") {
            options.presets.force = true;
        } else if (option.name == "--save-bank" || option.name == "--save-preset") {
            std::string reason;
            // The empty name is caught first and never reaches the probe, which is why the message
            // supplies its own reason for it.
            if (option.value.empty() || !canWriteBeside(option.value, &reason)) {
                return reportFailure("cannot write '" + option.value + "' (" + option.name +
                                     "): " + (option.value.empty() ? "no file name" : reason));
            }
            (option.name == "--save-bank" ? options.presets.saveBank
                                          : options.presets.savePreset) = option.value;
        } else if (option.name == "--set") {
            ParameterSetting setting;
            // Only the form can be judged here, as no plug-in is loaded yet; the setting meets the
            // real parameters in applyParameterSettings.
            if (!parseParameterSetting(option.value, &setting)) {
                return reportFailure("bad value '" + option.value +
                                     "' for --set: INDEX=VALUE or NAME=VALUE with a value "
                                     "from 0 to 1");
            }
            options.parameters.push_back(setting);
        } else if (option.name == "--screenshot") {
            options.screenshotPath = option.value;
            // This also refuses an empty name, so an empty screenshotPath can only mean that no
            // picture was asked for.
            if (!endsWithPng(option.value)) {
                return reportUsageError("bad value '" + option.value +
                                            "' for --screenshot: a file name ending in .png",
                                        kEditUsage);
            }
        }
    }
    // With several operands the message names the second, the first one too many.
    if (line.operands.size() != 1) {
        return reportUsageError(line.operands.empty()
                                    ? "missing argument (PLUGIN)"
                                    : "too many arguments: '" + line.operands[1] + "' after PLUGIN",
                                kEditUsage);
    }
    options.pluginPath = line.operands[0];
    return 0;
}

// Serves the open editor until the window is closed, a signal comes or the
// screenshot is taken. Answers the exit status.
int runEditor(PluginInstance& plugin, EditorWindow& editor, const EditOptions& options,
              const SignalGuard& signals) {
    HostWindow& window = editor.window();
    const bool screenshot = !options.screenshotPath.empty();
    // Rounds with and without a child window are counted apart. At 25 ms a round, the picture
    // comes about 300 ms after the window shows, and the wait for a window is given up after about
    // 10 seconds.
    int roundsShown = 0;
    int roundsWaiting = 0;
    while (!signals.stopRequested()) {
        // A false answer ends the loop without an error, and the status then comes from the signal
        // guard, as it does after a signal.
        if (!editor.serve()) {
            break;
        }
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
                // The picture is written only if the capture worked; whichever step fails leaves
                // its reason in error.
                if (!window.capture(image, &error) ||
                    !writeRgbPng(options.screenshotPath, image, &error)) {
                    return reportFailure(error);
                }
                std::fprintf(stderr, "Saved %d x %d pixels to %s\n", image.width, image.height,
                             options.screenshotPath.c_str());
                return 0;
            }
        }
        editor.wait(kIdleIntervalMs);
    }
    return signals.exitStatus();
}

}  // namespace

// The order of the loading steps matters. A bank fills the programs, so it comes before one is
// chosen; a preset goes into the chosen program, so it follows the choice; single parameters come
// last, or the files would overwrite them. A failure in any of these ends the command before a
// window opens.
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
    // Declared before the plug-in made from it, so that on every early return the plug-in is
    // destroyed first and the library after it.
    auto library = PluginLibrary::load(pluginPath, &error);
    if (!library) {
        return reportFailure(error);
    }
    auto plugin = PluginInstance::create(*library);
    if (!plugin) {
        return reportFailure("'" + pluginPath + "' gave no effect from its entry point");
    }
    plugin->onCallback = [](PluginInstance&, const HostCall& call) {
        printEditorReport(call.opcode, call.index, call.opt);
    };
    plugin->open();
    plugin->setSampleRate(kSampleRate);
    plugin->setBlockSize(kBlockSize);
    const PresetWarning warn = [](const std::string& message) { reportWarning(message); };
    // The true marks a bank file; the call for "--preset" below passes false for a single program.
    if (!options.presets.bank.empty() &&
        !loadPresetFromFile(*plugin, options.presets.bank, true, options.presets.force, warn,
                            &error)) {
        return reportFailure(error);
    }
    if (!options.program.empty()) {
        // Program 0 is a valid answer, so only a negative one means failure.
        VstInt32 program = findProgram(*plugin, options.program, &error);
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
    plugin->log().clear();  // what loading made the plug-in report is not the user's
    plugin->resume();

    // From here on this guard decides both when the editor's loop stops and whether anything is
    // saved.
    SignalGuard signals;
    auto editor = EditorWindow::open(*plugin, pluginPath, &error);
    if (!editor) {
        return reportFailure(error);
    }
    std::fprintf(stderr, "Editing %s (%d x %d); close the window or press Ctrl-C to stop\n",
                 editor->title().c_str(), editor->width(), editor->height());
    const int status = runEditor(*plugin, *editor, options, signals);
    // The editor was opened on the plug-in, so it has to go while the plug-in still exists and
    // before it is suspended.
    editor.reset();
    plugin->suspend();
    // The status alone is not enough: runEditor answers 0 after a screenshot without asking the
    // guard again, and a signal can also arrive after the loop has ended. Either way a stop
    // request prevents the save.
    if (status == 0 && !signals.stopRequested()) {
        if (!savePresetFiles(*plugin, options.presets, &error)) {
            return reportFailure(error);
        }
        // The address, not the text, tells the two apart, so the wording stays right even when
        // both options name the same path.
        for (const std::string* saved : {&options.presets.saveBank, &options.presets.savePreset}) {
            if (!saved->empty()) {
                std::fprintf(stderr, "Saved %s to %s\n",
                             saved == &options.presets.saveBank ? "every program" : "the program",
                             saved->c_str());
            }
        }
    }
    plugin.reset();
    return status;
}

}  // namespace tbhost
