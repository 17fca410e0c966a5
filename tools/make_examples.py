#!/usr/bin/python3
"""Writes the example MIDI files of examples/ and the list of programs that
play them (examples/programs.txt), from the note lists below.

Run from anywhere: tools/make_examples.py [OUT_DIR] (default: examples/ beside
this folder). The output is byte for byte the same on every run.
"""
import math
import os
import struct
import sys

TICKS_PER_QUARTER = 480


def quantity(value):
    """A variable-length quantity: 7 bits a byte, most significant first."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, bytes) pairs. Sorted stably by tick, written with running
    status wherever a channel status repeats (a meta event ends it, as strict
    readers expect), closed by End of Track."""
    body = bytearray()
    now = 0
    running = None
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += quantity(tick - now)
        now = tick
        status = data[0]
        if status < 0xF0 and status == running:
            body += data[1:]
        else:
            body += data
            running = status if status < 0xF0 else None
    body += quantity(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def midi_file(fmt, tracks):
    header = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), TICKS_PER_QUARTER)
    return header + b"".join(track_chunk(t) for t in tracks)


def tempo(tick, bpm):
    micros = round(60_000_000 / bpm)
    return (tick, b"\xff\x51\x03" + micros.to_bytes(3, "big"))


def time_signature(tick, numerator, denominator):
    power = denominator.bit_length() - 1
    return (tick, bytes([0xFF, 0x58, 0x04, numerator, power, 24, 8]))


def track_name(text):
    data = text.encode("ascii")
    return (0, b"\xff\x03" + quantity(len(data)) + data)


def note(tick, length, pitch, velocity, channel=0, off_as_zero_velocity=False):
    """A note-on and its end: a note-off, or a note-on with velocity 0."""
    on = bytes([0x90 | channel, pitch, velocity])
    if off_as_zero_velocity:
        off = bytes([0x90 | channel, pitch, 0])
    else:
        off = bytes([0x80 | channel, pitch, 64])
    return [(tick, on), (tick + length, off)]


def bend(tick, amount, channel=0):
    """amount from -1 (two semitones down) to +1 (two up), 0 at the centre."""
    value = max(0, min(16383, round(8192 + amount * 8192)))
    return (tick, bytes([0xE0 | channel, value & 0x7F, value >> 7]))


def beats(count):
    return round(count * TICKS_PER_QUARTER)


def melody():
    """A tune of four bars in D major that slows down in its last bar."""
    tune = [  # (MIDI note, length in beats)
        (62, 1), (66, 0.5), (69, 0.5), (71, 1), (69, 1),
        (67, 0.5), (66, 0.5), (64, 1), (62, 1), (57, 1),
        (62, 0.5), (64, 0.5), (66, 1), (67, 0.5), (69, 0.5), (71, 1),
        (69, 1.5), (66, 0.5), (62, 2),
    ]
    events = [track_name("Melody"), tempo(0, 100), time_signature(0, 4, 4)]
    events += [tempo(beats(12), 90), tempo(beats(13), 80), tempo(beats(14), 70)]
    tick = 0
    for pitch, length in tune:
        velocity = 100 if tick % beats(4) == 0 else 84
        events += note(tick, beats(length * 0.9), pitch, velocity)
        tick += beats(length)
    return midi_file(0, [events])


def chords():
    """Four chords in 3/4 time and a closing one: a tempo track and a chord
    track whose notes end as note-ons of velocity 0 (running status)."""
    conductor = [track_name("Tempo"), tempo(0, 84), time_signature(0, 3, 4)]
    progression = [  # one bar each
        [48, 60, 64, 67], [45, 57, 60, 64], [41, 57, 60, 65], [43, 55, 59, 62],
        [48, 60, 64, 67, 72],
    ]
    events = [track_name("Chords")]
    for bar, chord in enumerate(progression):
        start = beats(3 * bar)
        length = beats(6 if bar == len(progression) - 1 else 2.9)
        for voice, pitch in enumerate(chord):
            velocity = 48 - 4 * voice  # voices add up without gain: keep the sum below 1
            events += note(start + 10 * voice, length, pitch, velocity,
                           off_as_zero_velocity=True)
    return midi_file(1, [conductor, events])


def kicks():
    """Four bars of kick drum at 124 beats per minute: four to the floor, with
    a pick-up sixteenth before every second downbeat."""
    conductor = [track_name("Tempo"), tempo(0, 124), time_signature(0, 4, 4)]
    events = [track_name("Kick")]
    sixteenth = beats(0.25)
    for bar in range(4):
        for beat in range(4):
            start = beats(4 * bar + beat)
            events += note(start, beats(0.5), 60, 124 if beat == 0 else 100, channel=9)
        if bar % 2 == 0:
            events += note(beats(4 * bar + 3.75), sixteenth, 60, 80, channel=9)
    events += note(beats(16), beats(0.5), 60, 127, channel=9)
    return midi_file(1, [conductor, events])


def bend_phrase():
    """Three long notes shaped by the pitch wheel: a slow rise of a whole tone
    and back, a vibrato, and a dive of a whole tone."""
    events = [track_name("Bend"), tempo(0, 90), time_signature(0, 4, 4)]
    step = beats(1 / 32)
    # Rise and fall on E4.
    events += note(0, beats(4), 64, 80)
    events.append(bend(0, 0.0))
    for tick in range(beats(0.5), beats(3.5), step):
        phase = (tick - beats(0.5)) / beats(3)
        events.append(bend(tick, math.sin(math.pi * phase)))
    events.append(bend(beats(3.5), 0.0))
    # Vibrato on G4, growing.
    start = beats(4)
    events.append(bend(start, 0.0))
    events += note(start, beats(4), 67, 76)
    for tick in range(start + beats(0.5), start + beats(4), step):
        depth = 0.12 * (tick - start) / beats(4)
        events.append(bend(tick, depth * math.sin(2 * math.pi * 5.5 * (tick - start)
                                                  / TICKS_PER_QUARTER * 60 / 90)))
    # Dive on A4.
    start = beats(8)
    events.append(bend(start, 0.0))
    events += note(start, beats(4), 69, 84)
    for tick in range(start + beats(1), start + beats(3), step):
        events.append(bend(tick, -(tick - start - beats(1)) / beats(2)))
    events.append(bend(start + beats(3), -1.0))
    events.append(bend(start + beats(4) + beats(1), 0.0))
    return midi_file(0, [events])


# File, program (as the instrument names it), further render options.
EXAMPLES = [
    ("melody.mid", melody, "Simple Whistle", ""),
    ("chords.mid", chords, "Cute", ""),
    ("kicks.mid", kicks, "Kick Drum", ""),
    # The pitch envelope replaces the bend at every step while its depth is
    # above 0, so the phrase is played with the depth (parameter 11) at 0.
    ("bend.mid", bend_phrase, "Baow", "--set 11=0"),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples")
    os.makedirs(out, exist_ok=True)
    lines = ["# file\tprogram\toptions (written by tools/make_examples.py)"]
    for name, make, program, options in EXAMPLES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())
        lines.append(f"{name}\t{program}\t{options}")
    with open(os.path.join(out, "programs.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"wrote {len(EXAMPLES)} examples to {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
