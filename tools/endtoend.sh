#!/usr/bin/env bash
# A user's road through the editor, by hand: makes three WAV files named
# with their notes (a tone at each note, made with sox) and a short song
# as a standard MIDI file in a folder, then prints the commands that open
# the editor in a window (on a desktop, or under Xvfb), play the song
# through what was built there and list the saved bank.
#   tools/endtoend.sh [BUILD] [FOLDER]     (defaults: build, BUILD/endtoend)
# The end-to-end test makes its files with this script too; the line
# "song KEY:START:LENGTH,..." tells it the song's notes (seconds).
set -euo pipefail
build=${1:-build}
work=${2:-$build/endtoend}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# C3 and C5 are square waves, C4 a sawtooth: their harmonics tell which
# sample a note plays.
for sample in C3:48:square C4:60:sawtooth C5:72:square; do
  IFS=: read -r note key shape <<<"$sample"
  hz=$(python3 -c "print(440 * 2 ** (($key - 69) / 12))")
  sox -q -n -r 44100 -b 16 -c 1 "$work/Keys_$note.wav" synth 3 "$shape" "$hz" vol 0.5
done

# Notes held 0.6 s, 1.6 s apart, so that each release is over before the
# next note starts; 120 beats a minute, 480 ticks a beat.
song=""
at=0.2
for key in 48 50 57 60 62 69 72 76; do
  song+="${song:+,}$key:$at:0.6"
  at=$(python3 -c "print(round($at + 1.6, 3))")
done
python3 - "$work/song.mid" "$song" <<'EOF'
import struct, sys
path, notes = sys.argv[1], sys.argv[2]
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
events = []
for item in notes.split(","):
    key, start, length = item.split(":")
    on = round(float(start) * 960)
    events += [(on, 0x90, int(key), 100), (on + round(float(length) * 960), 0x80, int(key), 0)]
events.sort(key=lambda e: e[0])
track, last = vlq(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big"), 0
for tick, status, key, velocity in events:
    track += vlq(tick - last) + bytes([status, key, velocity])
    last = tick
track += vlq(0) + b"\xff\x2f\x00"
with open(path, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
EOF

echo "song $song"
cat <<EOF
Made $work/Keys_C3.wav, Keys_C4.wav, Keys_C5.wav and song.mid.

Open the editor in a window (on a desktop as it is; without one, first
start a private X server: Xvfb :5 -screen 0 1400x1060x24 & export DISPLAY=:5):

  $build/bin/qxhost view $build/Quillo.component --x11 -o $work/view.png --state-out $work/work.aupreset

There, drag the three WAV files from a file manager onto the slot column,
play a key on the region map's keyboard strip, open "Sounds" and set the
release and the filter, pick an effect bus as a send, put a reverb on that
effect slot, save the bank with "Save" as $work/Keys.qxbank, and close the
window: its state is written then. Play the song through it and list the bank:

  $build/bin/qxhost render $build/Quillo.component --state-in $work/work.aupreset --midi $work/song.mid -o $work/song.wav
  $build/bin/qxbank info $work/Keys.qxbank
EOF
