// tonebird-host render PLUGIN INPUT.mid OUTPUT: plays a MIDI file through a
// plug-in, faster than real time, into a WAV or FLAC file.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "audio_file_writer.h"
#include "channel_layout.h"
#include "command.h"
#include "command_line.h"
#include "float_spool.h"
#include "level_meter.h"
#include "midi_file.h"
#include "offline_renderer.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "plugin_search.h"
#include "plugin_setup.h"
#include "preset_loading.h"
#include "progress_bar.h"
#include "program_choice.h"
#include "render_options.h"
#include "note_pairing.h"
#include "signal_guard.h"
#include "song_warnings.h"
#include "song_clock.h"
#include "tempo_map.h"
#include "timed_sequence.h"

namespace tbhost {

namespace {

// Renders longer than this are taken for a mistake in the file.
constexpr double kMaxRenderSeconds = 24.0 * 3600.0;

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
    // The plus sign marks a level above full scale: 3.52 is printed as "+3.5 dBFS", -3.52 as "-3.5
    // dBFS".
    std::snprintf(text, sizeof(text), dbfs > 0.0 ? "%+.1f dBFS" : "%.1f dBFS", dbfs);
    return text;
}

// The speed of the render as a factor of real time, never shown as "0x".
std::string speedText(double songSeconds, double elapsedSeconds) {
    // The lower bound keeps a render too short for the clock from dividing by zero.
    double factor = songSeconds / std::max(elapsedSeconds, 1e-6);
    char text[32];
    if (factor >= 10.0) {
        std::snprintf(text, sizeof(text), "%.0fx", factor);
    } else if (factor >= 1.0) {
        std::snprintf(text, sizeof(text), "%.1fx", factor);
    } else {
        // Two significant digits keep a slow render readable: 0.034 stays "0.034x", where one
        // decimal would show "0.0x".
        std::snprintf(text, sizeof(text), "%.2gx", factor);
    }
    return text;
}

using Warn = std::function<void(const std::string&)>;

// A MIDI file timed at the render's rate, with what the render needs of it.
struct Song {
    std::vector<TimedMessage> messages;
    // Empty until loadSong has read the file; render dereferences it only after loadSong has
    // succeeded.
    std::unique_ptr<TempoMap> tempo;
    std::vector<TimeSignatureChange> signatures;
    std::int64_t totalFrames = 0;  // to its end, and a fixed tail
};

bool loadSong(const RenderOptions& options, const Warn& warn, Song* song, std::string* error) {
    std::int64_t songEnd = 0;
    try {
        MidiFile midi = readMidiFile(options.midiPath);
        for (const std::string& warning : midi.warnings) {
            warn("MIDI file '" + options.midiPath + "': " + warning);
        }
        song->tempo = std::make_unique<TempoMap>(midi, options.sampleRate);
        MessageFilter filter;
        filter.channel = options.channel;
        song->messages = timeMessages(midi, *song->tempo, filter);
        songEnd = songEndFrame(midi, *song->tempo);
        for (const std::string& warning :
             selectionWarnings(midi, song->messages, options.channel, options.midiPath)) {
            warn(warning);
        }
        // Moved out last, because the calls above still need midi whole.
        song->signatures = std::move(midi.timeSignatures);
    } catch (const MidiFileError& fault) {
        *error = fault.what();
        return false;
    }
    // With the auto tail no fixed length is added, since the renderer decides during the render
    // when the sound has died away. A fixed tail of 2.5 s at 48000 Hz is 120000 frames.
    auto tailFrames = options.autoTail
                          ? 0
                          : static_cast<std::int64_t>(
                                std::llround(options.tailSeconds * options.sampleRate));
    song->totalFrames = renderLength(song->messages, songEnd, tailFrames);
    // Notes paired as a DAW pairs them; the keys still held at the song's end
    // are released there, inside the render.
    putNoteOffsFirst(song->messages);
    std::vector<HeldNote> held = notesHeldAtEnd(song->messages);
    if (!held.empty()) {
        warn(heldNotesWarning(held));
        // The last frame of the render is totalFrames - 1. Without a tail, a song ending at frame
        // 48000 of 48000 has its held notes released at 47999, since an event at 48000 would lie
        // past the end. The inner max keeps the position from going below 0 for an empty render.
        releaseHeldNotes(song->messages, held,
                         std::min(songEnd, std::max<std::int64_t>(song->totalFrames - 1, 0)));
    }
    // Counted in 64 bits: 24 hours at 48000 Hz are 4147200000 frames, more than a signed 32-bit
    // number holds. A fixed tail counts towards the limit, an auto tail does not.
    auto maxFrames = static_cast<std::int64_t>(kMaxRenderSeconds * options.sampleRate);
    if (song->totalFrames > maxFrames) {
        *error = "MIDI file '" + options.midiPath + "' lasts " +
                 std::to_string(song->totalFrames / options.sampleRate / 3600) +
                 " hours; renders are limited to 24 hours";
        return false;
    }
    return true;
}

// Sets what the command line asks for, in this order: the bank, the
// program, the preset, the parameters.
bool setUpPlugin(PluginInstance& plugin, const RenderOptions& options, const Warn& warn,
                 std::string* error) {
    // Each step can overwrite what the one before it set, so the widest comes first. The program
    // is looked up among those of the bank just loaded, the preset goes into the program just
    // selected, and single parameters change the sound that results. A failure leaves the earlier
    // steps in place, and the caller then gives up the render.
    if (!options.bankPath.empty() &&
        !loadPresetFromFile(plugin, options.bankPath, true, options.forcePresets, warn, error)) {
        return false;
    }
    if (!options.program.empty()) {
        VstInt32 program = findProgram(plugin, options.program, error);
        if (program < 0) {
            return false;
        }
        plugin.setProgram(program);
    }
    if (!options.presetPath.empty() &&
        !loadPresetFromFile(plugin, options.presetPath, false, options.forcePresets, warn, error)) {
        return false;
    }
    return applyParameterSettings(plugin, options.parameters, error);
}

// Runs the whole command and returns its exit code. *step is kept up to date so that
// runRenderCommand can tell what was being done when memory ran out. An early return cleans up
// through the destructors; the writer is declared after the signal guard and so is destroyed while
// signals are still caught.
int render(const RenderOptions& options, const char** step) {
    // --quiet silences warnings only; errors go through reportFailure and are shown regardless.
    Warn say = [&options](const std::string& message) {
        if (!options.quiet) {
            reportWarning(message);
        }
    };
    std::string error;
    std::string pluginPath = resolvePlugin(options.pluginPath, &error);
    if (pluginPath.empty()) {
        return reportFailure(error);
    }

    *step = "reading the MIDI file";
    Song song;
    // The song is read before the plug-in is loaded, so a bad MIDI file fails without running any
    // plug-in code here.
    if (!loadSong(options, say, &song, &error)) {
        return reportFailure(error);
    }
    const std::vector<TimedMessage>& messages = song.messages;
    const std::int64_t totalFrames = song.totalFrames;
    SongClock clock(*song.tempo, song.signatures);

    *step = "loading the plug-in";
    SoundingPlugin loaded;
    if (!loadSoundingPlugin(pluginPath, &loaded, &error)) {
        return reportFailure(error);
    }
    std::unique_ptr<PluginInstance>& plugin = loaded.plugin;
    AEffect* effect = plugin->effect();
    const VstInt32 inputCount = effect->numInputs;
    prepareForRender(*plugin, static_cast<float>(options.sampleRate), options.blockSize);
    if (!setUpPlugin(*plugin, options, say, &error)) {
        return reportFailure(error);
    }

    // From here a signal that would end the process stops the render and
    // removes what was written, then ends it as that signal does.
    SignalGuard signals(SignalGuard::Catch::EveryEnding);
    // Ends the render for the signal that came; what was written is gone.
    auto endBySignal = [&signals](std::unique_ptr<AudioFileWriter>& writer) {
        // The writer may be null here, when its creation was what the signal cut short; reset does
        // nothing then.
        writer.reset();  // removes the temporary file
#ifdef SIGPIPE
        if (SignalGuard::caughtSignal() != SIGPIPE)  // a closed pipe ends a command quietly
#endif
        {
            reportFailure(std::string("interrupted by ") + signals.signalName() +
                          "; nothing was written");
        }
        return signals.end();
    };
    // loadSoundingPlugin has refused plug-ins without outputs, so this is 1 for a single output
    // and 2 for any larger number.
    const int pluginChannels = effect->numOutputs == 1 ? 1 : 2;
    const int channels = options.outputChannels != 0 ? options.outputChannels : pluginChannels;
    ChannelLayout layout(pluginChannels, channels, options.blockSize);
    SampleOptions sampleOptions;
    // Decibels to a factor: -6 dB gives about 0.501. With --normalize the right gain depends on
    // the peak of the whole render, so 1.0 stands in until setGain is called below.
    sampleOptions.gain = options.normalize ? 1.0 : std::pow(10.0, options.gainDb / 20.0);
    sampleOptions.dither = options.dither;
    OutputOptions outputOptions;
    outputOptions.force = options.force;
    outputOptions.stopRequested = [&signals]() { return signals.stopRequested(); };
    // A WAV file that surely stays below 4 GiB takes the plainest header; the
    // render may overrun its length by the auto tail, and by a few frames of
    // events that did not fit the lists of their own.
    AudioFormat format = options.format;
    const std::int64_t mostFrames =
        totalFrames + static_cast<std::int64_t>(options.sampleRate) *
                          (options.autoTail ? static_cast<std::int64_t>(kAutoTailMaxSeconds) + 1 : 1);
    format.mayPass4GiB = wavMayPass4GiB(mostFrames, channels, format.encoding);
    // Made before any audio is rendered, so that an output that cannot be created costs no
    // rendering time.
    auto writer = AudioFileWriter::create(options.outputPath, format, channels,
                                          static_cast<int>(options.sampleRate), &error,
                                          sampleOptions, outputOptions);
    if (!writer) {
        // A requested stop is looked at first, because the failure may be only its consequence.
        return signals.stopRequested() ? endBySignal(writer) : reportFailure(error);
    }
    FloatSpool spool(channels);
    if (options.normalize && !spool.open()) {
        return reportFailure(spool.error());
    }

    *step = "rendering";
    // The peak of the plug-in's output, before the gain: the level
    // --normalize aims at, and the loudness of samples an integer encoding
    // clips (a float file clips none).
    PeakMeter meter;
    const bool measuresPeak =
        options.normalize || options.format.encoding != SampleEncoding::Float32;
    RenderJob job;
    job.totalFrames = totalFrames;
    job.blockSize = options.blockSize;
    job.channels = pluginChannels;
    job.splitAtEvents = options.splitBlocks;
    job.programChanges = options.programChanges;
    if (options.autoTail) {
        job.autoTail.enabled = true;
        job.autoTail.quietFrames =
            std::llround(kAutoTailQuietSeconds * static_cast<double>(options.sampleRate));
        job.autoTail.maxFrames =
            std::llround(kAutoTailMaxSeconds * static_cast<double>(options.sampleRate));
        // The renderer sees the audio before the gain, so the threshold is divided by it: a gain
        // of 2.0 halves the level that counts as quiet, and the tail ends at the same loudness in
        // the file.
        job.autoTail.quietLevel =
            static_cast<float>(std::pow(10.0, kAutoTailQuietDbfs / 20.0) / sampleOptions.gain);
    }
    RenderResult result;
    auto started = std::chrono::steady_clock::now();
    {
        // Lives only in this block, so its destructor wipes the bar before any message is printed.
        std::unique_ptr<ProgressBar> progress;
        if (!options.quiet) {
            progress = std::make_unique<ProgressBar>(totalFrames, options.sampleRate);
        }
        result = renderSong(
            *plugin, messages, clock, job,
            [&](const float* const* pluginAudio, int, VstInt32 frames) {
                // Converted from the plug-in's channels to the file's; the peak, the spool and the
                // writer all take the converted audio.
                const float* const* audio = layout.convert(pluginAudio, frames);
                if (measuresPeak) {
                    meter.add(audio, channels, frames);
                }
                // Nothing can be written yet when normalizing, because the last frame may still
                // raise the peak; the audio waits in the spool.
                if (options.normalize) {
                    spool.append(audio, frames);
                } else {
                    writer->write(audio, frames);
                }
            },
            [&](std::int64_t framesDone) {
                if (progress) {
                    progress->update(framesDone);
                }
                // The audio callback returns nothing, so a failed write or spool, like a signal,
                // is noticed here, and false stops the render.
                return !signals.stopRequested() && writer->error().empty() &&
                       spool.error().empty();
            });
    }
    // Read while the plug-in is still open, as the message that needs it comes after close().
    const VstInt32 programCount = effect->numPrograms;
    plugin->close();
    double gain = sampleOptions.gain;
    if (options.normalize && !signals.stopRequested() && spool.error().empty()) {
        // Put as a negation so that a peak that is not a number takes this branch too, as it does
        // in the gain below.
        if (!(meter.peak() > 0.0)) {
            say("--normalize: the render is silent, so there is nothing to scale");
        }
        *step = "normalizing";
        // For a target of -1 dBFS and a peak of 0.25 this is 0.891 / 0.25, about 3.57. A silent
        // render keeps 1.0, which avoids dividing by zero.
        gain = meter.peak() > 0.0 ? std::pow(10.0, options.normalizeDbfs / 20.0) / meter.peak()
                                  : 1.0;
        writer->setGain(gain);
        constexpr std::size_t kReplayFrames = 65536;
        spool.replay(kReplayFrames, [&](const float* interleaved, std::size_t frames) {
            // The replay only passes the audio on; whether it was cut short is found by the checks
            // that follow, for a signal, the spool and the writer.
            return writer->writeInterleaved(interleaved, frames) && !signals.stopRequested();
        });
    }
    // Includes the normalizing pass but not the commit.
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // These checks must come before commit(), which makes the output final: a stopped render or an
    // incomplete spool would otherwise leave a cut-off file behind.
    if (signals.stopRequested()) {
        return endBySignal(writer);
    }
    if (!spool.error().empty()) {
        return reportFailure(spool.error());
    }
    if (!writer->commit()) {
        return signals.stopRequested() ? endBySignal(writer) : reportFailure(writer->error());
    }

    // The remarks from here on wait for the commit, so they are made only about a file that was
    // really finished.
    if (inputCount > 0) {
        say("the plug-in has " + std::to_string(inputCount) + " audio input" +
            (inputCount == 1 ? "" : "s") + " (an effect?), which the render gave silence");
    }
    if (result.programChangesIgnored > 0) {
        say(std::to_string(result.programChangesIgnored) +
            " program changes beyond the plug-in's " + std::to_string(programCount) +
            " programs were ignored");
    }
    const std::string shownName = options.outputPath == "-" ? "standard output" : options.outputPath;
    if (writer->clippedSamples() > 0) {
        // The peak shown is what the samples would have reached, measured before the gain and
        // multiplied by it. The writer's own levels are no use here, being taken after clipping.
        say("'" + shownName + "': " + std::to_string(writer->clippedSamples()) +
            " samples clipped (peak " + levelText(meter.peak() * gain) +
            "); lower the level with --gain or use --normalize");
    }
    if (options.quiet) {
        return 0;
    }
    // Taken from the frames really rendered, which an auto tail makes differ from totalFrames.
    double seconds = static_cast<double>(result.frames) / options.sampleRate;
    std::string speed = result.frames > 0 ? ", " + speedText(seconds, elapsed) + " real time" : "";
    // The levels of what the file holds, after the gain and the rounding.
    const LevelMeter& held = writer->writtenLevels();
    std::string levels = held.peak() > 0.0 ? "peak " + levelText(held.peak()) + ", RMS " +
                                                 levelText(held.rms())
                                           : std::string("silent");
    // When the audio itself goes to standard output, this line goes to standard error so that it
    // does not end up in the audio data.
    std::fprintf(options.outputPath == "-" ? stderr : stdout,
                 "%s: %.2f s (%lld frames), %s %u Hz %s, %s%s\n", shownName.c_str(), seconds,
                 static_cast<long long>(result.frames), channels == 1 ? "mono" : "stereo",
                 options.sampleRate, encodingText(options.format.encoding).c_str(), levels.c_str(),
                 speed.c_str());
    return 0;
}

}  // namespace

int runRenderCommand(const Arguments& args) {
    // Asked before parsing, so that help is shown even when required arguments are absent.
    if (asksForHelp(args)) {
        std::fputs(kRenderUsage, stdout);
        return 0;
    }
    RenderOptions options;
    OptionError optionError;
    if (!parseRenderOptions(args, &options, &optionError)) {
        // Only a wrongly formed command line brings up the usage text; other errors show their
        // message alone.
        if (optionError.usage) {
            return reportUsageError(optionError.message, kRenderUsage);
        }
        return reportFailure(optionError.message);
    }
    // Declared outside the try block so that the handler can still read it.
    const char* step = "starting";
    try {
        return render(options, &step);
    } catch (const std::bad_alloc&) {
        // What was made so far is released (and the temporary file removed) on the way here.
        return reportFailure(std::string("out of memory while ") + step +
                             (options.midiPath.empty() ? "" : " ('" + options.midiPath + "')"));
    }
}

}  // namespace tbhost
