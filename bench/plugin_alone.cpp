// The plug-in alone: the CPU time a plug-in takes for a song, without the
// host's work around it (no level meter, no interleaving, no file). The song's
// blocks and events are laid out first, exactly as `tonebird-host render` cuts
// them (a block ends where the next event starts, at most --block frames);
// then one timed loop hands them over, effProcessEvents and processReplacing
// only, on this thread. Prints the loop's CPU seconds and the seconds of
// audio rendered: "CPU AUDIO".
//
// Usage: tonebird-plugin-alone-bench PLUGIN SONG.mid [--program N] [--rate HZ]
//        [--block N] [--tail SECONDS]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_splitter.h"
#include "midi_file.h"
#include "offline_renderer.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "tempo_map.h"
#include "timed_sequence.h"
#include "vst_event_list.h"

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Block {
    VstInt32 frames;
    VstEvents* events;  // null when the block has none
};

int usage() {
    std::fprintf(stderr,
                 "usage: tonebird-plugin-alone-bench PLUGIN SONG.mid [--program N] [--rate HZ] "
                 "[--block N] [--tail SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string pluginPath = argv[1];
    const std::string songPath = argv[2];
    int program = -1;
    int rate = 44100;
    int blockSize = 512;
    double tailSeconds = 1.0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--program") {
            program = std::atoi(argv[i + 1]);
        } else if (option == "--rate") {
            rate = std::atoi(argv[i + 1]);
        } else if (option == "--block") {
            blockSize = std::atoi(argv[i + 1]);
        } else if (option == "--tail") {
            tailSeconds = std::atof(argv[i + 1]);
        } else {
            return usage();
        }
    }
    if ((argc - 3) % 2 != 0 || rate < 8000 || blockSize < 1) return usage();

    std::vector<tbhost::TimedMessage> messages;
    std::int64_t totalFrames = 0;
    try {
        const tbhost::MidiFile midi = tbhost::readMidiFile(songPath);
        const tbhost::TempoMap tempo(midi, static_cast<std::uint32_t>(rate));
        messages = tbhost::timeMessages(midi, tempo);
        totalFrames = tbhost::renderLength(messages, tbhost::songEndFrame(midi, tempo),
                                           static_cast<std::int64_t>(tailSeconds * rate));
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s: %s\n", songPath.c_str(), fault.what());
        return 1;
    }

    // The blocks as the render cuts them, each with its event list made ahead.
    std::vector<Block> blocks;
    std::vector<std::unique_ptr<tbhost::VstEventList>> lists;
    tbhost::BlockSplitter splitter(messages);
    for (std::int64_t done = 0; done < totalFrames;) {
        std::int64_t length = std::min<std::int64_t>(blockSize, totalFrames - done);
        length = std::min(length, splitter.nextFrameAfter(done) - done);
        const auto frames = static_cast<VstInt32>(length);
        auto list = std::make_unique<tbhost::VstEventList>();
        splitter.take(done, frames, *list);
        VstEvents* events = list->empty() ? nullptr : list->list();
        if (events != nullptr) lists.push_back(std::move(list));
        blocks.push_back(Block{frames, events});
        done += length;
    }

    std::string error;
    const std::unique_ptr<tbhost::PluginLibrary> library =
        tbhost::PluginLibrary::load(pluginPath, &error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    tbhost::HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    const std::unique_ptr<tbhost::PluginInstance> plugin =
        tbhost::PluginInstance::create(*library, settings);
    if (!plugin || (plugin->effect()->flags & effFlagsCanReplacing) == 0) {
        std::fprintf(stderr, "%s: no effect, or no processReplacing\n", pluginPath.c_str());
        return 1;
    }
    AEffect* effect = plugin->effect();
    tbhost::prepareForRender(*plugin, static_cast<float>(rate), blockSize);
    if (program >= 0) plugin->setProgram(program);
    std::vector<std::vector<float>> pins(
        static_cast<std::size_t>(effect->numInputs + effect->numOutputs),
        std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
    std::vector<float*> pointers;
    for (auto& pin : pins) pointers.push_back(pin.data());
    float** inputs = effect->numInputs > 0 ? pointers.data() : nullptr;
    float** outputs = pointers.data() + effect->numInputs;
    plugin->resume();

    const double start = threadSeconds();
    for (const Block& block : blocks) {
        if (block.events != nullptr) {
            effect->dispatcher(effect, effProcessEvents, 0, 0, block.events, 0.0f);
        }
        effect->processReplacing(effect, inputs, outputs, block.frames);
    }
    const double cpu = threadSeconds() - start;
    plugin->suspend();
    std::printf("%.6f %.6f\n", cpu, static_cast<double>(totalFrames) / rate);
    return 0;
}
