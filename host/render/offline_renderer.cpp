#include "offline_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "block_splitter.h"
#include "vst_event_list.h"

namespace tbhost {

namespace {

// Buffers for every pin of the plug-in; inputs hold silence.
class PinBuffers {
public:
    PinBuffers(int count, VstInt32 frames) : storage(static_cast<std::size_t>(count)) {
        for (auto& channel : storage) {
            channel.assign(static_cast<std::size_t>(frames), 0.0f);
            pointers.push_back(channel.data());
        }
    }
    float** data() { return pointers.empty() ? nullptr : pointers.data(); }
    void silence() {
        for (auto& channel : storage) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
    }

private:
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

// Takes the program changes out of a block's events and selects their
// programs, in order, before the block plays.
void applyProgramChanges(PluginInstance& plugin, VstEventList& events, RenderResult* result) {
    constexpr unsigned char kProgramChange = 0xC0;
    events.removeIf([&](const VstMidiEvent& event) {
        if ((static_cast<unsigned char>(event.midiData[0]) & 0xF0) != kProgramChange) {
            return false;
        }
        VstInt32 program = static_cast<unsigned char>(event.midiData[1]);
        if (program < plugin.effect()->numPrograms) {
            plugin.setProgram(program);
            ++result->programChangesApplied;
        } else {
            ++result->programChangesIgnored;
        }
        return true;
    });
}

// A sample is loud when its magnitude is not below the quiet level (a NaN is
// loud). For a positive level that is a comparison of the magnitude's bits
// with the level's, since the bits of non-negative floats, NaN above infinity,
// order as the values do: integer work the compiler turns into vector code.
// Answers the bits a loud magnitude exceeds; -1 (every sample loud) for a
// level that is not positive.
std::int32_t loudAbove(float level) {
    if (!(level > 0.0f)) {
        return -1;
    }
    std::int32_t bits = 0;
    std::memcpy(&bits, &level, sizeof bits);
    return bits - 1;
}

std::int32_t magnitudeBits(const float* sample) {
    std::int32_t bits = 0;
    std::memcpy(&bits, sample, sizeof bits);
    return bits & 0x7FFFFFFF;
}

// Whether any of the frames [start, start + kQuietChunk) is loud in some
// channel. No branch per sample: four samples at a time in the compiler's
// vector type.
constexpr VstInt32 kQuietChunk = 16;
using Ints4 = std::int32_t __attribute__((vector_size(16)));

bool chunkIsLoud(float* const* outputs, int channels, VstInt32 start, std::int32_t limit) {
    Ints4 loud = {};
    for (int c = 0; c < channels; ++c) {
        const float* samples = outputs[c] + start;
        for (VstInt32 i = 0; i < kQuietChunk; i += 4) {
            Ints4 bits;
            std::memcpy(&bits, samples + i, sizeof bits);
            loud |= (bits & 0x7FFFFFFF) > limit;
        }
    }
    return (loud[0] | loud[1] | loud[2] | loud[3]) != 0;
}

bool frameIsLoud(float* const* outputs, int channels, VstInt32 frame, std::int32_t limit) {
    bool loud = false;
    for (int c = 0; c < channels; ++c) {
        loud |= magnitudeBits(outputs[c] + frame) > limit;
    }
    return loud;
}

// How many of the first channels a scan for loud samples must read: 1 when
// the second holds the first's samples (a plug-in's identical outputs).
int distinctChannels(float* const* outputs, int channels, VstInt32 frames) {
    if (channels == 2 &&
        std::memcmp(outputs[0], outputs[1], static_cast<std::size_t>(frames) * sizeof(float)) == 0) {
        return 1;
    }
    return channels;
}

// The run of quiet frames after the first `frames` of a block, given the run
// before it: the frames after the last loud one, found from the end.
std::int64_t quietRunAfter(float* const* outputs, int channels, VstInt32 frames,
                           std::int32_t limit, std::int64_t quietRun) {
    VstInt32 i = frames;
    while (i % kQuietChunk != 0) {
        --i;
        if (frameIsLoud(outputs, channels, i, limit)) {
            return frames - 1 - i;
        }
    }
    while (i > 0) {
        i -= kQuietChunk;
        if (chunkIsLoud(outputs, channels, i, limit)) {
            for (VstInt32 k = i + kQuietChunk - 1;; --k) {
                if (frameIsLoud(outputs, channels, k, limit)) {
                    return frames - 1 - k;
                }
            }
        }
    }
    return quietRun + frames;
}

}  // namespace

void prepareForRender(PluginInstance& plugin, float sampleRate, VstInt32 blockSize) {
    plugin.settings().sampleRate = sampleRate;
    plugin.settings().blockSize = blockSize;
    plugin.open();
    plugin.setSampleRate(sampleRate);
    plugin.setBlockSize(blockSize);
}

std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t tailFrames) {
    return renderLength(messages, 0, tailFrames);
}

std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t songEnd,
                          std::int64_t tailFrames) {
    // Frames of messages are at most kMaxFrame, so these sums fit.
    std::int64_t end = std::min(songEnd, kMaxFrame);
    if (!messages.empty()) {
        end = std::max(end, messages.back().frame + 1);
    }
    return end + std::min(tailFrames, kMaxFrame);
}

RenderResult renderSong(PluginInstance& plugin, const std::vector<TimedMessage>& messages,
                        const SongClock& clock, const RenderJob& job, const BlockSink& sink,
                        const RenderProgress& progress) {
    AEffect* effect = plugin.effect();
    HostSettings& settings = plugin.settings();
    settings.tempoAtPosition = [&clock](VstIntPtr position) {
        return clock.tempoAnswerAt(position);
    };
    settings.timeInfo = clock.timeInfoAt(0, true);

    PinBuffers inputs(effect->numInputs, job.blockSize);
    PinBuffers outputs(effect->numOutputs, job.blockSize);
    int channels = std::min(job.channels, effect->numOutputs);
    bool replacing = (effect->flags & effFlagsCanReplacing) != 0;
    BlockSplitter splitter(messages);
    VstEventList events;
    long midiOutBefore = plugin.log().midiOutCount;

    const AutoTail& tail = job.autoTail;
    const std::int32_t loudLimit = loudAbove(tail.quietLevel);
    std::int64_t quietRun = 0;  // frames in a row below the quiet level so far
    plugin.resume();
    RenderResult result;
    auto more = [&]() {
        if (result.frames < job.totalFrames || splitter.behind(result.frames)) {
            return true;
        }
        return tail.enabled && quietRun < tail.quietFrames &&
               result.frames - job.totalFrames < tail.maxFrames;
    };
    while (more()) {
        std::int64_t limit = result.frames < job.totalFrames
                                 ? job.totalFrames - result.frames
                                 : job.totalFrames + tail.maxFrames - result.frames;
        std::int64_t length = std::min<std::int64_t>(job.blockSize, std::max<std::int64_t>(limit, 1));  // at least a frame for events left behind
        if (job.splitAtEvents) {
            length = std::min(length, splitter.nextFrameAfter(result.frames) - result.frames);
        }
        length = splitter.endOfList(result.frames, result.frames + length, job.maxEventsPerBlock) -
                 result.frames;
        auto frames = static_cast<VstInt32>(length);
        settings.timeInfo = clock.timeInfoAt(result.frames, result.frames == 0);
        splitter.take(result.frames, frames, events, job.maxEventsPerBlock);
        if (job.programChanges) {
            applyProgramChanges(plugin, events, &result);
        }
        if (!events.empty()) {
            plugin.dispatch(effProcessEvents, 0, 0, events.list());
        }
        inputs.silence();
        if (replacing) {
            plugin.processReplacing(inputs.data(), outputs.data(), frames);
        } else {
            outputs.silence();
            plugin.process(inputs.data(), outputs.data(), frames);
        }
        if (tail.enabled) {
            // Before the song's end only the length of the quiet run matters.
            auto songFrames = static_cast<VstInt32>(
                std::clamp<std::int64_t>(job.totalFrames - result.frames, 0, frames));
            // Outputs that hold the same samples are scanned once.
            const int distinct = distinctChannels(outputs.data(), channels, frames);
            quietRun = quietRunAfter(outputs.data(), distinct, songFrames, loudLimit, quietRun);
            // In the tail, the block ends where the quiet window is complete.
            VstInt32 used = frames;
            for (VstInt32 i = songFrames; i < frames; ++i) {
                bool quiet = true;
                for (int c = 0; c < distinct; ++c) {
                    quiet = quiet && magnitudeBits(outputs.data()[c] + i) <= loudLimit;
                }
                quietRun = quiet ? quietRun + 1 : 0;
                if (result.frames + i >= job.totalFrames && quietRun >= tail.quietFrames) {
                    used = i + 1;
                    break;
                }
            }
            frames = used;
        }
        sink(outputs.data(), channels, frames);
        result.frames += frames;
        if (progress && !progress(result.frames)) {
            result.stopped = true;
            break;
        }
    }
    plugin.suspend();
    settings.tempoAtPosition = nullptr;
    result.midiOutCount = plugin.log().midiOutCount - midiOutBefore;
    return result;
}

}  // namespace tbhost
