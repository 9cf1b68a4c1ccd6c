#!/usr/bin/env python3
"""Writes a short General MIDI song as a standard MIDI file (format 1,
120 bpm): a piano melody, a bass line, string chords and a drum pattern,
each on its own channel with its program change, the drums on channel 10.

    gmsong.py OUT.mid [BARS]

Prints the channels and programs it used, one "CHANNEL:BANK:PROGRAM" per
line (channels counted from 1, bank 128 for the drum channel), the form
`qxbank state --slot` takes."""
import struct
import sys

TICKS = 480  # per beat

# (channel from 0, program, name)
PIANO, BASS, STRINGS, DRUMS = 0, 1, 2, 9
PROGRAMS = {PIANO: 0, BASS: 33, STRINGS: 48, DRUMS: 0}

# One bar of four beats, repeated: C, A minor, F, G.
CHORDS = [(48, 52, 55), (45, 48, 52), (41, 45, 48), (43, 47, 50)]
MELODY = [(72, 1), (76, 1), (79, 1), (76, 1), (74, 1), (72, 1), (69, 2),
          (69, 1), (72, 1), (77, 1), (72, 1), (71, 1), (74, 1), (79, 2)]
KICK, SNARE, HAT = 36, 38, 42


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    """events: (tick, order, bytes); note-offs sort before note-ons at one tick."""
    body = b""
    now = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        body += vlq(tick - now) + data
        now = tick
    body += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def note(events, channel, key, start, length, velocity):
    events.append((start, 1, bytes([0x90 | channel, key, velocity])))
    events.append((start + length, 0, bytes([0x80 | channel, key, 0])))


def song(bars):
    beat = TICKS
    tempo = [(0, 0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")),
             (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    parts = {}
    for channel, program in PROGRAMS.items():
        parts[channel] = [(0, 0, bytes([0xC0 | channel, program]))]
    for bar in range(bars):
        at = bar * 4 * beat
        low = CHORDS[bar % len(CHORDS)]
        for key in low:
            note(parts[STRINGS], STRINGS, key + 12, at, 4 * beat - 20, 70)
        for b, offset in enumerate((0, 7, 12, 7)):
            note(parts[BASS], BASS, low[0] - 12 + offset, at + b * beat, beat - 40, 96)
        for b in range(8):
            note(parts[DRUMS], DRUMS, HAT, at + b * beat // 2, beat // 4, 70)
        for b in (0, 2):
            note(parts[DRUMS], DRUMS, KICK, at + b * beat, beat // 2, 110)
        for b in (1, 3):
            note(parts[DRUMS], DRUMS, SNARE, at + b * beat, beat // 2, 100)
    at = 0
    while at < bars * 4 * beat:
        for key, beats in MELODY:
            if at >= bars * 4 * beat:
                break
            note(parts[PIANO], PIANO, key, at, beats * beat - 30, 100)
            at += beats * beat
    return [track(tempo)] + [track(parts[c]) for c in sorted(parts)]


def main():
    path = sys.argv[1]
    bars = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    tracks = song(bars)
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS))
        for t in tracks:
            f.write(t)
    for channel in sorted(PROGRAMS):
        print(f"{channel + 1}:{128 if channel == DRUMS else 0}:{PROGRAMS[channel]}")


if __name__ == "__main__":
    main()
