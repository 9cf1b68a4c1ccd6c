#!/usr/bin/env bash
# The main job: load the plug-in bundle in our own host, show what it
# offers, render a short note list into build/demo.wav and say what was written.
set -euo pipefail
build=${1:-build}
bundle="$build/Quillo.component"
host="$build/bin/qxhost"
"$host" info "$bundle"
"$host" render "$bundle" -o "$build/demo.wav" --seconds 3 --rate 48000 --tempo 120 \
  --notes 60:100:0:0.5,64:90:0.5:0.5,67:80:1:0.5,72:110:1.5:1
