/*
 * Runs a VST 2 effect behind LV2 ports. Creation maps the URIs, reads the block length and opens
 * the effect; each run then sends changed control ports as parameters, queues the incoming MIDI
 * and renders the cycle in blocks, handing over a block's events just before its audio. While the
 * effect works it calls back into answer, which passes its MIDI output to echoes, so echoes is
 * opened before the first block and closed after the last. appliedValues links the ports with
 * saved state: it decides which port values count as new.
 */
#include "lv2_instrument.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "event_list_limit.h"

namespace tblv2 {

namespace {

// A longer announced block is used in pieces of this length: the output
// storage for unconnected ports stays small.
constexpr std::uint32_t kLongestBlock = 65536;
constexpr LV2_State_Flags kStateFlags =
    static_cast<LV2_State_Flags>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);

// The saved parameter values as an atom:Vector body.
struct ParameterVector {
    // Body and values are stored as one piece of 8 + 12 * 4 = 56 bytes, the size restore checks
    // for.
    LV2_Atom_Vector_Body body;
    float values[kParameterCount];
};

// Comparing bits makes a NaN equal to itself, so a port holding one is sent once and not again on
// every cycle.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The feature list ends with a null pointer. A missing feature and one without data both give
// null.
const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0) {
            return features[i]->data;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Lv2Instrument> Lv2Instrument::create(double sampleRate,
                                                     const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(
        const_cast<void*>(findFeature(features, LV2_URID__map)));
    if (map == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Lv2Instrument> instrument(new Lv2Instrument(map, sampleRate));
    if (!instrument->start(features)) {
        return nullptr;
    }
    return instrument;
}

// URIs are mapped once here, so that later code, run above all, compares integers and never calls
// the host's map.
Lv2Instrument::Lv2Instrument(LV2_URID_Map* urimap, double sampleRate)
    : map(urimap), rate(sampleRate), echoes(urimap) {
    urids.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    urids.atomInt = map->map(map->handle, LV2_ATOM__Int);
    urids.atomLong = map->map(map->handle, LV2_ATOM__Long);
    urids.atomFloat = map->map(map->handle, LV2_ATOM__Float);
    urids.atomVector = map->map(map->handle, LV2_ATOM__Vector);
    urids.maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    urids.nominalBlockLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    urids.stateProgram = map->map(map->handle, kStateProgramUri);
    urids.stateParameters = map->map(map->handle, kStateParametersUri);
}

bool Lv2Instrument::start(const LV2_Feature* const* features) {
    // Comes before create, because the effect may already ask for the block size from inside its
    // entry point, and answer replies with maxBlock.
    readBlockLength(features);
    if (!effect.create(this)) {
        return false;
    }
    AEffect* aeffect = effect.effect();
    if (aeffect->numParams != static_cast<VstInt32>(kParameterCount) ||
        aeffect->processReplacing == nullptr) {
        return false;  // not the instrument the bundle's ports describe
    }
    effect.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    effect.dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(maxBlock));
    // Starting from the effect's own values means the first cycle sends just the ports that differ
    // from them.
    for (std::uint32_t i = 0; i < kParameterCount; ++i) {
        appliedValues[i] = effect.getParameter(static_cast<VstInt32>(i));
    }
    // Two halves of maxBlock samples, left then right, standing in for unconnected outputs.
    scratch.assign(static_cast<std::size_t>(maxBlock) * 2, 0.0f);
    return true;
}

void Lv2Instrument::readBlockLength(const LV2_Feature* const* features) {
    const auto* options =
        static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
    std::int64_t maximum = 0;
    std::int64_t nominal = 0;
    // The option list ends with an entry whose key is 0. Values of other types or sizes are
    // skipped, not converted.
    for (; options != nullptr && options->key != 0; ++options) {
        std::int64_t value = 0;
        if (options->type == urids.atomInt && options->size == sizeof(std::int32_t)) {
            value = *static_cast<const std::int32_t*>(options->value);
        } else if (options->type == urids.atomLong && options->size == sizeof(std::int64_t)) {
            value = *static_cast<const std::int64_t*>(options->value);
        } else {
            continue;
        }
        if (options->key == urids.maxBlockLength) {
            maximum = value;
        } else if (options->key == urids.nominalBlockLength) {
            nominal = value;
        }
    }
    // The maximum wins over the nominal length, whatever their order in the list. An announced
    // 100000 becomes 65536; with neither given, maxBlock keeps its initial value.
    const std::int64_t announced = maximum > 0 ? maximum : nominal;
    if (announced > 0) {
        maxBlock = static_cast<std::uint32_t>(std::min<std::int64_t>(announced, kLongestBlock));
    }
}

void Lv2Instrument::connectPort(std::uint32_t port, void* data) {
    if (port < kParameterCount) {
        controls[port].store(static_cast<const float*>(data), std::memory_order_relaxed);
    } else if (port == kMidiInPort) {
        midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == kMidiOutPort) {
        midiOut = static_cast<LV2_Atom_Sequence*>(data);
    } else if (port == kLeftOutPort || port == kRightOutPort) {
        audioOut[port - kLeftOutPort] = static_cast<float*>(data);
    }
}

void Lv2Instrument::activate() { effect.dispatch(effMainsChanged, 0, 1); }

void Lv2Instrument::deactivate() { effect.dispatch(effMainsChanged, 0, 0); }

float Lv2Instrument::portValue(std::uint32_t index) const {
    const float* port = controls[index].load(std::memory_order_relaxed);
    if (port == nullptr) {
        // An unconnected port has no value of its own, so the effect's current one stands in, for
        // save and restore as well.
        return effect.getParameter(static_cast<VstInt32>(index));
    }
    // The host's own float, which its threads may write while save reads it.
    float value;
    __atomic_load(port, &value, __ATOMIC_RELAXED);
    return value;
}

void Lv2Instrument::applyControlChanges() {
    for (std::uint32_t i = 0; i < kParameterCount; ++i) {
        if (controls[i].load(std::memory_order_relaxed) == nullptr) {
            continue;
        }
        const float value = portValue(i);
        // An unchanged port is not sent again; otherwise it would overwrite, on the next cycle,
        // values that restore gave the effect.
        if (!sameBits(value, appliedValues[i])) {
            appliedValues[i] = value;
            effect.setParameter(static_cast<VstInt32>(i), value);
        }
    }
}

void Lv2Instrument::run(std::uint32_t frames) {
    applyControlChanges();
    echoes.begin(midiOut, frames);

    // The events in order; one stamped past the cycle's end (or before its
    // start) counts as at its last (first) frame. Event headers are copied
    // out: some hosts' sequences are only 4-byte aligned.
    pending.beginCycle();
    if (midiIn != nullptr) {
        const auto* body = reinterpret_cast<const std::uint8_t*>(&midiIn->body);
        const std::uint8_t* cursor = body + sizeof(LV2_Atom_Sequence_Body);
        // The atom's size counts the sequence body as well, so the end is measured from body and
        // not from the first event.
        const std::uint8_t* sequenceEnd = body + midiIn->atom.size;
        const std::int64_t lastFrame = frames > 0 ? static_cast<std::int64_t>(frames) - 1 : 0;
        // The signed difference matters: padding can carry cursor past sequenceEnd, and a negative
        // remainder then ends the loop.
        while (sequenceEnd - cursor >= static_cast<std::ptrdiff_t>(sizeof(LV2_Atom_Event))) {
            LV2_Atom_Event event;
            std::memcpy(&event, cursor, sizeof(event));
            const std::uint8_t* data = cursor + sizeof(event);
            if (static_cast<std::size_t>(sequenceEnd - data) < event.body.size) {
                break;  // an event running past the sequence: the rest is not read
            }
            if (event.body.type == urids.midiEvent) {
                // The result is ignored on purpose of the flow: messages longer than 3 bytes, and
                // those that find the queue full, are dropped and the loop goes on.
                pending.add(std::clamp<std::int64_t>(event.time.frames, 0, lastFrame), data,
                            event.body.size);
            }
            // Events are padded to 8 bytes: a 3-byte message takes 16 + 8 = 24 bytes in the
            // sequence.
            cursor = data + lv2_atom_pad_size(event.body.size);
        }
    }

    // Blocks of at most maxBlock frames, each cut short where its events
    // would not fit one list; what does not fit this cycle waits for the next.
    std::uint32_t done = 0;
    // The test comes last, so a run of zero frames still makes one pass through the effect.
    do {
        // With maxBlock 4096 and few events, 10000 frames end at 4096, 8192 and 10000.
        const std::int64_t wanted = done + std::min(frames - done, maxBlock);
        const auto end = static_cast<std::uint32_t>(tbevents::endOfEventList(
            done, wanted, pending.pending(), tbevents::kMaxEventsPerList,
            [this](std::size_t i) { return pending.at(i).frame; }));
        events.clear();
        while (pending.pending() > 0 && pending.at(0).frame < end &&
               events.size() < static_cast<int>(tbevents::kMaxEventsPerList)) {
            const CycleMidi::Message& message = pending.at(0);
            // Frames become relative to the block: 5000 in a block starting at 4096 gives 904. A
            // message left over from an earlier full list lies before done and is held at 0.
            const std::int64_t delta = std::max<std::int64_t>(message.frame - done, 0);
            events.add(message.bytes, message.size, static_cast<VstInt32>(delta));
            pending.pop();
        }
        // Set before the effect is called, since MIDI it sends back during either call below is
        // placed by this offset.
        blockOffset = done;
        if (!events.empty()) {
            effect.dispatch(effProcessEvents, 0, 0, events.list());
        }
        renderBlock(done, end - done);
        done = end;
    } while (done < frames);

    echoes.end();
}

void Lv2Instrument::renderBlock(std::uint32_t offset, std::uint32_t frames) {
    // Connected ports advance by offset through the cycle. The scratch halves are reused from
    // their start for each block, which fits because no block exceeds maxBlock.
    float* outputs[2] = {
        audioOut[0] != nullptr ? audioOut[0] + offset : scratch.data(),
        audioOut[1] != nullptr ? audioOut[1] + offset : scratch.data() + maxBlock,
    };
    AEffect* aeffect = effect.effect();
    aeffect->processReplacing(aeffect, nullptr, outputs, static_cast<VstInt32>(frames));
}

// Can be called while create is still running, so the replies rest on rate and maxBlock, both set
// by then, and not on the effect.
VstIntPtr Lv2Instrument::answer(VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case audioMasterWantMidi:
            return 1;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(rate);
        case audioMasterGetBlockSize:
            return static_cast<VstIntPtr>(maxBlock);
        case audioMasterProcessEvents:
            echoes.write(static_cast<const VstEvents*>(ptr), blockOffset);
            return 1;
        default:
            return 0;
    }
}

LV2_State_Status Lv2Instrument::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const auto program = static_cast<std::int32_t>(effect.dispatch(effGetProgram));
    ParameterVector vector{};
    vector.body.child_size = sizeof(float);
    vector.body.child_type = urids.atomFloat;
    for (std::uint32_t i = 0; i < kParameterCount; ++i) {
        // Reads the ports rather than the effect, so a value the host has written but no cycle has
        // applied yet is saved too.
        vector.values[i] = portValue(i);
    }
    LV2_State_Status status = store(handle, urids.stateProgram, &program, sizeof(program),
                                    urids.atomInt, kStateFlags);
    // A failed first store ends the save, and its status goes back to the host.
    if (status == LV2_STATE_SUCCESS) {
        status = store(handle, urids.stateParameters, &vector, sizeof(vector), urids.atomVector,
                       kStateFlags);
    }
    return status;
}

LV2_State_Status Lv2Instrument::restore(LV2_State_Retrieve_Function retrieve,
                                        LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    // The program first: choosing it sends its stored values, which the saved
    // values then replace.
    const void* program = retrieve(handle, urids.stateProgram, &size, &type, &flags);
    // Type and size are checked before the copy; a missing or different entry is passed over and
    // the current program stays.
    if (program != nullptr && type == urids.atomInt && size == sizeof(std::int32_t)) {
        std::int32_t index = 0;
        std::memcpy(&index, program, sizeof(index));
        effect.dispatch(effSetProgram, 0, index);
    }
    const void* values = retrieve(handle, urids.stateParameters, &size, &type, &flags);
    // The size must match exactly, so a vector saved with another number of parameters is ignored
    // as a whole.
    if (values != nullptr && type == urids.atomVector && size == sizeof(ParameterVector)) {
        ParameterVector vector;
        std::memcpy(&vector, values, sizeof(vector));
        if (vector.body.child_type == urids.atomFloat && vector.body.child_size == sizeof(float)) {
            for (std::uint32_t i = 0; i < kParameterCount; ++i) {
                effect.setParameter(static_cast<VstInt32>(i), vector.values[i]);
            }
        }
    }
    // What the ports hold now counts as applied, so that the next cycle keeps
    // the restored values; a port the host writes afterwards (as hosts that
    // restore the ports' values too do) differs from it and is applied.
    for (std::uint32_t i = 0; i < kParameterCount; ++i) {
        // With a port at 0.5 and a restored value of 0.8, 0.5 is noted here: the effect keeps 0.8
        // until the port moves away from 0.5.
        appliedValues[i] = portValue(i);
    }
    return LV2_STATE_SUCCESS;
}

}  // namespace tblv2
