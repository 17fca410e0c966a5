// GenericEffect's MIDI: the input queue filled by processEvents and delivered
// to one handler per message kind, and the handlers' defaults, which send each
// message back to the host at once.
#include "generic_effect.h"

#include <cstring>
#include <new>

namespace {

// The kind of a channel message sits in the high four bits of its status byte and the channel, 0
// to 15, in the low four. Dispatching masks the two apart and sending adds them together: 0x90 + 3
// gives 0x93, a note-on for channel 3.
enum MidiStatus : int {
    kNoteOff = 0x80,
    kNoteOn = 0x90,
    kPolyAftertouch = 0xA0,
    kControlChange = 0xB0,
    kProgramChange = 0xC0,
    kChannelAftertouch = 0xD0,
    kPitchBend = 0xE0,
};

// The free mark has to be written after the zeroing, since a deltaFrames of 0 would read as an
// event queued for frame 0.
void resetMidiRecord(VstMidiEvent& record) {
    std::memset(&record, 0, sizeof(record));
    record.type = kVstMidiType;
    record.byteSize = sizeof(VstMidiEvent);
    record.deltaFrames = kFreeMidiEvent;
    record.reserved1 = kMidiRecordMark;
}

}  // namespace

// A false answer can leave one of the two allocations made and held by its member.
bool GenericEffect::allocateMidiRecords() {
    midiEvents = new (std::nothrow) VstMidiEvent[kNumMidiEvents];
    midiOutList = new (std::nothrow) VstEvents;
    if (midiEvents == nullptr || midiOutList == nullptr) {
        return false;
    }
    for (int i = 0; i < kNumMidiEvents; ++i) {
        resetMidiRecord(midiEvents[i]);
    }
    std::memset(midiOutList, 0, sizeof(*midiOutList));
    midiOutList->numEvents = 1;
    // The list points to record 0 for good, so sending a message only rewrites that record and
    // needs no allocation on the audio thread.
    midiOutList->events[0] = reinterpret_cast<VstEvent*>(&midiEvents[kMidiOutRecord]);
    pendingMidiCount = 0;
    return true;
}

// MIDI input

VstInt32 GenericEffect::processEvents(VstEvents* events) {
    if (midiEvents == nullptr) {
        return 1;
    }
    // The record declares two entries; a host's list has numEvents of them
    // laid out from the first on, so they are reached through a pointer to it.
    VstEvent* const* const entries = eventEntries(events);
    for (VstInt32 e = 0; e < events->numEvents; ++e) {
        const VstEvent* event = entries[e];
        // The cast further down to VstMidiEvent holds only for this type, so other kinds of event
        // are passed over.
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        // The search starts after the output record and takes the first free one, which leaves
        // room for 249 waiting events.
        int record = 1;
        while (record < kNumMidiEvents && midiEvents[record].deltaFrames != kFreeMidiEvent) {
            ++record;
        }
        if (record == kNumMidiEvents) {
            continue;  // queue full: dropped, never grown
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        VstMidiEvent& slot = midiEvents[record];
        // This count must equal the number of input records that are not free: both scans below
        // stop once they have met that many, so a count too low would hide events.
        ++pendingMidiCount;
        slot.type = midi->type;
        slot.byteSize = midi->byteSize;
        slot.deltaFrames = midi->deltaFrames;
        slot.flags = midi->flags;
        slot.noteLength = midi->noteLength;
        slot.noteOffset = midi->noteOffset;
        std::memcpy(slot.midiData, midi->midiData, sizeof(slot.midiData));
        slot.detune = midi->detune;
        slot.noteOffVelocity = midi->noteOffVelocity;
        slot.reserved2 = midi->reserved2;
        slot.reserved1 = kMidiRecordMark;
        if (slot.deltaFrames == kFreeMidiEvent) {
            // A host's offset of -99 must not make the record look free.
            slot.deltaFrames = 0;
        }
    }
    return 1;
}

// With a block of 512 frames, an offset of 100 answers 100, while 600 and -5 both answer 0.
// Between blocks midiBlockFrames is 0, so every offset answers 0.
VstInt32 GenericEffect::midiEventFrame(const VstMidiEvent& event) const {
    const VstInt32 delta = event.deltaFrames;
    return delta >= 0 && delta < midiBlockFrames ? delta : 0;
}

// Searches for the smallest frame, as the records are not sorted by time. With events at 300 and
// 40 in a block of 512, asking from 0 answers 40, from 41 answers 300, and from 301 answers 512.
VstInt32 GenericEffect::nextMidiFrame(VstInt32 frame) const {
    VstInt32 next = midiBlockFrames;
    int waiting = pendingMidiCount;
    for (int record = 1; record < kNumMidiEvents && waiting > 0; ++record) {
        const VstMidiEvent& event = midiEvents[record];
        if (event.deltaFrames == kFreeMidiEvent) {
            continue;
        }
        --waiting;
        const VstInt32 at = midiEventFrame(event);
        if (at >= frame && at < next) {
            next = at;
        }
    }
    return next;
}

void GenericEffect::dispatchMidiQueue(int sampleIndex) {
    // Queued records are found from record 1 upward, in arrival order; those
    // due later in the block keep their records until their frame.
    int waiting = pendingMidiCount;
    // The local count covers the records still to be met, including those not yet due, while
    // pendingMidiCount falls only for events delivered.
    for (int record = 1; record < kNumMidiEvents && waiting > 0; ++record) {
        VstMidiEvent& event = midiEvents[record];
        if (event.deltaFrames == kFreeMidiEvent) {
            continue;
        }
        --waiting;
        // Events of earlier frames pass this test too, so one still queued from before sampleIndex
        // is delivered now.
        if (midiEventFrame(event) > sampleIndex) {
            continue;
        }
        --pendingMidiCount;
        const int status = static_cast<unsigned char>(event.midiData[0]);
        const int channel = status & 0x0F;
        const int data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
        const int data2 = static_cast<unsigned char>(event.midiData[2]) & 0x7F;
        // Handlers get the offset as queued, not the frame of delivery: 600 in a block of 512 is
        // delivered at frame 0 but still passed as 600.
        const int delta = event.deltaFrames;
        switch (status & 0xF0) {
            case kNoteOff:
                noteOff(channel, data1, data2, delta);
                break;
            case kNoteOn:
                // MIDI defines a note-on with velocity 0 as a note-off.
                if (data2 > 0) {
                    noteOn(channel, data1, data2, delta);
                } else {
                    noteOff(channel, data1, 0, delta);
                }
                break;
            case kPolyAftertouch:
                polyAftertouch(channel, data1, data2, delta);
                break;
            case kControlChange:
                controlChange(channel, data1, data2, delta);
                break;
            case kProgramChange:
                programChange(channel, data1, delta);
                break;
            case kChannelAftertouch:
                channelAftertouch(channel, data1, delta);
                break;
            case kPitchBend:
                pitchBend(channel, data1, data2, delta);
                break;
            default:
                break;  // system messages and stray data bytes reach no handler
        }
        // Freed after the handler returns, so a processEvents call made from within it cannot take
        // this record.
        event.deltaFrames = kFreeMidiEvent;
    }
}

// MIDI output

void GenericEffect::sendMidiToHost(int status, int data1, int data2, int deltaFrames) {
    // Every message reuses this one record and overwrites the last. The records must have been
    // allocated, as nothing here checks for null.
    VstMidiEvent& out = midiEvents[kMidiOutRecord];
    out.midiData[0] = static_cast<char>(status);
    out.midiData[1] = static_cast<char>(data1);
    out.midiData[2] = static_cast<char>(data2);
    out.deltaFrames = deltaFrames;
    sendVstEventsToHost(midiOutList);
}

// The channel must stay within 0 to 15: 16 would turn 0x90 into 0xA0, a different message.
void GenericEffect::noteOn(int channel, int note, int velocity, int deltaFrames) {
    sendMidiToHost(kNoteOn + channel, note, velocity, deltaFrames);
}

void GenericEffect::noteOff(int channel, int note, int velocity, int deltaFrames) {
    sendMidiToHost(kNoteOff + channel, note, velocity, deltaFrames);
}

void GenericEffect::polyAftertouch(int channel, int note, int pressure, int deltaFrames) {
    sendMidiToHost(kPolyAftertouch + channel, note, pressure, deltaFrames);
}

void GenericEffect::controlChange(int channel, int controller, int value, int deltaFrames) {
    sendMidiToHost(kControlChange + channel, controller, value, deltaFrames);
}

// A program change has one data byte; the 0 clears what an earlier message left in the shared
// record.
void GenericEffect::programChange(int channel, int program, int deltaFrames) {
    sendMidiToHost(kProgramChange + channel, program, 0, deltaFrames);
}

void GenericEffect::channelAftertouch(int channel, int pressure, int deltaFrames) {
    sendMidiToHost(kChannelAftertouch + channel, pressure, 0, deltaFrames);
}

// The two halves carry seven bits each, the value being msb * 128 + lsb: 64 and 0 make 8192, the
// centre.
void GenericEffect::pitchBend(int channel, int lsb, int msb, int deltaFrames) {
    sendMidiToHost(kPitchBend + channel, lsb, msb, deltaFrames);
}
