/*
 * Cuts a fixed test song into cycles, plays the same cycles through an LV2 instance and a VST
 * reference, and compares the results. cyclesOf turns absolute frames into frames within a cycle;
 * append, called by both renderers after each run, turns those of echoed MIDI back. Neither
 * renderer resets its instance, so sameSound can expect equality only if both start out alike and
 * get the same cycles.
 */
#include "paired_render.h"

#include <cmath>
#include <cstring>

namespace tblv2test {

namespace {

MidiAt midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return {frame, {status, data1, data2}};
}

void append(Rendered& rendered, const std::vector<float>& left, const std::vector<float>& right,
            std::uint32_t frames, const std::vector<MidiAt>& echoed, std::uint64_t start) {
    // The buffers may be longer than the cycle: VstReference::run keeps one sample even for 0
    // frames. Copying by count makes a zero-length cycle add nothing.
    rendered.left.insert(rendered.left.end(), left.begin(), left.begin() + frames);
    rendered.right.insert(rendered.right.end(), right.begin(), right.begin() + frames);
    for (const MidiAt& event : echoed) {
        // An echo at frame 44 of a cycle starting at 256 is stored at 300.
        rendered.echoed.push_back({static_cast<std::int64_t>(start) + event.frame, event.bytes});
    }
}

}  // namespace

Song testSong() {
    Song song;
    song.length = 24000;
    // Frames must not decrease from entry to entry, since cyclesOf walks the list once with a
    // cursor. Note 67 is released one frame after 60 and 64, so a cycle boundary at 8001 separates
    // them.
    song.events = {
        midi(0, 0x90, 60, 100),
        midi(300, 0x90, 64, 90),  midi(300, 0x90, 67, 80),   // the chord
        midi(2000, 0xE0, 0x7F, 0x7F),                         // bend fully up
        midi(4000, 0xE0, 0x00, 0x00),                         // fully down
        midi(6000, 0xE0, 0x00, 0x40),                         // centre
        midi(8000, 0x80, 60, 0),  midi(8000, 0x80, 64, 0),  midi(8001, 0x80, 67, 0),
        midi(9000, 0x91, 72, 127), midi(9000, 0x90, 48, 1),
        midi(12000, 0x91, 72, 0),                              // a note-on ending a note
        midi(13000, 0x90, 55, 64), midi(13000, 0x90, 59, 64), midi(13000, 0x90, 62, 64),
        midi(15000, 0x80, 48, 0),
        midi(18000, 0x80, 55, 0), midi(18000, 0x80, 59, 0), midi(18000, 0x80, 62, 0),
    };
    song.changes = {
        {5000, {0, 0.25f}},    // octave
        {10000, {5, 0.3f}},    // amplitude length
        {11000, {11, 0.5f}},   // pitch depth
        {14000, {0, 0.75f}},
    };
    return song;
}

// The pattern needs at least one entry above 0, or start never reaches the song's length. With
// pattern {256}, the event at 300 lands in the second cycle as frame 44, and the 24000 frames end
// in a 94th cycle of 192.
std::vector<Cycle> cyclesOf(const Song& song, const std::vector<std::uint32_t>& pattern) {
    std::vector<Cycle> cycles;
    std::uint32_t start = 0;
    std::size_t nextEvent = 0;
    std::size_t nextChange = 0;
    for (std::size_t k = 0; start < song.length; ++k) {
        Cycle cycle;
        cycle.frames = std::min(pattern[k % pattern.size()], song.length - start);
        const std::uint32_t end = start + cycle.frames;
        // A change loses its offset: with cycles of 256, the one at 5000 acts from 4864, where its
        // cycle starts.
        while (nextChange < song.changes.size() && song.changes[nextChange].first < end) {
            cycle.changes.push_back(song.changes[nextChange++].second);
        }
        while (nextEvent < song.events.size() &&
               song.events[nextEvent].frame < static_cast<std::int64_t>(end)) {
            const MidiAt& event = song.events[nextEvent++];
            cycle.events.push_back({event.frame - start, event.bytes});
        }
        cycles.push_back(cycle);
        start = end;
    }
    return cycles;
}

Rendered renderLv2(Lv2TestInstance& instance, const std::vector<Cycle>& cycles) {
    Rendered rendered;
    std::uint64_t start = 0;
    for (const Cycle& cycle : cycles) {
        // Changes go in before run, as in renderVst, so that both plug-ins play the whole cycle
        // with them.
        for (const ParameterChange& change : cycle.changes) {
            instance.controls[change.index] = change.value;
        }
        instance.run(cycle.frames, cycle.events);
        append(rendered, instance.left, instance.right, cycle.frames, instance.echoed, start);
        start += cycle.frames;
    }
    return rendered;
}

Rendered renderVst(VstReference& reference, const std::vector<Cycle>& cycles) {
    Rendered rendered;
    std::uint64_t start = 0;
    for (const Cycle& cycle : cycles) {
        for (const ParameterChange& change : cycle.changes) {
            reference.instance().setParameter(change.index, change.value);
        }
        reference.run(cycle.frames, cycle.events);
        append(rendered, reference.left, reference.right, cycle.frames, reference.echoed, start);
        start += cycle.frames;
    }
    return rendered;
}

::testing::AssertionResult sameSound(const Rendered& lv2, const Rendered& vst) {
    if (lv2.left.size() != vst.left.size() || lv2.right.size() != vst.right.size()) {
        return ::testing::AssertionFailure()
               << "lengths differ: " << lv2.left.size() << " and " << vst.left.size();
    }
    double energy = 0.0;
    for (std::size_t i = 0; i < vst.left.size(); ++i) {
        energy += std::fabs(vst.left[i]);
        // memcmp tells 0.0 from -0.0 and accepts NaNs with the same bits, which == would not.
        if (std::memcmp(&lv2.left[i], &vst.left[i], sizeof(float)) != 0 ||
            std::memcmp(&lv2.right[i], &vst.right[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure()
                   << "frame " << i << ": LV2 " << lv2.left[i] << " / " << lv2.right[i]
                   << ", VST " << vst.left[i] << " / " << vst.right[i];
        }
    }
    // The negated test also fails when the sum is NaN. The VST's samples stand for both plug-ins,
    // as they have all matched by now.
    if (!(energy > 0.0)) {
        return ::testing::AssertionFailure() << "both outputs are silent";
    }
    if (lv2.echoed.size() != vst.echoed.size()) {
        return ::testing::AssertionFailure() << "echoed MIDI: " << lv2.echoed.size()
                                             << " events from LV2, " << vst.echoed.size()
                                             << " from VST";
    }
    for (std::size_t i = 0; i < vst.echoed.size(); ++i) {
        if (lv2.echoed[i].frame != vst.echoed[i].frame ||
            lv2.echoed[i].bytes != vst.echoed[i].bytes) {
            return ::testing::AssertionFailure() << "echoed MIDI event " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tblv2test
