// Reading Standard MIDI Files: events, timing data, and the faults that make a
// file unreadable, each reported with its place in the file.
#include "midi_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "smf_bytes.h"

namespace tbhost {
namespace {

using smf::Bytes;
using smf::event;
using smf::join;

// The first track body starts after the 14-byte header and an 8-byte chunk header.
constexpr std::size_t kFirstTrackBody = 22;

// Copies just the size bytes each message declares, so a two-byte message such as a program change
// compares as two bytes and nothing else in its storage enters the comparison.
std::vector<Bytes> messageBytes(const MidiTrack& track) {
    std::vector<Bytes> all;
    for (const MidiMessage& message : track.messages) {
        all.emplace_back(message.bytes, message.bytes + message.size);
    }
    return all;
}

// The ticks are absolute, counted from the start of the track: the parser has already added up the
// delta times. The comparison is on exact 64-bit values.
std::vector<std::uint64_t> messageTicks(const MidiTrack& track) {
    std::vector<std::uint64_t> ticks;
    for (const MidiMessage& message : track.messages) {
        ticks.push_back(message.tick);
    }
    return ticks;
}

// A status byte holds until another replaces it. The first {62, ...} takes 0x90 and the second,
// after the note-off, takes 0x80. The deltas 0, 96, 96, 0 add up to the ticks 0, 96, 192, 192.
TEST(MidiFileEvents, RunningStatusRepeatsTheLastChannelStatus) {
    MidiFile file = parseMidiFile(smf::singleTrackFile(join({
        event(0, {0x90, 60, 100}),  // note-on
        event(96, {62, 101}),       // running note-on
        event(96, {0x80, 60, 64}),  // note-off
        event(0, {62, 65}),         // running note-off
    })));
    // An ASSERT, not an EXPECT: the lines after it index tracks[0], which must exist.
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(
        messageBytes(file.tracks[0]),
        (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 62, 101}, {0x80, 60, 64}, {0x80, 62, 65}}));
    EXPECT_EQ(messageTicks(file.tracks[0]), (std::vector<std::uint64_t>{0, 96, 192, 192}));
}

// A note-on with velocity 0 means a note-off in MIDI, but the parser doesn't rewrite it as 0x83.
// Whoever consumes the messages has to treat it as a release.
TEST(MidiFileEvents, NoteOnWithVelocityZeroIsKeptAsItStands) {
    MidiFile file = parseMidiFile(smf::singleTrackFile(join({
        event(0, {0x93, 64, 90}),
        event(240, {64, 0}),
    })));
    EXPECT_EQ(messageBytes(file.tracks[0]), (std::vector<Bytes>{{0x93, 64, 90}, {0x93, 64, 0}}));
}

// The skipped events leave no message, but their delta times still count: 5 + 10 + 10 + 10 + 5
// puts the second note at tick 40. That note has no status byte of its own, so it reads as 0x90
// only if the 0x90 from before the skipped events is still remembered.
TEST(MidiFileEvents, MetaAndSysexEventsAreSkippedAndKeepTheirTimeAndRunningStatus) {
    MidiFile file = parseMidiFile(smf::singleTrackFile(join({
        event(0, {0x90, 60, 100}),                    // note-on
        event(5, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}),  // text
        event(10, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}),    // sysex
        event(10, {0xF7, 0x02, 0xF3, 0x01}),          // escaped bytes
        event(10, {0xFF, 0x7F, 0x02, 0x00, 0x41}),    // sequencer-specific
        event(5, {62, 100}),                          // running status goes on
    })));
    EXPECT_EQ(messageBytes(file.tracks[0]), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 62, 100}}));
    EXPECT_EQ(messageTicks(file.tracks[0]), (std::vector<std::uint64_t>{0, 40}));
}

// Covers the seven channel statuses 0x8 to 0xE on differing channels. Program change (0xC5) and
// channel pressure (0xD6) carry one data byte, the others two; a parser that took two for each
// would swallow the delta time of the next event.
TEST(MidiFileEvents, EveryKindOfChannelMessageIsKeptWithItsSize) {
    const Bytes messages[] = {
        {0x81, 60, 0}, {0x92, 60, 127}, {0xA3, 60, 20}, {0xB4, 7, 100},
        {0xC5, 12},    {0xD6, 33},      {0xEF, 0, 64},
    };
    Bytes events;
    // Each message gets a delta of 1 and its own status byte, so running status plays no part
    // here.
    for (const Bytes& message : messages) {
        events = join({events, event(1, message)});
    }
    MidiFile file = parseMidiFile(smf::singleTrackFile(events));
    EXPECT_EQ(messageBytes(file.tracks[0]),
              std::vector<Bytes>(std::begin(messages), std::end(messages)));
}

// Each byte of a delta time carries seven bits, so four bytes hold 28: 0x0FFFFFFF is the largest
// value there is. One byte more is an error, as the QuantityOfFiveBytes case shows.
TEST(MidiFileEvents, TheLongestDeltaTimeOfFourBytesIsRead) {
    MidiFile file = parseMidiFile(smf::singleTrackFile(event(0x0FFFFFFF, {0x90, 60, 1})));
    EXPECT_EQ(messageTicks(file.tracks[0]), (std::vector<std::uint64_t>{0x0FFFFFFF}));
}

// The delta time before End of Track counts towards the track's length, although no message stands
// there, so a track can last longer than its last note.
TEST(MidiFileEvents, EndOfTrackSetsTheTrackEndAndEndsIt) {
    Bytes body = join({event(10, {0x90, 60, 1}),
                       {0x83, 0x60, 0xFF, 0x2F, 0x00},
                       event(0, {0x90, 61, 1})});  // after the end: not read
    MidiFile file = parseMidiFile(join({smf::header(0, 1, 480), smf::track(body)}));
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480, counted from the note at tick 10.
    EXPECT_EQ(file.tracks[0].endTick, 10u + 480u);
    EXPECT_EQ(file.tracks[0].messages.size(), 1u);
}

// Tempo and time signature changes are gathered into lists that belong to the file, whichever
// track holds them. Here the second track, which also holds notes, supplies the changes at tick
// 960. The last argument of timeSignature is a power of two, as in the file format: 2 gives the
// denominator 4 and 3 gives 8.
TEST(MidiFileTiming, TempoAndTimeSignatureOfAnyTrackApplyToTheWholeFile) {
    Bytes tempoTrack =
        join({smf::tempo(0, 600000), smf::timeSignature(0, 3, 2), smf::endOfTrack()});
    Bytes noteTrack =
        join({event(0, {0x90, 60, 100}), smf::tempo(960, 400000), smf::timeSignature(0, 6, 3),
              event(0, {0x80, 60, 0}), smf::endOfTrack()});
    MidiFile file = parseMidiFile(
        join({smf::header(1, 2, 480), smf::track(tempoTrack), smf::track(noteTrack)}));
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division.ticksPerQuarter, 480);
    ASSERT_EQ(file.tempoChanges.size(), 2u);
    EXPECT_EQ(file.tempoChanges[0].tick, 0u);
    EXPECT_EQ(file.tempoChanges[0].microsPerQuarter, 600000u);
    EXPECT_EQ(file.tempoChanges[1].tick, 960u);
    EXPECT_EQ(file.tempoChanges[1].microsPerQuarter, 400000u);
    ASSERT_EQ(file.timeSignatures.size(), 2u);
    EXPECT_EQ(file.timeSignatures[0].numerator, 3);
    EXPECT_EQ(file.timeSignatures[0].denominator, 4);
    // The signature has a delta of 0 after the tempo at 960, so it falls on the same tick.
    EXPECT_EQ(file.timeSignatures[1].tick, 960u);
    EXPECT_EQ(file.timeSignatures[1].numerator, 6);
    EXPECT_EQ(file.timeSignatures[1].denominator, 8);
    // The first track holds only tempo, meter and its end. It still counts as a track, so the
    // indexes of the tracks after it don't shift.
    EXPECT_TRUE(file.tracks[0].messages.empty());
    EXPECT_EQ(file.tracks[1].messages.size(), 2u);
}

// The merged list is ordered by tick, and equal ticks keep the order of their tracks. The third
// track's change at tick 0 therefore comes first, then the two at 480, first track before second.
// A sort that isn't stable could swap those two, and with them the tempo that stands last at that
// tick.
TEST(MidiFileTiming, ChangesAtOneTickKeepTrackOrder) {
    Bytes first = join({smf::tempo(480, 500000), smf::endOfTrack()});
    Bytes second = join({smf::tempo(480, 300000), smf::endOfTrack()});
    Bytes third = join({smf::tempo(0, 700000), smf::endOfTrack()});
    MidiFile file = parseMidiFile(
        join({smf::header(1, 3, 480), smf::track(first), smf::track(second), smf::track(third)}));
    ASSERT_EQ(file.tempoChanges.size(), 3u);
    EXPECT_EQ(file.tempoChanges[0].microsPerQuarter, 700000u);
    EXPECT_EQ(file.tempoChanges[1].microsPerQuarter, 500000u);
    EXPECT_EQ(file.tempoChanges[2].microsPerQuarter, 300000u);
}

TEST(MidiFileTiming, SmpteDivisionIsRead) {
    // -25 frames per second, 40 ticks per frame.
    MidiFile file = parseMidiFile(smf::singleTrackFile(event(0, {0x90, 60, 1}), 0xE728));
    // The high byte 0xE7 is 231, which as a signed byte is 231 - 256 = -25; its sign marks an
    // SMPTE division. The low byte 0x28 is 40. The parsed rate is stored without the sign.
    EXPECT_TRUE(file.division.smpte);
    EXPECT_EQ(file.division.framesPerSecond, 25);
    EXPECT_EQ(file.division.ticksPerFrame, 40);
}

// The unknown chunk stands between header and track, so the parser has to step over it by its
// length to find the track. It doesn't count as the one track the header announces.
TEST(MidiFileChunks, ChunksOfUnknownTypeAreSkipped) {
    Bytes file = join({smf::header(0, 1, 96), smf::chunk("XFIH", {1, 2, 3, 4, 5}),
                       smf::track(join({event(0, {0x90, 60, 1}), smf::endOfTrack()}))});
    EXPECT_EQ(parseMidiFile(file).tracks[0].messages.size(), 1u);
}

// One unreadable file and the error it must give. The name becomes part of the test's name, so it
// must be unique in the table and made of characters GoogleTest accepts there: letters, digits and
// underscores.
struct MalformedCase {
    const char* name;
    Bytes file;
    std::string message;  // the whole message
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Without
// it, a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

// RIFF stores its sizes lowest byte first, unlike the big-endian numbers of a MIDI file:
// littleEndian(5, 4) gives 05 00 00 00.
Bytes littleEndian(std::uint32_t value, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// A Standard MIDI File in a RIFF form of type RMID, after a LIST chunk of odd
// length (padded to even), as .rmi files hold it.
Bytes rmid(const Bytes& smfBytes) {
    // The length 5 covers INFO and x but not the padding byte, so a reader must round up to reach
    // the next chunk. The list takes 8 + 5 + 1 = 14 bytes after the 12 of the RIFF header and form
    // type; the data chunk starts at 26 and its contents at 34, the offset named in
    // RmidHoldingABadFile.
    Bytes list = join({{'L', 'I', 'S', 'T'}, littleEndian(5, 4), {'I', 'N', 'F', 'O', 'x'}, {0}});
    Bytes data = join({{'d', 'a', 't', 'a'}, littleEndian(static_cast<std::uint32_t>(smfBytes.size()), 4),
                       smfBytes});
    // The padding byte is left out of the data chunk's own length, written above, but counts in
    // the length of the whole RIFF form below.
    if (smfBytes.size() % 2 == 1) {
        data.push_back(0);
    }
    Bytes body = join({{'R', 'M', 'I', 'D'}, list, data});
    return join({{'R', 'I', 'F', 'F'}, littleEndian(static_cast<std::uint32_t>(body.size()), 4), body});
}

// The start of an error message inside a track. Tracks are numbered from 1, and the offset counts
// from the start of the file, not of the track.
std::string trackAt(int track, std::size_t offset) {
    return "track " + std::to_string(track) + ", byte offset " + std::to_string(offset) + ": ";
}

// Adds no End of Track, so the body is exactly the bytes given and its offsets can be worked out
// from kFirstTrackBody: a body of 3 bytes ends at 22 + 3 = 25.
Bytes withTrackBody(const Bytes& body) { return join({smf::header(0, 1, 480), smf::track(body)}); }

class MidiFileRejects : public testing::TestWithParam<MalformedCase> {};

// Compares the whole text, so a wrong offset or track number fails as surely as a missing error.
// FAIL is reached only if the parser returns normally, and it leaves the test at once.
TEST_P(MidiFileRejects, WithTheRightMessage) {
    const MalformedCase& c = GetParam();
    try {
        parseMidiFile(c.file);
        FAIL() << "accepted";
    } catch (const MidiFileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// Most offsets inside a track point at the start of the faulty event, its delta time, not at the
// byte where reading stopped. In TruncatedMetaEvent the first event takes 4 bytes, so the second
// is reported at 26, while the chunk ends at 26 + 6 = 32. StatusWhereDataBelongs instead names the
// offending byte, 22 + 3 = 25. In EmptyTrackFollowedByItsEvents the 13 bytes are 4 + 5 + 4, as a
// delta of 480 needs two bytes. For a file inside an RMID wrapper, the inner offsets count from
// the start of the data chunk's contents.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MidiFileRejects,
    testing::Values(
        MalformedCase{
            "EmptyFile", {}, "byte offset 0: bad header: not a Standard MIDI File (no MThd chunk)"},
        MalformedCase{"WrongMagic", join({{'R', 'I', 'F', 'F'}, smf::bigEndian(6, 4), Bytes(6)}),
                      "byte offset 0: bad header: not a Standard MIDI File (no MThd chunk)"},
        MalformedCase{"HeaderTooShort",
                      join({{'M', 'T', 'h', 'd'}, smf::bigEndian(4, 4), {0, 0, 0, 1}}),
                      "byte offset 4: bad header length 4 (at least 6, and the file holds 12 "
                      "bytes)"},
        MalformedCase{"HeaderLongerThanFile",
                      join({{'M', 'T', 'h', 'd'}, smf::bigEndian(60, 4), Bytes(6)}),
                      "byte offset 4: bad header length 60 (at least 6, and the file holds 14 "
                      "bytes)"},
        MalformedCase{"FormatTwo", join({smf::header(2, 1, 480), smf::track(smf::endOfTrack())}),
                      "byte offset 8: format 2 (independent sequences) is not supported"},
        MalformedCase{"UnknownFormat",
                      join({smf::header(7, 1, 480), smf::track(smf::endOfTrack())}),
                      "byte offset 8: bad header: unknown format 7"},
        MalformedCase{"NoTracks", smf::header(1, 0, 480),
                      "byte offset 10: bad header: no tracks announced"},
        MalformedCase{"FormatZeroWithTwoTracks",
                      join({smf::header(0, 2, 480), smf::track(smf::endOfTrack()),
                            smf::track(smf::endOfTrack())}),
                      "byte offset 10: bad header: format 0 with 2 tracks (1 expected)"},
        MalformedCase{"ZeroDivision", join({smf::header(0, 1, 0), smf::track(smf::endOfTrack())}),
                      "byte offset 12: time division of 0 ticks per quarter note"},
        MalformedCase{"UnknownSmpteRate",
                      join({smf::header(0, 1, 0xE928), smf::track(smf::endOfTrack())}),
                      "byte offset 12: SMPTE time division with 23 frames per second (24, 25, "
                      "29 or 30 expected)"},
        MalformedCase{"ChunkLengthPastTheEnd",
                      join({smf::header(0, 1, 480), smf::chunk("MTrk", smf::endOfTrack(), 100)}),
                      "track 1, byte offset 14: bad chunk length 100 (4 bytes left in the "
                      "file)"},
        MalformedCase{"NoTrackOfThoseAnnounced", smf::header(1, 2, 480),
                      "byte offset 14: the header announces 2 tracks, the file ends after 0"},
        MalformedCase{"RmidWithoutData",
                      join({{'R', 'I', 'F', 'F'}, littleEndian(4 + 12, 4), {'R', 'M', 'I', 'D'},
                            {'I', 'N', 'F', 'O'}, littleEndian(4, 4), {1, 2, 3, 4}}),
                      "byte offset 0: an RMID file without a data chunk (no Standard MIDI File "
                      "inside)"},
        MalformedCase{"RmidDataPastItsEnd",
                      join({{'R', 'I', 'F', 'F'}, littleEndian(4 + 8 + 6, 4), {'R', 'M', 'I', 'D'},
                            {'d', 'a', 't', 'a'}, littleEndian(100, 4), Bytes(6)}),
                      "byte offset 12: the RMID file's data chunk runs past its end (100 bytes, "
                      "6 left)"},
        MalformedCase{"RmidHoldingABadFile",
                      rmid(join({smf::header(0, 1, 480), smf::chunk("MTrk", smf::endOfTrack(), 100)})),
                      "in the RMID file's data chunk (from byte offset 34): track 1, byte offset "
                      "14: bad chunk length 100 (4 bytes left in the file)"},
        MalformedCase{"QuantityOfFiveBytes",
                      withTrackBody({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}),
                      trackAt(1, kFirstTrackBody) + "variable-length quantity longer than 4 bytes"},
        MalformedCase{"RunningStatusWithoutStatus", withTrackBody({0x00, 60, 100}),
                      trackAt(1, kFirstTrackBody) + "running status without a prior status byte"},
        MalformedCase{"TruncatedChannelMessage", withTrackBody({0x00, 0x90, 60}),
                      trackAt(1, kFirstTrackBody) +
                          "truncated event (the track chunk ends at byte offset 25)"},
        MalformedCase{
            "TruncatedMetaEvent",
            withTrackBody(join({event(0, {0x90, 60, 1}), event(0, {0xFF, 0x01, 0x05, 'a', 'b'})})),
            trackAt(1, kFirstTrackBody + 4) +
                "truncated event (the track chunk ends at byte offset 32)"},
        MalformedCase{"TruncatedDeltaTime", withTrackBody({0x00, 0x90, 60, 1, 0x81}),
                      trackAt(1, kFirstTrackBody + 4) +
                          "truncated event (the track chunk ends at byte offset 27)"},
        MalformedCase{
            "StatusWhereDataBelongs", withTrackBody({0x00, 0x90, 60, 0x90, 60, 1}),
            trackAt(1, kFirstTrackBody + 3) + "data byte expected after status 0x90, found 0x90"},
        MalformedCase{"SystemRealTimeInTrack", withTrackBody({0x00, 0xF8}),
                      trackAt(1, kFirstTrackBody) +
                          "unexpected status byte 0xF8 (system messages have no place in a "
                          "file)"},
        MalformedCase{"TempoOfTwoBytes", withTrackBody({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
                      trackAt(1, kFirstTrackBody) + "tempo event with 2 data bytes (3 expected)"},
        MalformedCase{"TempoOfZero", withTrackBody(smf::tempo(0, 0)),
                      trackAt(1, kFirstTrackBody) + "tempo of 0 microseconds per quarter note"},
        MalformedCase{"TimeSignatureOverZero", withTrackBody(smf::timeSignature(0, 0, 2)),
                      trackAt(1, kFirstTrackBody) + "time signature 0/2^2 out of range"},
        MalformedCase{
            "FaultInSecondTrack",
            join({smf::header(1, 2, 480), smf::track(smf::endOfTrack()),
                  smf::track({0x00, 60, 100})}),
            // second body: 22 + 4 bytes of the first track + 8 of its header
            trackAt(2, kFirstTrackBody + 4 + 8) + "running status without a prior status byte"},
        // A track whose length field says 0 while its events follow: as the
        // last track, its events trail the file; before another, they stand
        // where the next chunk's type should be.
        MalformedCase{"EmptyTrackFollowedByItsEvents",
                      join({smf::header(0, 1, 480), smf::chunk("MTrk", {}),
                            event(0, {0x90, 60, 100}), event(480, {0x80, 60, 0}),
                            smf::endOfTrack()}),
                      "track 1 (length 0) has no End of Track and 13 bytes follow it, byte "
                      "offset 22: the track's length does not match its contents"},
        MalformedCase{"ShortTrackBeforeAnother",
                      join({smf::header(1, 2, 480), smf::chunk("MTrk", {}),
                            event(0, {0x90, 60, 100}), smf::endOfTrack(),
                            smf::track(smf::endOfTrack())}),
                      "byte offset 22: bad chunk type 0x00 0x90 0x3C 0x64 where track 2 should "
                      "start: the length of track 1 (length 0) does not match its contents"},
        MalformedCase{"TrailingBytesWithoutAChunkHeader",
                      join({smf::header(0, 1, 480), smf::chunk("MTrk", {0x00, 0x90, 60, 100}),
                            {0x40}}),
                      "track 1 (length 4) has no End of Track and 1 bytes follow it, byte offset "
                      "26: the track's length does not match its contents"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(MidiFileWarnings, EventsAfterEndOfTrackAreSkippedAndReported) {
    // Format 1, the second track holds a note after its End of Track.
    Bytes file = join({smf::header(1, 2, 480), smf::track(smf::endOfTrack()),
                       smf::track(join({event(0, {0x90, 60, 100}), smf::endOfTrack(),
                                        event(0, {0x90, 64, 100}), event(10, {0x80, 64, 0})}))});
    // Bytes after End of Track but within the chunk's length are no error: the file is still read
    // and a warning is recorded. The two late events take 4 bytes each, one of delta time and
    // three of message, which makes the 8 in the text.
    MidiFile midi = parseMidiFile(file);
    ASSERT_EQ(midi.tracks.size(), 2u);
    EXPECT_EQ(messageBytes(midi.tracks[1]), (std::vector<Bytes>{{0x90, 60, 100}}));
    // Second body at 22 + 4 + 8 = 34; its End of Track ends at 34 + 4 + 4 = 42.
    EXPECT_EQ(midi.warnings,
              std::vector<std::string>{"track 2, byte offset 42: 8 bytes after End of Track ignored"});
    // The counterpart: a file with nothing to complain of leaves the list of warnings empty.
    EXPECT_TRUE(parseMidiFile(smf::singleTrackFile(event(0, {0x90, 60, 100}))).warnings.empty());
}

// What players play: the Standard MIDI File inside an RMID file, and the
// tracks a file holds when its header announces more.
TEST(MidiFileAsPlayersReadIt, TheRmidWrapperAndMissingTracks) {
    Bytes song = smf::singleTrackFile(join({event(0, {0x90, 60, 100}), event(480, {0x80, 60, 0})}));
    // The SMF starts at byte 34 of the wrapped file, behind a LIST chunk of odd length, so it is
    // found only if the padding byte is stepped over.
    MidiFile wrapped = parseMidiFile(rmid(song));
    ASSERT_EQ(wrapped.tracks.size(), 1u);
    EXPECT_EQ(messageBytes(wrapped.tracks[0]),
              (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}}));
    EXPECT_EQ(messageTicks(wrapped.tracks[0]), (std::vector<std::uint64_t>{0, 480}));
    // Neither the wrapper nor the skipped LIST chunk counts as something to warn about.
    EXPECT_TRUE(wrapped.warnings.empty());

    // Missing tracks are tolerated as long as one is there. With none at all the parser throws, as
    // in the case NoTrackOfThoseAnnounced.
    Bytes shortOfTracks = join({smf::header(1, 3, 480), smf::track(join({event(0, {0x90, 60, 100}),
                                                                       smf::endOfTrack()}))});
    MidiFile played = parseMidiFile(shortOfTracks);
    // The list holds the tracks found, not the number announced, so code that walks it must go by
    // its size.
    ASSERT_EQ(played.tracks.size(), 1u);
    EXPECT_EQ(messageBytes(played.tracks[0]), (std::vector<Bytes>{{0x90, 60, 100}}));
    EXPECT_EQ(played.warnings,
              std::vector<std::string>{
                  "the header announces 3 tracks, the file ends after 1; playing those"});
}

TEST(MidiFileMemory, EventsAreHeldInOneTightListPerTrack) {
    // 200 000 note-ons in running status at tick 0: 3 bytes each in the file.
    constexpr std::size_t kNotes = 200000;
    // Only this first event carries the status byte 0x90; the events added in the loop rely on it.
    Bytes events = {0x00, 0x90, 60, 100};
    for (std::size_t i = 1; i < kNotes; ++i) {
        // The remainder keeps the key between 0 and 127. From 128 on, the byte would have its top
        // bit set and read as a status byte, ending the running status.
        events.insert(events.end(), {0x00, static_cast<std::uint8_t>(i % 128), 100});
    }
    MidiFile midi = parseMidiFile(smf::singleTrackFile(events));
    const std::vector<MidiMessage>& messages = midi.tracks[0].messages;
    ASSERT_EQ(messages.size(), kNotes);
    // A vector that doubles as it grows from one element would end with room for 262 144 messages
    // here, over 62 000 more than needed. The exact capacity must also survive the return of the
    // MidiFile.
    EXPECT_EQ(messages.capacity(), kNotes);  // no room left over from growing
}

// Gives each test a folder of its own in the system's temporary directory, made before the test
// and deleted with its contents after it.
class MidiFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; with a shared name,
        // one could delete the folder while another still reads from it.
        folder = std::filesystem::temp_directory_path() /
                 ("midi_file_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const Bytes& bytes) {
        std::string path = (folder / name).string();
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before its path is returned, so the reader finds the bytes on disk.
        // Binary mode keeps them from being altered as text.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder;
};

TEST_F(MidiFileOnDisk, AFileIsReadWhole) {
    std::string path = write("notes.mid", smf::singleTrackFile(event(7, {0x90, 60, 1})));
    MidiFile file = readMidiFile(path);
    EXPECT_EQ(messageTicks(file.tracks[0]), (std::vector<std::uint64_t>{7}));
}

// readMidiFile puts the path in front of the parser's message and leaves the rest as it was, so
// track and offset remain usable. The body is the one from the case TruncatedChannelMessage.
TEST_F(MidiFileOnDisk, FaultsNameTheFile) {
    std::string path = write("broken.mid", withTrackBody({0x00, 0x90, 60}));
    try {
        readMidiFile(path);
        FAIL() << "accepted";
    } catch (const MidiFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "MIDI file '" + path + "': " + trackAt(1, kFirstTrackBody) +
                      "truncated event (the track chunk ends at byte offset 25)");
    }
}

// The folder exists and only the file is absent, so opening it is what fails. The message ends in
// the system's own text for the error, and its opening differs from that of a file which was read
// but is malformed.
TEST_F(MidiFileOnDisk, AMissingFileIsReportedAsUnreadable) {
    std::string path = (folder / "absent.mid").string();
    try {
        readMidiFile(path);
        FAIL() << "accepted";
    } catch (const MidiFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read MIDI file '" + path + "': No such file or directory");
    }
}

// The example files shipped with the instrument, as the generator wrote them.
TEST(MidiFileExamples, AreReadWithTheirTempoMeterAndMessages) {
    struct Example {
        const char* name;
        int format;
        std::size_t tracks;
        std::size_t tempoChanges;
        int numerator;
        std::uint8_t statusKind;  // every message is of this kind or a note-off
        std::uint8_t channel;
    };
    // In each row the numbers after the name are format, tracks, tempo changes and the meter's
    // numerator, then the kind of message to count and the zero-based channel. Channel 9 for the
    // kicks is MIDI channel 10.
    const Example examples[] = {
        {"melody.mid", 0, 1, 4, 4, 0x90, 0},
        {"chords.mid", 1, 2, 1, 3, 0x90, 0},
        {"kicks.mid", 1, 2, 1, 4, 0x90, 9},
        {"bend.mid", 0, 1, 1, 4, 0xE0, 0},
    };
    for (const Example& e : examples) {
        MidiFile file = readMidiFile(std::string(EXAMPLES_DIR) + "/" + e.name);
        EXPECT_EQ(file.format, e.format) << e.name;
        EXPECT_EQ(file.tracks.size(), e.tracks) << e.name;
        EXPECT_EQ(file.tempoChanges.size(), e.tempoChanges) << e.name;
        // Has to stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(file.timeSignatures.size(), 1u) << e.name;
        EXPECT_EQ(file.timeSignatures[0].numerator, e.numerator) << e.name;
        // The last track is the one examined: the only track in the format 0 files, the second in
        // those of format 1.
        const MidiTrack& notes = file.tracks.back();
        int ofKind = 0;
        for (const MidiMessage& m : notes.messages) {
            // The upper four bits of a status byte are its kind, the lower four its channel: 0x99
            // splits into 0x90 and 9.
            std::uint8_t kind = m.bytes[0] & 0xF0;
            // These three kinds pass in each of the files, whatever its statusKind, which matters
            // only for the count below. A note-on in bend.mid is therefore accepted but not
            // counted.
            EXPECT_TRUE(kind == 0x80 || kind == 0x90 || kind == 0xE0) << e.name;
            EXPECT_EQ(m.bytes[0] & 0x0F, e.channel) << e.name;
            ofKind += kind == e.statusKind ? 1 : 0;
        }
        // Guards against an empty or nearly empty track, for which the checks in the loop would
        // pass with little or nothing to look at.
        EXPECT_GT(ofKind, 8) << e.name;
    }
}

}  // namespace
}  // namespace tbhost
