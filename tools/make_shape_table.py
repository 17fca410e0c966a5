#!/usr/bin/python3
"""Writes synth/shape_table_values.inc: the envelopes' shape table as float
literals, entry i = tanh(2 pi i / 2048 - pi) computed in double precision and
rounded to the nearest float, so that the plug-in holds it as constant data
instead of computing it when an engine is made. tests/synth/shape_table_test
checks every entry against the formula.

Run from anywhere: tools/make_shape_table.py [OUT_FILE]. The output is byte
for byte the same on every run.
"""
import math
import os
import struct
import sys

SIZE = 2048
PI = 3.14159265358979323846


def entry(i):
    x = 2.0 * PI * i / SIZE - PI  # as the engine's double arithmetic orders it
    return struct.unpack("<f", struct.pack("<f", math.tanh(x)))[0]


def literal(value):
    """The float as an exact hexadecimal literal."""
    if value == 0.0:
        return "0.0f"
    mantissa, _, exponent = value.hex().partition("p")
    return "%sp%sf" % (mantissa.rstrip("0").rstrip(".") if "." in mantissa else mantissa, exponent)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "synth", "shape_table_values.inc")
    lines = ["// Written by tools/make_shape_table.py; do not edit.",
             "// tanh(2 pi i / 2048 - pi) rounded to float, for i = 0..2047."]
    values = [literal(entry(i)) for i in range(SIZE)]
    for start in range(0, SIZE, 4):
        lines.append(", ".join(values[start:start + 4]) + ",")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
