#!/usr/bin/env bash
# The main job: load the plug-in bundle in our own host, make the instance
# state of a real instrument (the tree's demo program, its waves made here
# with sox) and play a short MIDI file through it into build/demo.wav, by
# the Audio Unit calls alone; then the same road for a General MIDI
# SoundFont from Debian and a short song on four channels, into
# build/demo-gm.wav. Last, the editor window as the host opens it, into
# build/editor.png.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bundle="$build/Quillo.component"
host="$build/bin/qxhost"
qxbank="$build/bin/qxbank"
instrument="$build/demo/instrument"

mkdir -p "$build/demo"
# The instance's whole listing goes to a file; the summary to the screen.
"$host" info "$bundle" >"$build/demo/info.txt"
info="$build/demo/info.txt"
echo "demo: $(sed -n 's/^Component *//p' "$info"), $(sed -n 's/^Parameters *//p' "$info") parameters," \
  "$(sed -n 's/^Presets *//p' "$info") presets (listed in $info)"
"$here/demo/keys.sh" "$instrument"
python3 "$here/demo/melody.py" "$build/demo/melody.mid" 48:0.8,60:0.8,64:0.8,67:0.8,72:1.6
"$qxbank" state "$instrument/DemoKeys.qxperf" -o "$build/demo/DemoKeys.aupreset"
"$host" render "$bundle" --state-in "$build/demo/DemoKeys.aupreset" --midi "$build/demo/melody.mid" \
  -o "$build/demo.wav" --rate 44100

# The engine leaves program changes alone: the state's performance plays
# on each channel the preset the song's program change names, each slot
# turned down as a user mixing four channels would, so the sum does not clip.
font=${QX_GM_FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
python3 "$here/demo/gmsong.py" "$build/demo/gmsong.mid" 4 >"$build/demo/gmsong.slots"
slots=()
while read -r slot; do slots+=(--slot "$slot:-9"); done <"$build/demo/gmsong.slots"
"$qxbank" state "$font" "${slots[@]}" -o "$build/demo/gm.aupreset"
"$host" render "$bundle" --state-in "$build/demo/gm.aupreset" --midi "$build/demo/gmsong.mid" \
  -o "$build/demo-gm.wav" --rate 44100
"$host" view "$bundle" -o "$build/editor.png"
echo "demo: $build/demo.wav, $build/demo-gm.wav and $build/editor.png"
