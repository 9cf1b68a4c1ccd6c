#!/usr/bin/env bash
# Plays the engine as users play it, in a build that counts where its time
# goes (QX_PROFILE_GENERATE), for the release build to be laid out by: the
# demo's instrument, and General MIDI songs on each Debian SoundFont there
# is, a light one and a dense one, from a state written by qxbank and
# restored by the host, at a small block and a large one.
#
#     train.sh BUILD
set -euo pipefail
build=${1:?usage: train.sh BUILD}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
host="$build/bin/qxhost"
qxbank="$build/bin/qxbank"
bundle="$build/Quillo.component"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bars=8
seconds=$((bars * 2 + 1)) # 120 bpm, four beats a bar, and the last release
python3 "$here/demo/gmsong.py" "$work/light.mid" "$bars" >"$work/light.slots"
python3 "$root/bench/densesong.py" "$work/dense.mid" "$bars" >"$work/dense.slots"

render() { # STATE MIDI SECONDS
  for block in 64 512; do
    "$host" render "$bundle" --state-in "$1" --midi "$2" -o "$work/out.wav" --seconds "$3" --rate 44100 \
      --block "$block" >/dev/null
  done
}

"$here/demo/keys.sh" "$work/keys"
python3 "$here/demo/melody.py" "$work/melody.mid" 48:0.8,60:0.8,64:0.8,67:0.8,72:1.6,60:0.4,64:0.4,67:0.4,72:0.4
"$qxbank" state "$work/keys/DemoKeys.qxperf" -o "$work/keys.aupreset" >/dev/null
render "$work/keys.aupreset" "$work/melody.mid" 8

for font in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
  [ -f "$font" ] || continue
  for song in light dense; do
    slots=()
    while read -r slot; do slots+=(--slot "$slot"); done <"$work/$song.slots"
    "$qxbank" state "$font" "${slots[@]}" -o "$work/song.aupreset" >/dev/null
    render "$work/song.aupreset" "$work/$song.mid" "$seconds"
  done
done
