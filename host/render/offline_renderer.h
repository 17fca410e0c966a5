// Plays a timed MIDI sequence through a plug-in faster than real time, the way
// a host bounces a song: resume, then for every block the events that fall in
// it (effProcessEvents, with their frame in the block) and the time info of the
// block's start, then processReplacing; suspend at the end.
//
// Everything runs on the caller's thread, which acts as the host's audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugin_instance.h"
#include "song_clock.h"
#include "timed_sequence.h"

namespace tbhost {

// Sends effOpen, then the sample rate and the block size, and answers them in
// the host callbacks from then on.
void prepareForRender(PluginInstance& plugin, float sampleRate, VstInt32 blockSize);

struct RenderJob {
    std::int64_t totalFrames = 0;
    VstInt32 blockSize = 512;
    int channels = 2;  // output channels handed to the sink, at most numOutputs
};

// Receives each rendered block: channels[c][i] for i < frames.
using BlockSink =
    std::function<void(const float* const* channels, int channelCount, VstInt32 frames)>;
// Told the frames done after each block; answering false stops the render.
using RenderProgress = std::function<bool(std::int64_t framesDone)>;

struct RenderResult {
    std::int64_t frames = 0;
    bool stopped = false;   // the progress callback asked to stop
    long midiOutCount = 0;  // MIDI events the plug-in sent to the host
};

// The plug-in must be prepared, with its program and parameters set.
RenderResult renderSong(PluginInstance& plugin, const std::vector<TimedMessage>& messages,
                        const SongClock& clock, const RenderJob& job, const BlockSink& sink,
                        const RenderProgress& progress = nullptr);

// The frame count of a render: up to and including the frame of the last
// message, then the tail.
std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t tailFrames);

}  // namespace tbhost
