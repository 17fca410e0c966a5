// Plays a timed MIDI sequence through a plug-in faster than real time, the way
// a host bounces a song: resume, then for every block the events that fall in
// it (effProcessEvents, with their frame in the block) and the time info of the
// block's start, then processReplacing; suspend at the end.
//
// Blocks are cut short at the frame of the next event by default, so that
// every event starts a block and a plug-in that starts the events of a block
// at its first frame still plays each on its own frame; the block size stays
// the largest block, as the host announced it.
//
// Everything runs on the caller's thread, which acts as the host's audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "event_list_limit.h"
#include "plugin_instance.h"
#include "song_clock.h"
#include "timed_sequence.h"

namespace tbhost {

// Sends effOpen, then the sample rate and the block size, and answers them in
// the host callbacks from then on.
void prepareForRender(PluginInstance& plugin, float sampleRate, VstInt32 blockSize);

// Rendering past the song until the output has died away.
struct AutoTail {
    bool enabled = false;
    std::int64_t quietFrames = 0;  // frames in a row all channels stay below quietLevel
    float quietLevel = 0.0f;       // magnitude
    std::int64_t maxFrames = 0;    // rendered after totalFrames at most
};

struct RenderJob {
    std::int64_t totalFrames = 0;  // rendered at least
    AutoTail autoTail;             // then, when enabled, until quiet
    VstInt32 blockSize = 512;      // the largest block
    int channels = 2;  // output channels handed to the sink, at most numOutputs
    bool splitAtEvents = true;  // false: blocks of blockSize, events inside them
    // The most events handed to the plug-in with one block. A block whose
    // events would not fit ends at the first that does not; more than that on
    // one frame go to the frames that follow, a list per frame.
    std::size_t maxEventsPerBlock = tbevents::kMaxEventsPerList;
    // Program changes select the plug-in's program (effSetProgram) at their
    // frame instead of going to it as MIDI; those beyond its programs are
    // counted and dropped.
    bool programChanges = false;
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
    long programChangesApplied = 0;
    long programChangesIgnored = 0;  // beyond the plug-in's programs
};

// The plug-in must be prepared, with its program and parameters set.
RenderResult renderSong(PluginInstance& plugin, const std::vector<TimedMessage>& messages,
                        const SongClock& clock, const RenderJob& job, const BlockSink& sink,
                        const RenderProgress& progress = nullptr);

// The frame count of a render: up to and including the frame of the last
// message, then the tail.
std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t tailFrames);
// The same, also reaching songEnd (the End of Track frame) when it is later.
std::int64_t renderLength(const std::vector<TimedMessage>& messages, std::int64_t songEnd,
                          std::int64_t tailFrames);

}  // namespace tbhost
