#include "voice_runs.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "tone_engine.h"

namespace {

// The largest int, so that a plain std::min over event samples ignores lanes with nothing pending.
constexpr int kNever = INT_MAX;
constexpr int kPhases = kSamplesPerStep;

// The first list refresh after sample t.
int refreshAfter(int t, int firstRefresh) {
    // The result lies strictly after t once refreshes have begun, because a refresh at sample t
    // comes before the step taken at t. With firstRefresh 2 and a refresh every 6 samples, t = 1
    // gives 2, t = 2 and t = 7 both give 8, and t = 8 gives 14.
    if (t < firstRefresh) return firstRefresh;
    return firstRefresh + kRendersPerRefresh * ((t - firstRefresh) / kRendersPerRefresh + 1);
}

}  // namespace

int VoiceRunRenderer::render(ToneVoice* voices, int32_t* list, int count, int firstRefresh,
                             int length, float* out) {
    if (count == 0) {
        std::fill(out, out + length, 0.0f);
        return 0;
    }
    // Where every voice's frequency stays for the run (its steps move only
    // its gain), a voice's present swing decides whether it takes a lane, after
    // the level bound its first sample would take (its steps leave u and w
    // alone, so the bound may come first); else the swing it could reach.
    bool frequenciesStay = true;
    for (int k = 0; k < count; ++k) {
        const ToneVoice& voice = voices[list[k]];
        const int countdown = voice.getStepCountdown();
        frequenciesStay = frequenciesStay && voice.stepsKeepFrequency() && countdown >= 0 &&
                          countdown < kPhases;
    }
    chunkLength = count <= kLongChunkVoices ? kLongChunk : kRunChunk;
    soloCount = 0;
    int laneCount = 0;
    for (int k = 0; k < count; ++k) {
        ToneVoice& voice = voices[list[k]];
        if (frequenciesStay) voice.boundIfMoved();
        alone[k] = frequenciesStay ? !voice.swingStaysNarrowAtItsFrequency()
                                   : !voice.swingStaysNarrow();
        if (!alone[k]) {
            ++laneCount;
            continue;
        }
        Solo& solo = solos[soloCount++];
        solo = Solo{&voice, k, kNever, false};
        // A voice that ended before the run leaves at the first refresh.
        if (!voice.isActive() && firstRefresh < length) solo.stop = firstRefresh;
    }
    // A voice or two fill the lanes of the narrower kernel, whose chain is shorter.
    kernel = laneCount <= narrowKernel->lanes ? narrowKernel : chosenKernel;
    steppingAhead = true;
    for (int k = 0; k < count; ++k) {
        if (alone[k]) continue;
        const ToneVoice& voice = voices[list[k]];
        const int countdown = voice.getStepCountdown();
        steppingAhead = steppingAhead && voice.stepsKeepFrequency() && countdown >= 0 &&
                        countdown < kPhases;
    }
    kernelSteps = steppingAhead && kernel->stepEnvelopes != nullptr;
    formGroups(voices, list, count, firstRefresh, length);
    rowsToClear = 0;
    for (int chunkStart = 0; chunkStart < length; chunkStart += chunkLength) {
        const int chunkEnd = std::min(length, chunkStart + chunkLength);
        if (stepsInLoop) {
            renderSteppingChunk(chunkStart, chunkEnd, firstRefresh, length);
        } else if (kernelSteps) {
            kernelStepAhead(chunkStart, chunkStart, chunkEnd, firstRefresh, length);
        } else if (steppingAhead) {
            for (int g = 0; g < groupCount; ++g) {
                if (!groups[g].stands) stepAhead(groups[g], chunkStart, chunkEnd, firstRefresh, length);
            }
        }
        // Batches of even size: a small last batch would leave the processor waiting.
        const int batches = stepsInLoop ? 0 : (groupCount + kernel->batch - 1) / kernel->batch;
        const int batchSize = batches == 0 ? groupCount : (groupCount + batches - 1) / batches;
        for (int first = 0; batches > 0 && first < groupCount; first += batchSize) {
            renderBatch(first, std::min(batchSize, groupCount - first), chunkStart, chunkEnd,
                        firstRefresh, length);
        }
                if (soloCount > 0) renderSolos(chunkStart, chunkEnd, firstRefresh, length);
        kernel->sumRows(columns.data(), chunkLength, count, chunkEnd - chunkStart, out + chunkStart);
        // Rows of voices that left in this chunk read 0 in every later chunk.
        for (int r = 0; r < rowsToClear; ++r) {
            float* const outputs = row(clearRows[r]);
            std::fill(outputs, outputs + chunkLength, 0.0f);
        }
        rowsToClear = 0;
    }

    // Write back the voices that stay, and drop those that left.
    int kept = 0;
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        for (int l = 0; l < kernel->lanes; ++l) {
            Lane& lane = group.lane[l];
            if (lane.voice == nullptr || lane.done) continue;
            storeLane(group, l);
            if (kernelSteps) storeEnvelope(group, l);
            lane.voice->advanceStepCountdown(length);
        }
    }
    for (int k = 0; k < count; ++k) {
        if (!left[k]) list[kept++] = list[k];
    }
    return kept;
}

void VoiceRunRenderer::renderSolos(int chunkStart, int chunkEnd, int firstRefresh, int length) {
    for (int i = 0; i < soloCount; ++i) {
        Solo& solo = solos[i];
        if (solo.done) continue;
        float* const outputs = row(solo.position);
        for (int t = chunkStart; t < chunkEnd; ++t) {
            if (t == solo.stop) {
                // Leaves the list here: its row reads 0 from here on.
                solo.done = true;
                left[solo.position] = true;
                std::fill(outputs + (t - chunkStart), outputs + chunkLength, 0.0f);
                clearRows[rowsToClear++] = solo.position;
                break;
            }
            const bool wasActive = solo.voice->isActive();
            outputs[t - chunkStart] = solo.voice->render();
            if (wasActive && !solo.voice->isActive() && solo.stop == kNever) {
                const int leave = refreshAfter(t, firstRefresh);
                if (leave < length) solo.stop = leave;
            }
        }
    }
}

void VoiceRunRenderer::renderSteppingChunk(int chunkStart, int chunkEnd, int firstRefresh,
                                           int length) {
    // The groups' steps go with their oscillators, until a step would end a
    // release: from there the chunk is stepped ahead, which finds where the
    // voice leaves, and rendered as any other.
    OscillatorLanes* batch[kMaxBatch];
    EnvelopeLanes* envelopeBatch[kMaxBatch];
    int nextSteps[kMaxBatch];
    for (int g = 0; g < groupCount; ++g) {
        batch[g] = &groups[g].lanes;
        envelopeBatch[g] = &envelopesOf(groups[g]);
    }
    bool inLoop = true;
    int t = chunkStart;
    for (;;) {
        int until = chunkEnd;
        for (int g = 0; g < groupCount; ++g) until = std::min(until, groups[g].nextEvent);
        if (until > t) {
            if (inLoop) {
                for (int g = 0; g < groupCount; ++g) nextSteps[g] = groups[g].nextStep - chunkStart;
                const int reached =
                    chunkStart + kernel->oscillateStepping(batch, envelopeBatch, nextSteps, groupCount,
                                                           kWideShapeTableValues.data(),
                                                           t - chunkStart, until - chunkStart);
                for (int g = 0; g < groupCount; ++g) groups[g].nextStep = chunkStart + nextSteps[g];
                if (reached < until) {
                    inLoop = false;
                    kernelStepAhead(reached, chunkStart, chunkEnd, firstRefresh, length);
                    t = reached;
                    continue;
                }
            } else {
                kernel->oscillate(batch, groupCount, t - chunkStart, until - chunkStart);
            }
            t = until;
        }
        if (t >= chunkEnd) break;
        for (int g = 0; g < groupCount; ++g) {
            if (groups[g].nextEvent == t) handleEvents(groups[g], t, chunkStart, firstRefresh, length);
        }
    }
}

void VoiceRunRenderer::renderBatch(int first, int count, int chunkStart, int chunkEnd,
                                   int firstRefresh, int length) {
    // The batch's groups go through the kernel together between the samples
    // at which any of them needs a step or a stop.
    OscillatorLanes* batch[kMaxBatch];
    for (int b = 0; b < count; ++b) batch[b] = &groups[first + b].lanes;
    int t = chunkStart;
    for (;;) {
        int until = chunkEnd;
        for (int b = 0; b < count; ++b) until = std::min(until, groups[first + b].nextEvent);
        // An event at t is handled before sample t is rendered. One that falls exactly on chunkEnd
        // is left for the next chunk, where until equals t at first, so the event is handled
        // before any kernel call.
        if (until > t) {
            kernel->oscillate(batch, count, t - chunkStart, until - chunkStart);
            t = until;
        }
        if (t >= chunkEnd) break;
        for (int b = 0; b < count; ++b) {
            Group& group = groups[first + b];
            // Handling must move the group's nextEvent past t, or this loop would not advance. It
            // does: a lane that stops becomes done, and a new step or stop is set later than t.
            if (group.nextEvent == t) handleEvents(group, t, chunkStart, firstRefresh, length);
        }
    }
}

void VoiceRunRenderer::formGroups(ToneVoice* voices, const int32_t* list, int count,
                                  int firstRefresh, int length) {
    // Voices whose steps fall on the same samples share a group, so that a
    // group's kernel calls break only where all its lanes step.
    const int width = kernel->lanes;
    groupCount = 0;
    for (int phase = 0; phase <= kPhases; ++phase) {
        int filled = width;
        for (int k = 0; k < count; ++k) {
            if (alone[k]) continue;
            ToneVoice& voice = voices[list[k]];
            const int countdown = voice.getStepCountdown();
            const int voicePhase = (countdown >= 0 && countdown < kPhases) ? countdown : kPhases;
            if (voicePhase != phase) continue;
            if (filled == width) {
                Group& group = groups[groupCount++];
                for (int l = 0; l < width; ++l) {
                    group.lane[l] = Lane{nullptr, -1, kNever, kNever, true};
                    group.lanes.u[l] = group.lanes.w[l] = 0.0;
                    group.lanes.coefficient[l] = group.lanes.gain[l] = 0.0;
                    group.lanes.column[l] = fillerRow();
                }
                group.nextStep = phase;
                EnvelopeLanes& e = envelopesOf(group);
                for (int l = 0; l < kMaxLanes; ++l) {
                    e.stage[l] = -1;  // a filler never steps, and its moves are 0
                    e.position[l] = e.value[l] = e.sustainLevel[l] = 0.0f;
                    e.attackMove[l] = e.decayMove[l] = e.releaseMove[l] = 0.0;
                    e.sustain[l] = e.releaseStart[l] = e.velocity[l] = 0.0;
                    e.released[l] = e.ended[l] = 0;
                }
                filled = 0;
            }
            startLane(groups[groupCount - 1], filled++, &voice, k, firstRefresh, length);
        }
    }
    for (int k = 0; k < count; ++k) left[k] = false;
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        group.stands = true;
        for (int l = 0; l < width; ++l) {
            if (group.lane[l].voice != nullptr && group.lane[l].nextStep != kNever) group.stands = false;
        }
        group.leader = -1;
    }
    if (kernelSteps) findLeaders();
    // A few groups that all step, each its own steps, take them in the
    // oscillators' loop. (Groups that share steps take them once, ahead.)
    stepsInLoop = kernelSteps && kernel->oscillateStepping != nullptr && groupCount > 0 &&
                  groupCount <= kernel->steppingBatch;
    for (int g = 0; g < groupCount && stepsInLoop; ++g) {
        stepsInLoop = !groups[g].stands && groups[g].leader < 0;
    }
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        const bool scheduled = steppingAhead && !group.stands;
        group.lanes.gains = scheduled ? scheduleOf(stepperOf(group)) : group.lanes.gain;
        group.lanes.gainStride = scheduled ? kMaxLanes : 0;
        updateNextEvent(group);
    }
}

void VoiceRunRenderer::findLeaders() {
    // Groups are formed phase by phase in list order, so equal groups lie
    // close together: each is compared with the last few groups of its phase
    // that step their own, which keeps the search short for any voice count.
    constexpr int kCandidates = 4;
    int candidates[kCandidates];
    int found = 0;
    int phase = -1;
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        if (group.stands) continue;
        if (group.nextStep != phase) {
            phase = group.nextStep;
            found = 0;
        }
        for (int c = 0; c < found && group.leader < 0; ++c) {
            if (followsEnvelopes(group, groups[candidates[c]])) group.leader = candidates[c];
        }
        // Only groups without a leader become candidates, so a leader never follows another group
        // and stepperOf needs a single hop. A leader also has a lower index than its followers,
        // which kernelStepAhead relies on.
        if (group.leader >= 0) continue;
        if (found == kCandidates) {
            // Drops the oldest of the four candidates to make room for this group.
            std::copy(candidates + 1, candidates + kCandidates, candidates);
            --found;
        }
        candidates[found++] = g;
    }
}

bool VoiceRunRenderer::followsEnvelopes(const Group& group, const Group& leader) const {
    // Every field a step reads or writes, bit for bit; a filler lane follows
    // anything (its outputs go nowhere).
    const EnvelopeLanes& a = envelopesOf(group);
    const EnvelopeLanes& b = envelopesOf(leader);
    // Compares bytes, not values: 0.0 and -0.0 count as different, which keeps the shared steps
    // exact to the bit.
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int l = 0; l < kernel->lanes; ++l) {
        const Lane& lane = group.lane[l];
        if (lane.voice == nullptr) continue;
        const Lane& other = leader.lane[l];
        // A real lane cannot follow a filler. At this point stop is set only for voices that had
        // already ended before the run; loadEnvelope clears ended for every lane, so stop is what
        // tells such voices apart.
        if (other.voice == nullptr || other.stop != lane.stop) return false;
        if (!same(a.position[l], b.position[l]) || !same(a.value[l], b.value[l]) ||
            a.stage[l] != b.stage[l] || a.released[l] != b.released[l] ||
            a.ended[l] != b.ended[l] || !same(a.velocity[l], b.velocity[l]) ||
            !same(a.releaseStart[l], b.releaseStart[l]) || !same(a.sustain[l], b.sustain[l]) ||
            !same(a.sustainLevel[l], b.sustainLevel[l]) ||
            !same(a.attackMove[l], b.attackMove[l]) || !same(a.decayMove[l], b.decayMove[l]) ||
            !same(a.releaseMove[l], b.releaseMove[l])) {
            return false;
        }
    }
    return true;
}

void VoiceRunRenderer::startLane(Group& group, int l, ToneVoice* voice, int position,
                                 int firstRefresh, int length) {
    Lane& lane = group.lane[l];
    lane = Lane{voice, position, kNever, kNever, false};
    const int countdown = voice->getStepCountdown();
    if (steppingAhead) {
        // Its steps leave u and w alone, so the bound may come first.
        voice->boundIfMoved();
        lane.nextStep = voice->stepChangesNothing() ? kNever : countdown;
    } else if (countdown == 0) {
        lane.nextStep = 0;  // its first sample steps, and bounds after the step
    } else {
        // No step falls on sample 0 here, so the bound has to be applied before the first sample;
        // loadLane below then picks up the bounded state.
        voice->boundIfMoved();
        lane.nextStep = voice->stepChangesNothing() ? kNever : countdown;
    }
    // A voice that ended before the run leaves at the first refresh.
    if (!voice->isActive() && firstRefresh < length) lane.stop = firstRefresh;
    group.lanes.column[l] = row(position);
    loadLane(group, l);
    if (kernelSteps) loadEnvelope(group, l);
}

void VoiceRunRenderer::loadEnvelope(Group& group, int l) {
    const ToneVoice& voice = *group.lane[l].voice;
    const EnvelopeState& state = voice.getAmplitudeState();
    EnvelopeLanes& e = envelopesOf(group);
    // The rates become the distance moved per step, with decay and release negated so that every
    // stage is an addition.
    e.attackMove[l] = kStepMoveSamples * state.attackRate;
    e.decayMove[l] = -(kStepMoveSamples * state.decayRate);
    e.releaseMove[l] = -(kStepMoveSamples * state.releaseRate);
    e.sustainLevel[l] = voice.getAmplitudeSettings().sustain;
    e.sustain[l] = e.sustainLevel[l];
    e.releaseStart[l] = state.releaseStart;
    e.velocity[l] = voice.getVelocity();
    e.position[l] = state.position;
    e.value[l] = state.value;
    e.stage[l] = state.stage;
    e.released[l] = voice.isReleased() ? -1 : 0;
    e.ended[l] = 0;
}

void VoiceRunRenderer::storeEnvelope(Group& group, int l) {
    // Read from the stepper because the kernel advances only its envelopes; a follower's own copy
    // still holds the values from the start of the run. A standing group is its own stepper and
    // hands back what it loaded.
    const EnvelopeLanes& e = envelopesOf(stepperOf(group));
    group.lane[l].voice->adoptAmplitudeSteps(e.stage[l], e.position[l], e.value[l],
                                             e.ended[l] != 0);
}

void VoiceRunRenderer::loadLane(Group& group, int l) {
    const ToneVoice& voice = *group.lane[l].voice;
    group.lanes.u[l] = voice.getU();
    group.lanes.w[l] = voice.getW();
    group.lanes.coefficient[l] = voice.getCoefficient();
    group.lanes.gain[l] = voice.outputGain();
}

void VoiceRunRenderer::storeLane(Group& group, int l) {
    group.lane[l].voice->setOscillatorState(static_cast<float>(group.lanes.u[l]),
                                            static_cast<float>(group.lanes.w[l]));
}

void VoiceRunRenderer::handleEvents(Group& group, int t, int chunkStart, int firstRefresh,
                                    int length) {
    for (int l = 0; l < kernel->lanes; ++l) {
        Lane& lane = group.lane[l];
        if (lane.voice == nullptr || lane.done) continue;
        // The stop is checked before the step: a voice that leaves at t takes no step at t.
        if (lane.stop == t) {
            endLane(group, l, t, chunkStart);
            continue;
        }
        // When stepping ahead, the steps of this chunk were already taken before the oscillators
        // ran, so only stops are handled here.
        if (steppingAhead || lane.nextStep != t) continue;
        ToneVoice& voice = *lane.voice;
        const bool active = voice.stepEnvelopes();
        if (voice.frequencyMoved()) {
            // The bound works on the oscillator's state: hand it over and back.
            storeLane(group, l);
            voice.boundIfMoved();
            loadLane(group, l);
        } else {
            group.lanes.coefficient[l] = voice.getCoefficient();
            group.lanes.gain[l] = voice.outputGain();
        }
        // Only the first end sets the stop; later steps of an ended voice must not push its
        // leaving to a later refresh.
        if (!active && lane.stop == kNever) {
            const int leave = refreshAfter(t, firstRefresh);
            if (leave < length) lane.stop = leave;
        }
        lane.nextStep = voice.stepChangesNothing() ? kNever : t + kSamplesPerStep;
    }
    updateNextEvent(group);
}

void VoiceRunRenderer::endLane(Group& group, int l, int t, int chunkStart) {
    // Leaves the list here: its state is final, its row reads 0 from here on.
    // (Stepped ahead, its envelope stands still since it ended, so the kernel
    // may go on stepping it: a group that follows it may still read it.)
    Lane& lane = group.lane[l];
    storeLane(group, l);
    if (kernelSteps) storeEnvelope(group, l);
    lane.voice->advanceStepCountdown(t);
    lane.done = true;
    left[lane.position] = true;
    float* const outputs = row(lane.position);
    std::fill(outputs + (t - chunkStart), outputs + chunkLength, 0.0f);
    clearRows[rowsToClear++] = lane.position;
    group.lanes.column[l] = fillerRow();
    group.lanes.u[l] = group.lanes.w[l] = 0.0;
    group.lanes.coefficient[l] = group.lanes.gain[l] = 0.0;
}

void VoiceRunRenderer::kernelStepAhead(int from, int chunkStart, int chunkEnd, int firstRefresh,
                                       int length) {
    EnvelopeLanes* lanes[kMaxGroups];
    double* gainRows[kMaxGroups];
    int nextSteps[kMaxGroups];
    int count = 0;
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        if (group.stands || group.leader >= 0) continue;
        lanes[count] = &envelopesOf(group);
        gainRows[count] = scheduleOf(group) + (from - chunkStart) * kMaxLanes;
        nextSteps[count] = group.nextStep - from;
        ++count;
    }
    kernel->stepEnvelopes(lanes, gainRows, nextSteps, count, kWideShapeTableValues.data(),
                          chunkEnd - from);
    count = 0;
    for (int g = 0; g < groupCount; ++g) {
        Group& group = groups[g];
        if (group.stands) continue;
        const Group& stepper = stepperOf(group);
        group.nextStep = group.leader < 0 ? from + nextSteps[count++] : stepper.nextStep;
        for (int l = 0; l < kernel->lanes; ++l) {
            Lane& lane = group.lane[l];
            const int endedAt = envelopesOf(stepper).endedAt[l];
            if (endedAt < 0 || lane.voice == nullptr || lane.done || lane.stop != kNever) continue;
            const int leave = refreshAfter(from + endedAt, firstRefresh);
            if (leave < length) lane.stop = leave;
        }
        updateNextEvent(group);
    }
}

void VoiceRunRenderer::stepAhead(Group& group, int chunkStart, int chunkEnd, int firstRefresh,
                                 int length) {
    double* const schedule = scheduleOf(group);
    for (int l = 0; l < kernel->lanes; ++l) {
        Lane& lane = group.lane[l];
        double gain = group.lanes.gain[l];
        int t = chunkStart;
        if (lane.voice != nullptr && !lane.done) {
            ToneVoice& voice = *lane.voice;
            while (lane.nextStep < chunkEnd) {
                // Samples before the step keep the old gain and the step's own sample gets the new
                // one. If the chunk starts at 0 and the step falls on 3, entries 0 to 2 hold the
                // old gain and the new one runs from entry 3.
                for (; t < lane.nextStep; ++t) schedule[(t - chunkStart) * kMaxLanes + l] = gain;
                const bool active = voice.stepAmplitude();
                gain = voice.outputGain();
                if (!active && lane.stop == kNever) {
                    const int leave = refreshAfter(t, firstRefresh);
                    if (leave < length) lane.stop = leave;
                }
                lane.nextStep = voice.stepChangesNothing() ? kNever : t + kSamplesPerStep;
            }
        }
        // Fills the rest of the chunk, or all of it for fillers, lanes that are done and lanes
        // with no step in this chunk, since the kernel reads a gain for every lane at every
        // sample.
        for (; t < chunkEnd; ++t) schedule[(t - chunkStart) * kMaxLanes + l] = gain;
        // Carries the last gain over as the starting value for the next chunk.
        group.lanes.gain[l] = gain;
    }
    updateNextEvent(group);
}

void VoiceRunRenderer::updateNextEvent(Group& group) {
    // Stepping ahead, only a lane's leaving interrupts the kernel.
    int next = kNever;
    for (int l = 0; l < kernel->lanes; ++l) {
        const Lane& lane = group.lane[l];
        if (lane.voice == nullptr || lane.done) continue;
        next = std::min(next, steppingAhead ? lane.stop : std::min(lane.nextStep, lane.stop));
    }
    // Stays kNever when no lane has anything pending, and renderBatch then runs the kernel to the
    // end of the chunk.
    group.nextEvent = next;
}
