// Load to resumed: how long a host waits from loading a VST 2 plug-in library
// to having it switched on. Each measurement runs in a fresh child process
// (a library is loaded once per process), timing dlopen, the entry point,
// effOpen, the sample rate (44100 Hz) and block size (512) and effMainsChanged
// on; the plug-ins given take turns, round after round, and the median of
// each is printed, with its ratio to the first plug-in's.
//
// With --preload LIB (repeatable) every child loads LIB before its clock
// starts, as a host with a GUI has the X11, GL and PNG libraries already in
// its process: then only what a plug-in brings of its own is timed.
//
// Usage: tonebird-load-bench [--rounds N] [--preload LIB]... PLUGIN.so...
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst_abi.h"

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

VstIntPtr TONEBIRD_VST_CALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                      float) {
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetSampleRate:
            return 44100;
        case audioMasterGetBlockSize:
            return 512;
        default:
            return 0;
    }
}

// In the child: seconds from dlopen to resumed, or a negative value on failure.
double loadToResumed(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return -1.0;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<EntryPoint>(dlsym(library, "main"));
    if (entry == nullptr) return -1.0;
    AEffect* effect = entry(&quietHost);
    if (effect == nullptr) return -1.0;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// Runs one measurement in a child process, which first loads `preloads`;
// negative on failure.
double measureInChild(const char* path, const std::vector<const char*>& preloads) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        bool preloaded = true;
        for (const char* library : preloads) {
            preloaded = preloaded && dlopen(library, RTLD_NOW | RTLD_GLOBAL) != nullptr;
        }
        const double seconds = preloaded ? loadToResumed(path) : -1.0;
        const ssize_t written = write(pipeEnds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);  // no destructors, no effClose
    }
    close(pipeEnds[1]);
    double seconds = -1.0;
    if (child < 0 || read(pipeEnds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1.0;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    std::vector<const char*> plugins;
    std::vector<const char*> preloads;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--preload") == 0 && i + 1 < argc) {
            preloads.push_back(argv[++i]);
        } else {
            plugins.push_back(argv[i]);
        }
    }
    if (plugins.empty()) {
        std::fprintf(stderr,
                     "usage: tonebird-load-bench [--rounds N] [--preload LIB]... PLUGIN.so...\n");
        return 2;
    }
    std::vector<std::vector<double>> times(plugins.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t p = 0; p < plugins.size(); ++p) {
            const double seconds = measureInChild(plugins[p], preloads);
            if (seconds < 0.0) {
                std::fprintf(stderr, "%s: could not be loaded and resumed%s\n", plugins[p],
                             preloads.empty() ? "" : " (or a preload failed)");
                return 1;
            }
            times[p].push_back(seconds);
        }
    }
    std::printf("load to resumed, median of %d rounds", rounds);
    if (preloads.empty()) std::printf(", in a bare process");
    for (size_t i = 0; i < preloads.size(); ++i) {
        std::printf("%s%s", i == 0 ? ", with " : " ", preloads[i]);
    }
    std::printf(preloads.empty() ? "\n" : " already loaded\n");
    std::printf("%-40s %10s %14s\n", "plug-in", "ms", "ratio to first");
    const double first = median(times[0]);
    for (size_t p = 0; p < plugins.size(); ++p) {
        const double m = median(times[p]);
        std::string name = plugins[p];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-40s %10.3f %14.2f\n", name.c_str(), m * 1000.0, m / first);
    }
    return 0;
}
