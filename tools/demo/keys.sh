#!/usr/bin/env bash
# Makes the tree's demo instrument in a folder: its program and performance
# documents, and the three plucked waves they map, made here with sox.
#
#     keys.sh FOLDER
set -euo pipefail
instrument=${1:?usage: keys.sh FOLDER}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$instrument/Samples"
cp "$here/DemoKeys.qxprog" "$here/DemoKeys.qxperf" "$instrument/"
for note in C3:130.813 C4:261.626 C5:523.251; do
  sox -q -n -r 44100 -b 16 -c 1 "$instrument/Samples/${note%%:*}.wav" \
    synth 2.5 pluck "${note##*:}" fade q 0.003 2.5 0.3 norm -3
done
