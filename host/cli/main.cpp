// tonebird-host: a command-line VST 2 host for inspecting and playing plug-ins.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "command.h"
#include "standard_output.h"

namespace {

// What follows a fault of the command line: the usage's first line.
constexpr const char* kUsageLine = "usage: tonebird-host COMMAND ...\n";

// The entry for play depends on the same TONEBIRD_HAVE_PLAY as its branch in runCommand, so the
// help and the commands agree.
void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tonebird-host COMMAND ...\n"
                 "       tonebird-host --version | --help\n"
                 "\n"
                 "commands:\n"
                 "  info PLUGIN    show what a host sees of a VST 2 plug-in: identity,\n"
                 "                 flags, pins, canDo answers, programs and parameters\n"
                 "  list [--json]  list the VST 2 plug-ins in the search folders: name,\n"
                 "                 vendor, kind, pins, unique ID and file\n"
                 "  render PLUGIN INPUT.mid OUTPUT.wav|OUTPUT.flac [options]\n"
                 "                 play a MIDI file through a plug-in into a sound file\n"
                 "                 ('tonebird-host render --help' lists the options)\n"
                 "  edit PLUGIN [--program INDEX|NAME] [--screenshot FILE.png]\n"
                 "                 open the plug-in's editor in a window and print the\n"
                 "                 automation it sends; --screenshot saves the window's\n"
                 "                 pixels once drawn and stops\n"
#ifdef TONEBIRD_HAVE_PLAY
                 "  play PLUGIN [options]\n"
                 "                 play an instrument live through JACK, with its editor\n"
                 "                 ('tonebird-host play --help' lists the options)\n"
#else
                 "  play           (not in this build: live play needs JACK, on Linux)\n"
#endif
                 "\n"
                 "PLUGIN is a file, or a name looked for where Linux hosts look for VST 2\n"
                 "plug-ins ('tonebird' finds ~/.vst/tonebird.so). 'tonebird-host COMMAND --help'\n"
                 "tells more.\n");
}

// Passes args to the command named and returns its exit status. Without TONEBIRD_HAVE_PLAY, play
// ends as an unknown command with status 2.
int runCommand(const std::string& command, const tbhost::Arguments& args) {
    if (command == "info") {
        return tbhost::runInfoCommand(args);
    }
    if (command == "list") {
        return tbhost::runListCommand(args);
    }
    if (command == "render") {
        return tbhost::runRenderCommand(args);
    }
    if (command == "edit") {
        return tbhost::runEditCommand(args);
    }
#ifdef TONEBIRD_HAVE_PLAY
    if (command == "play") {
        return tbhost::runPlayCommand(args);
    }
#endif
    std::fprintf(stderr, "tonebird-host: unknown command '%s'\n\n%s", command.c_str(), kUsageLine);
    return 2;
}

}  // namespace

// What a command printed must have arrived: a write to standard output that
// failed turns success into status 1.
int finish(int status) {
    std::string reason;
    // finishStandardOutput stands first in the condition so that it runs whatever the status is. A
    // command that already failed keeps its own status, and no second message is printed.
    if (!tbhost::finishStandardOutput(&reason) && status == 0) {
        std::fprintf(stderr, "tonebird-host: cannot write standard output: %s\n", reason.c_str());
        return 1;
    }
    return status;
}

// Answers help, version and unknown options itself and leaves the rest to runCommand. It returns
// the status instead of exiting, so that main can still pass it through finish.
int run(int argc, char** argv) {
    // argc is tested first, as there is no argv[1] to read without arguments. That case is an
    // error, with the usage on standard error and status 2; help that was asked for goes to
    // standard output with status 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("tonebird-host %s\n", TONEBIRD_VERSION);
        return 0;
    }
    // --help, -h and --version are dealt with above, so a leading dash here belongs to no known
    // option.
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "tonebird-host: unknown option '%s'\n\n%s", argv[1], kUsageLine);
        return 2;
    }
    std::string command = argv[1];
    try {
        // argc is at least 2 here, so the range is valid; with the command name alone it is empty.
        return runCommand(command, tbhost::Arguments(argv + 2, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tonebird-host: out of memory\n");
        return 1;
    }
}

int main(int argc, char** argv) {
    tbhost::holdClosedStandardOutput();
    // finish takes the result of run, so standard output is checked after everything the command
    // printed.
    return finish(run(argc, argv));
}
