#!/usr/bin/env python3
"""Writes a short standard MIDI file: one track, 120 bpm, the given notes
one after another (KEY:BEATS,...), velocity 100."""
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def main():
    path, notes = sys.argv[1], sys.argv[2]
    ticks = 480
    track = vlq(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")
    for item in notes.split(","):
        key, beats = item.split(":")
        track += vlq(0) + bytes([0x90, int(key), 100])
        track += vlq(int(float(beats) * ticks)) + bytes([0x80, int(key), 0])
    track += vlq(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main()
