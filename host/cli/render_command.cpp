// tonebird-host render PLUGIN INPUT.mid OUTPUT: plays a MIDI file through a
// plug-in, faster than real time, into a WAV or FLAC file.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "audio_file_writer.h"
#include "command.h"
#include "level_meter.h"
#include "midi_file.h"
#include "offline_renderer.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_setup.h"
#include "progress_bar.h"
#include "render_options.h"
#include "song_clock.h"
#include "tempo_map.h"
#include "timed_sequence.h"

namespace tbhost {

namespace {

// Renders longer than this are taken for a mistake in the file.
constexpr double kMaxRenderSeconds = 24.0 * 3600.0;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

int failWith(const std::string& message) {
    std::fprintf(stderr, "tonebird-host: %s\n", message.c_str());
    return 1;
}

std::string encodingText(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::Pcm24:
            return "24-bit";
        case SampleEncoding::Float32:
            return "32-bit float";
        case SampleEncoding::Pcm16:
            break;
    }
    return "16-bit";
}

std::string levelText(double level) {
    double dbfs = LevelMeter::toDbfs(level);
    if (std::isinf(dbfs)) {
        return "-inf dBFS";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", dbfs);
    return text;
}

}  // namespace

int runRenderCommand(const Arguments& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kRenderUsage, stdout);
        return 0;
    }
    RenderOptions options;
    OptionError optionError;
    if (!parseRenderOptions(args, &options, &optionError)) {
        std::fprintf(stderr, "tonebird-host: %s\n", optionError.message.c_str());
        if (optionError.usage) {
            std::fprintf(stderr, "\n%s", kRenderUsage);
            return 2;
        }
        return 1;
    }

    std::vector<TimedMessage> messages;
    std::unique_ptr<TempoMap> tempoMap;
    MidiFile midi;
    try {
        midi = readMidiFile(options.midiPath);
        tempoMap = std::make_unique<TempoMap>(midi, options.sampleRate);
        messages = timeMessages(midi, *tempoMap);
    } catch (const MidiFileError& error) {
        return failWith(error.what());
    }
    auto tailFrames =
        static_cast<std::int64_t>(std::llround(options.tailSeconds * options.sampleRate));
    std::int64_t totalFrames = renderLength(messages, tailFrames);
    if (totalFrames > static_cast<std::int64_t>(kMaxRenderSeconds * options.sampleRate)) {
        return failWith("MIDI file '" + options.midiPath + "' lasts " +
                        std::to_string(totalFrames / options.sampleRate / 3600) +
                        " hours; renders are limited to 24 hours");
    }
    SongClock clock(*tempoMap, midi.timeSignatures);

    std::string error;
    auto library = PluginLibrary::load(options.pluginPath, &error);
    if (!library) {
        return failWith(error);
    }
    HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    auto plugin = PluginInstance::create(*library, settings);
    if (!plugin) {
        return failWith("'" + options.pluginPath + "' gave no effect from its entry point");
    }
    AEffect* effect = plugin->effect();
    if (effect->numOutputs < 1) {
        return failWith("'" + options.pluginPath + "' has no audio outputs");
    }
    prepareForRender(*plugin, static_cast<float>(options.sampleRate), options.blockSize);
    if (!options.program.empty()) {
        VstInt32 program = findProgram(*plugin, options.program, &error);
        if (program < 0) {
            return failWith(error);
        }
        plugin->setProgram(program);
    }
    if (!applyParameterSettings(*plugin, options.parameters, &error)) {
        return failWith(error);
    }

    int channels = effect->numOutputs == 1 ? 1 : 2;
    auto writer = AudioFileWriter::create(options.outputPath, options.format, channels,
                                          static_cast<int>(options.sampleRate), &error);
    if (!writer) {
        return failWith(error);
    }

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    LevelMeter meter;
    RenderJob job;
    job.totalFrames = totalFrames;
    job.blockSize = options.blockSize;
    job.channels = channels;
    RenderResult result;
    auto started = std::chrono::steady_clock::now();
    {
        ProgressBar progress(totalFrames, options.sampleRate);
        result = renderSong(
            *plugin, messages, clock, job,
            [&](const float* const* audio, int channelCount, VstInt32 frames) {
                meter.add(audio, channelCount, frames);
                writer->write(audio, frames);
            },
            [&](std::int64_t framesDone) {
                progress.update(framesDone);
                return interrupted == 0 && writer->error().empty();
            });
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    plugin->close();
    if (interrupted != 0) {
        return failWith("interrupted; nothing was written");
    }
    if (!writer->commit()) {
        return failWith(writer->error());
    }

    double seconds = static_cast<double>(result.frames) / options.sampleRate;
    std::printf(
        "%s: %.2f s, %s %u Hz %s, peak %s, RMS %s, %.0fx faster than real time, "
        "%ld MIDI events from the plug-in\n",
        options.outputPath.c_str(), seconds, channels == 1 ? "mono" : "stereo", options.sampleRate,
        encodingText(options.format.encoding).c_str(), levelText(meter.peak()).c_str(),
        levelText(meter.rms()).c_str(), elapsed > 0.0 ? seconds / elapsed : 0.0,
        result.midiOutCount);
    return 0;
}

}  // namespace tbhost
