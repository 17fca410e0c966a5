#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus (tests/fuzz/corpus/): short sequences of host
calls in the input format that tonebird_fuzz.cpp describes, one per habit.
Usage: tests/fuzz/make_corpus.py [OUT_DIR]"""
import math
import os
import struct
import sys

DISPATCH, SET_PARAMETER, REPLACING, PROCESS, EVENTS, EDITOR, CLICK, WHEEL, CLOSE_ON, RELOAD, \
    CONTROL_STATE, SAMPLE_RATE = range(12)


def dispatch(opcode, index=0, value=0, opt=0.0, extra=b""):
    return bytes([DISPATCH, opcode & 0xFF]) + struct.pack("<iqf", index, value, opt) + extra


def text(s):
    return bytes([len(s)]) + s


def set_parameter(index, value):
    head = bytes([SET_PARAMETER, index]) if 0 <= index < 0x80 else \
        bytes([SET_PARAMETER, 0x80]) + struct.pack("<i", index)
    return head + struct.pack("<f", value)


def render(frames, replacing=True):
    return bytes([REPLACING if replacing else PROCESS]) + struct.pack("<H", frames)


def midi(status, data1, data2, delta=0):
    return bytes([1]) + bytes([delta & 0xFF, status, data1, data2, 0])


def events(entries):
    return bytes([EVENTS]) + struct.pack("<H", len(entries)) + b"".join(entries)


def sysex(delta=0):
    return bytes([5]) + struct.pack("<i", delta)


def unknown(kind, size):
    return bytes([6]) + struct.pack("<ii", kind, size)


NULL_ENTRY = bytes([7])


def editor(request):  # 0 open, 1 close, 2 idle
    return bytes([EDITOR, request])


def click(x, y, buttons, held, dx=0, dy=0):
    return bytes([CLICK, x * 256 // 285, y * 256 // 247, buttons, held, dx & 0xFF, dy & 0xFF])


def wheel(x, y, notches):
    return bytes([WHEEL, x * 256 // 285, y * 256 // 247, 0, 0, 0, 0, notches & 0xFF])


def close_on(moment):  # 0 never, 1 host idle, 2 automation, 3 begin edit
    return bytes([CLOSE_ON, moment])


def sample_rate(rate):
    return bytes([SAMPLE_RATE]) + struct.pack("<f", rate)


NAN = float("nan")
INF = float("inf")
LEFT = 1

seeds = {
    "note": events([midi(0x90, 60, 100)]) + render(512) + events([midi(0x80, 60, 0)]) +
            render(512, replacing=False),
    "long-event-list": events([midi(0x90, n % 128, 1 + n % 127, n) for n in range(300)]) +
                       render(1024),
    "queue-edge": events([midi(0x90, n % 128, 90) for n in range(249)]) +
                  events([midi(0x80, n % 128, 0) for n in range(250)]) + render(64),
    "mixed-event-kinds": events([midi(0x90, 64, 90), sysex(3), NULL_ENTRY, unknown(99, 1 << 30),
                                 midi(0xE0, 127, 127), midi(0xF8, 0, 0), midi(0x40, 200, 200)])
                         + render(256),
    "hostile-parameters": b"".join(set_parameter(i, v) for i in range(12)
                                   for v in (NAN, INF, -INF, 1e30, -1.0, 2.0, 5e-324))
                          + set_parameter(-1, 0.5) + set_parameter(1 << 30, NAN)
                          + events([midi(0x90, 127, 127), midi(0xE0, 127, 127)]) + render(8192),
    "every-opcode": b"".join(dispatch(op) for op in range(0, 81) if op != 1) +
                    dispatch(-1) + dispatch(127) +
                    dispatch(51, extra=text(b"receiveVstMidiEvent")) +
                    dispatch(4, extra=text(b"N" * 200)),
    "extreme-arguments": b"".join(dispatch(op, -2**31, -2**63, -INF) for op in (2, 6, 7, 8, 29, 30,
                                                                              33, 34, 43, 11)) +
                         b"".join(dispatch(op, 2**31 - 1, 2**63 - 1, NAN) for op in (2, 10, 12,
                                                                                   26, 43)) +
                         render(4096),
    "editor": editor(0) + click(110, 83, LEFT, 3, 2, -2) + click(176, 119, LEFT, 2, 1, -1) +
              click(30, 96, LEFT, 0) + wheel(49, 193, 2) + click(30, 31, LEFT, 0) +
              click(30, 31, LEFT, 0) + editor(2) + editor(1) + editor(1) + editor(0) +
              editor(0) + dispatch(1),
    "close-inside-drag": editor(0) + close_on(1) + click(110, 83, LEFT, 7, 3, -3) + editor(0) +
                         close_on(2) + click(176, 119, LEFT, 4, 2, -2) + editor(0) +
                         close_on(3) + click(111, 193, LEFT, 2, 1, 1),
    "reload-and-rates": bytes([RELOAD]) + sample_rate(NAN) + render(64) + sample_rate(8000.0) +
                        events([midi(0x90, 69, 127)]) + render(700) + sample_rate(384000.0) +
                        render(700) + sample_rate(-1.0) + sample_rate(0.0) + bytes([RELOAD]) +
                        bytes([CONTROL_STATE, 1]) + events([midi(0x90, 20, 127)]) + render(512),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
