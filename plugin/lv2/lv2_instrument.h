// The instrument as an LV2 plug-in: the instrument's own AEffect behind LV2
// ports. Each run hands the cycle's MIDI to one effProcessEvents, every
// control port whose value changed to one setParameter, and renders with
// processReplacing, in blocks no longer than the host announced.
//
// Threads: as LV2 asks. instantiate, activate, deactivate, restore and the
// destructor run on the host's instantiation thread; connectPort and run on
// the audio thread; save may run while run does (it only reads the ports'
// addresses and values, and the effect's program, with relaxed loads).
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cycle_midi.h"
#include "hosted_effect.h"
#include "lv2_bundle_layout.h"
#include "midi_echo_writer.h"
#include "midi_event_block.h"

namespace tblv2 {

class Lv2Instrument : public EffectHost {
public:
    // [main-thread] Null when a required feature (urid:map) is missing or the
    // instrument cannot be made.
    static std::unique_ptr<Lv2Instrument> create(double sampleRate,
                                                 const LV2_Feature* const* features);
    ~Lv2Instrument() override = default;

    // [audio-thread] A port the host may connect at any time, also after
    // activate; an unconnected port reads as no input and writes nowhere.
    void connectPort(std::uint32_t port, void* data);
    // [main-thread] Switches the instrument on (resume) and off (suspend).
    void activate();
    void deactivate();
    // [audio-thread] One cycle of frames; allocates nothing.
    void run(std::uint32_t frames);

    // [any-thread] Stores the current program and the twelve values as the control ports
    // hold them now (a host may save right after writing them, before the
    // next cycle has applied them); an unconnected port's value is the
    // instrument's own.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    // [main-thread] Chooses the stored program, then sets the stored values;
    // a key of the wrong type or size is left out. What the ports hold at
    // this moment counts as applied: only a port written after the restore
    // changes the restored sound.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt) override;

private:
    struct Urids {
        LV2_URID midiEvent;
        LV2_URID atomInt;
        LV2_URID atomLong;
        LV2_URID atomFloat;
        LV2_URID atomVector;
        LV2_URID maxBlockLength;
        LV2_URID nominalBlockLength;
        LV2_URID stateProgram;
        LV2_URID stateParameters;
    };

    Lv2Instrument(LV2_URID_Map* map, double sampleRate);
    bool start(const LV2_Feature* const* features);
    void readBlockLength(const LV2_Feature* const* features);
    void applyControlChanges();
    // The value the control port of parameter index holds now, or the
    // instrument's own value when the port is not connected.
    float portValue(std::uint32_t index) const;
    void renderBlock(std::uint32_t offset, std::uint32_t frames);

    LV2_URID_Map* map;
    Urids urids{};
    double rate;
    std::uint32_t maxBlock = kDefaultMaxBlock;

    // Written by connectPort, read by save on another thread too.
    std::atomic<const float*> controls[kParameterCount] = {};
    float appliedValues[kParameterCount] = {};
    const LV2_Atom_Sequence* midiIn = nullptr;
    LV2_Atom_Sequence* midiOut = nullptr;
    float* audioOut[2] = {};
    // Where an unconnected output renders: two blocks of maxBlock frames.
    std::vector<float> scratch;

    CycleMidi pending;
    MidiEventBlock events;
    MidiEchoWriter echoes;
    std::uint32_t blockOffset = 0;  // of the block being rendered, in the cycle
    // Last, so that it closes first: the effect may call back while it closes.
    HostedEffect effect;
};

}  // namespace tblv2
