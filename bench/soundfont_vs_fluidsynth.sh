#!/usr/bin/env bash
# General MIDI playback against FluidSynth, in one run:
#   render  the demo song (tools/demo/gmsong.py) and a dense sixteen-channel
#           song (bench/densesong.py) with each SoundFont, through qxhost
#           (the state made by qxbank, then the render) and through
#           FluidSynth's fast file render, in blocks of 512, 256, 128 and 64
#           frames (BLOCKS, a list, chooses others);
#   load    a large SoundFont alone: our import (qxbank info; qxbank state
#           also writes the state) and the restore of that state in qxhost
#           against FluidSynth loading it and rendering an empty song;
#           medians of LOAD_RUNS runs.
# Prints both times and the ratio ours / FluidSynth (below 1: we are faster),
# and a checksum of our render, the same from run to run while the render is.
# Ours renders through the host's road: the state is made, restored, played.
#
#   bench/soundfont_vs_fluidsynth.sh [BUILD] [BARS]
# BUILD defaults to build/bench (a release build, made here when missing);
# RENDER_FONTS (a list) and LOAD_FONT choose the fonts; RENDER_FONTS="" skips
# the renders. Every timed command runs pinned to one core (PIN_CORE, the
# last core by default; PIN_CORE="" leaves them free), as a host's audio
# thread runs: unpinned, a render wakes across cores and pays for it.
# FluidSynth runs without its reverb and chorus, which the sampler's render
# does not add either, and at the instance's polyphony (128 voices) and
# interpolation (a SoundFont's zones play linear, the quality Draft), so both
# render alike. Block by block, in one process and at equal interpolation,
# the benchmark bench_gm_vs_fluidsynth compares the same songs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/bench}
bars=${2:-32}
blocks=${BLOCKS:-512 256 128 64}
render_fonts=${RENDER_FONTS-/usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2}
load_font=${LOAD_FONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}

# The reference player and the large font are big: only this script needs them.
missing=()
command -v fluidsynth >/dev/null || missing+=(fluidsynth)
[ -f /usr/share/sounds/sf2/FluidR3_GM.sf2 ] || missing+=(fluid-soundfont-gm)
[ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ] || missing+=(timgm6mb-soundfont)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build/bin/qxhost" ] || [ ! -x "$build/bin/qxbank" ] || [ ! -d "$build/Quillo.component" ]; then
  cmake -G Ninja -Wno-dev -S "$root" -B "$build" -DQX_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-2}" --target qxhost qxbank Quillo
fi

pin=()
core=${PIN_CORE-$(($(nproc) - 1))}
if [ -n "$core" ] && command -v taskset >/dev/null; then pin=(taskset -c "$core"); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall and processor seconds of one command, its output dropped. The
# machine may be shared, so both are printed; the ratios are of processor time.
# The children's time is read before the command too: a python3 reached
# through a wrapper (pyenv's shims) starts with the time of the wrapper's own
# children already counted, a tenth of a second that would land on both sides.
timed() {
  python3 -c '
import resource, subprocess, sys, time
def cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
before = cpu()
t = time.perf_counter()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - t
print(f"{wall:.3f} {cpu() - before:.3f}")' "$@"
}
sum() { python3 -c "import sys; print(f'{float(sys.argv[1]) + float(sys.argv[2]):.3f}')" "$1" "$2"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / max(float(sys.argv[2]), 1e-6):.2f}')" "$1" "$2"; }

# The players' polyphony and interpolation, matched.
voices=128
echo "interp 1" >"$work/fluid.cfg"
fluid=(fluidsynth -ni -q -R 0 -C 0 -r 44100 -o synth.polyphony="$voices" -f "$work/fluid.cfg")

python3 "$root/tools/demo/gmsong.py" "$work/demo.mid" "$bars" >"$work/demo.slots"
python3 "$here/densesong.py" "$work/dense.mid" "$bars" >"$work/dense.slots"
length=$((bars * 2 + 1)) # 120 bpm, four beats a bar, and the last release

for render_font in $render_fonts; do
  for song in demo dense; do
    slots=()
    while read -r slot; do slots+=(--slot "$slot"); done <"$work/$song.slots"
    read -r state_wall state_cpu < <(timed "${pin[@]}" "$build/bin/qxbank" state "$render_font" "${slots[@]}" -o "$work/song.aupreset")
    read -r restore_wall restore_cpu < <(timed "${pin[@]}" "$build/bin/qxhost" render "$build/Quillo.component" \
      --state-in "$work/song.aupreset" -o "$work/restore.wav" --seconds 0.01)
    # Playing alone is the render less the restore of the same state;
    # FluidSynth renders in blocks of the same size.
    for block in $blocks; do
      read -r render_wall render_cpu < <(timed "${pin[@]}" "$build/bin/qxhost" render "$build/Quillo.component" \
        --state-in "$work/song.aupreset" --midi "$work/$song.mid" -o "$work/ours.wav" --seconds "$length" \
        --rate 44100 --block "$block")
      read -r fluid_wall fluid_cpu < <(timed "${pin[@]}" "${fluid[@]}" -o audio.period-size="$block" \
        -F "$work/fluid.wav" "$render_font" "$work/$song.mid")
      ours_wall=$(sum "$state_wall" "$render_wall")
      ours_cpu=$(sum "$state_cpu" "$render_cpu")
      playing_cpu=$(python3 -c "import sys; print(f'{max(float(sys.argv[1]) - float(sys.argv[2]), 0):.3f}')" \
        "$render_cpu" "$restore_cpu")
      echo "render $song song, $(basename "$render_font"), ${length} s, ${block} frames a block," \
        "${voices} voices and linear interpolation on both:" \
        "whole road ours ${ours_cpu} s cpu (${ours_wall} s wall: qxbank state ${state_cpu}," \
        "qxhost restoring the state ${restore_cpu}, playing ${playing_cpu})," \
        "fluidsynth ${fluid_cpu} s cpu (${fluid_wall} s wall), ratio $(ratio "$ours_cpu" "$fluid_cpu");" \
        "playing alone ours ${playing_cpu} s, fluidsynth ${fluid_cpu} s, ratio $(ratio "$playing_cpu" "$fluid_cpu");" \
        "our render's checksum $(md5sum "$work/ours.wav" | cut -c1-8)"
    done
  done
done

python3 "$root/tools/demo/gmsong.py" "$work/empty.mid" 0 >/dev/null
# The load figures are short runs on a shared machine: each is the median of
# LOAD_RUNS runs (5 by default), ours and FluidSynth's taken in turn.
load_runs=${LOAD_RUNS:-5}
median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }
fload=() info=() load=() lrestore=()
for ((run = 0; run < load_runs; run++)); do
  read -r fload_wall fload_cpu < <(timed "${pin[@]}" "${fluid[@]}" -F "$work/empty.wav" "$load_font" "$work/empty.mid")
  read -r info_wall info_cpu < <(timed "${pin[@]}" "$build/bin/qxbank" info "$load_font")
  read -r load_wall load_cpu < <(timed "${pin[@]}" "$build/bin/qxbank" state "$load_font" -o "$work/load.aupreset")
  read -r lrestore_wall lrestore_cpu < <(timed "${pin[@]}" "$build/bin/qxhost" render "$build/Quillo.component" \
    --state-in "$work/load.aupreset" -o "$work/restore.wav" --seconds 0.01)
  fload+=("$fload_cpu") info+=("$info_cpu") load+=("$load_cpu") lrestore+=("$lrestore_cpu")
done
fload_cpu=$(median "${fload[@]}") info_cpu=$(median "${info[@]}") load_cpu=$(median "${load[@]}")
lrestore_cpu=$(median "${lrestore[@]}")
state_mb=$(python3 -c "import os, sys; print(f'{os.path.getsize(sys.argv[1]) / 1e6:.1f}')" "$work/load.aupreset")
echo "load $(basename "$load_font"), medians of ${load_runs} runs of cpu time: fluidsynth ${fload_cpu} s;" \
  "our import (qxbank info) ${info_cpu} s, ratio $(ratio "$info_cpu" "$fload_cpu");" \
  "import and state written (qxbank state) ${load_cpu} s, ratio $(ratio "$load_cpu" "$fload_cpu");" \
  "restoring its ${state_mb} MB state (qxhost) ${lrestore_cpu} s, ratio $(ratio "$lrestore_cpu" "$fload_cpu")"
