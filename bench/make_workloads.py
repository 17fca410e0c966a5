#!/usr/bin/python3
"""Writes the peer benchmark's six workloads as Standard MIDI Files, each
30 seconds at 120 beats a minute (480 ticks a beat, so 960 ticks a second):

  silence.mid  no notes at all (one controller message at the end sets the length)
  melody.mid   one voice: a note every quarter second, each held 0.2 s
  chords.mid   16-note chords, a new chord every second, each held 0.9 s
  held.mid     128 notes struck at the start and held to the end
  held1.mid    one note struck at the start and held to the end
  dense.mid    short notes: one every 10 ms on rotating keys, each held 40 ms

Usage: bench/make_workloads.py OUT_DIR. The files are the same on every run.
"""
import os
import struct
import sys

TICKS_PER_QUARTER = 480
TICKS_PER_SECOND = 960  # at 120 beats a minute
SECONDS = 30
END = SECONDS * TICKS_PER_SECOND


def quantity(value):
    """A variable-length quantity: 7 bits a byte, most significant first."""
    assert value >= 0
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_file(events):
    """Format 0: events are (tick, bytes), written in tick order (offs first)."""
    body = bytearray()
    body += quantity(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")  # 120 bpm
    now = 0
    for tick, data in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        body += quantity(tick - now) + data
        now = tick
    body += quantity(END - now) + b"\xb0\x7b\x00"  # all notes off, at the end
    body += quantity(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    return header + b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def note(start, length, key, velocity=100):
    end = min(start + length, END - 1)  # every note ends inside the 30 s
    return [(start, bytes([0x90, key, velocity])), (end, bytes([0x80, key, 0]))]


def seconds(s):
    return round(s * TICKS_PER_SECOND)


def melody():
    keys = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62]
    events = []
    for i in range(SECONDS * 4):
        events += note(seconds(i * 0.25), seconds(0.2), keys[i % len(keys)])
    return events


def chords():
    events = []
    for i in range(SECONDS):
        root = 36 + (i * 5) % 12
        for k in range(16):
            events += note(seconds(i), seconds(0.9), root + 3 * k + (k // 4))
    return events


def held():
    events = []
    for key in range(128):
        events += note(0, END - 1, key)
    return events


def held_one():
    return note(0, END - 1, 60)


def dense():
    events = []
    for i in range(SECONDS * 100):
        events += note(seconds(i * 0.01), seconds(0.04), 36 + (i * 7) % 60)
    return events


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_workloads.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, events in [("silence", []), ("melody", melody()), ("chords", chords()),
                         ("held", held()), ("held1", held_one()), ("dense", dense())]:
        with open(os.path.join(out, name + ".mid"), "wb") as f:
            f.write(midi_file(events))


if __name__ == "__main__":
    main()
