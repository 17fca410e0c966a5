// The MIDI the instrument sends back during a cycle, written into the host's
// output atom sequence as midi:MidiEvent atoms at their frames in the cycle.
//
// Threads: the audio thread, inside run; allocates nothing.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>

#include "vst_abi.h"

namespace tblv2 {

class MidiEchoWriter {
public:
    // [main-thread] Maps the URIs the sequence needs.
    explicit MidiEchoWriter(LV2_URID_Map* map);

    // [audio-thread] Starts the cycle's sequence in the host's buffer (its
    // size is the capacity); nothing is written when there is no buffer or it
    // cannot hold an empty sequence.
    void begin(LV2_Atom_Sequence* buffer, std::uint32_t cycleFrames);
    // [audio-thread] The events sent while the block at blockOffset renders.
    // Their frames keep inside the cycle and in order; events that do not fit
    // whole are left out.
    void write(const VstEvents* events, std::uint32_t blockOffset);
    // [audio-thread] Closes the sequence.
    void end();

private:
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame frame{};
    LV2_URID midiEvent;
    bool open = false;
    std::int64_t lastFrame = 0;   // of the cycle
    std::int64_t lastWritten = 0;
};

}  // namespace tblv2
