#!/usr/bin/env python3
"""Writes a dense General MIDI song as a standard MIDI file (format 1,
120 bpm): all sixteen channels play at once, fifteen instruments and the
drums on channel 10. Every bar changes chord on every channel at its
downbeat (pads, strings, choir, organ and brass hold four-note chords,
keyboards and guitar strike theirs on each beat, the bass walks in
eighths, five lead voices run in eighths and sixteenths), so a downbeat
holds some sixty note-ons beside the note-offs of the bar before: the
chord change a benchmark of note-on bursts is about.

    densesong.py OUT.mid [BARS]

Prints the channels and programs it used, one "CHANNEL:BANK:PROGRAM" per
line, as gmsong.py does."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "demo"))
from gmsong import TICKS, note, track  # noqa: E402

DRUMS = 9
# channel (from 0) -> (program, role)
PARTS = {
    0: (0, "strike"),    # piano
    1: (4, "strike"),    # electric piano
    2: (24, "strike"),   # nylon guitar
    3: (33, "bass"),     # finger bass
    4: (40, "run16"),    # violin
    5: (48, "hold"),     # strings
    6: (52, "hold"),     # choir
    7: (56, "run8"),     # trumpet
    8: (61, "hold"),     # brass section
    10: (65, "run8"),    # alto sax
    11: (73, "run16"),   # flute
    12: (80, "run8"),    # square lead
    13: (88, "hold"),    # new age pad
    14: (11, "strike"),  # vibraphone
    15: (19, "hold"),    # church organ
    DRUMS: (0, "drums"),
}

# Four-note chords, one a bar: C, A minor, F, G, E minor, D minor.
CHORDS = [(48, 52, 55, 60), (45, 48, 52, 57), (41, 45, 48, 53), (43, 47, 50, 55), (40, 43, 47, 52),
          (38, 41, 45, 50)]
SCALE = [0, 2, 4, 5, 7, 9, 11, 12]


def song(bars):
    beat = TICKS
    tempo = [(0, 0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")),
             (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    parts = {c: [(0, 0, bytes([0xC0 | c, p]))] for c, (p, _) in PARTS.items()}
    for bar in range(bars):
        at = bar * 4 * beat
        chord = CHORDS[bar % len(CHORDS)]
        for c, (_, role) in PARTS.items():
            events = parts[c]
            lift = 12 * (c % 3)  # spread the voices over the keyboard
            if role == "hold":
                for key in chord:
                    note(events, c, key + lift, at, 4 * beat - 10, 72)
            elif role == "strike":
                for b in range(4):
                    for key in chord:
                        note(events, c, key + 12 + lift // 2, at + b * beat, beat - 30, 88)
            elif role == "bass":
                for e in range(8):
                    note(events, c, chord[0] - 12 + SCALE[e % 4 * 2 % 8], at + e * beat // 2, beat // 2 - 20, 100)
            elif role in ("run8", "run16"):
                steps = 8 if role == "run8" else 16
                length = 4 * beat // steps
                for s in range(steps):
                    key = chord[0] + 24 + SCALE[(s + bar + c) % len(SCALE)]
                    note(events, c, key, at + s * length, length - 10, 90)
            else:
                for e in range(8):
                    note(events, c, 42, at + e * beat // 2, beat // 4, 70)
                for b in (0, 2):
                    note(events, c, 36, at + b * beat, beat // 2, 110)
                for b in (1, 3):
                    note(events, c, 38, at + b * beat, beat // 2, 100)
                note(events, c, 49, at, 2 * beat, 90)
    return [track(tempo)] + [track(parts[c]) for c in sorted(parts)]


def main():
    path = sys.argv[1]
    bars = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    tracks = song(bars)
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS))
        for t in tracks:
            f.write(t)
    for channel in sorted(PARTS):
        print(f"{channel + 1}:{128 if channel == DRUMS else 0}:{PARTS[channel][0]}")


if __name__ == "__main__":
    main()
