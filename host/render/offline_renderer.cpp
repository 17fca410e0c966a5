#include "offline_renderer.h"

#include <algorithm>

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

}  // namespace

void prepareForRender(PluginInstance& plugin, float sampleRate, VstInt32 blockSize) {
    plugin.settings().sampleRate = sampleRate;
    plugin.settings().blockSize = blockSize;
    plugin.open();
    plugin.setSampleRate(sampleRate);
    plugin.setBlockSize(blockSize);
}

std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t tailFrames) {
    if (messages.empty()) {
        return tailFrames;
    }
    return messages.back().frame + 1 + tailFrames;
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

    plugin.resume();
    RenderResult result;
    while (result.frames < job.totalFrames) {
        auto frames = static_cast<VstInt32>(
            std::min<std::int64_t>(job.blockSize, job.totalFrames - result.frames));
        settings.timeInfo = clock.timeInfoAt(result.frames, result.frames == 0);
        splitter.take(result.frames, frames, events);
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
