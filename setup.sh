#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the tools need.
# Idempotent: the package index is refreshed only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config make lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libxml2-dev libssl-dev libpcre2-dev libflac++-dev libvorbis-dev libogg-dev
  # the General MIDI font of the demo and the SoundFont tests (the benchmark installs its own)
  timgm6mb-soundfont
  # fixtures and reference tools of the tests
  sox libsox-fmt-all flac vorbis-tools sndfile-programs python3-numpy python3-mido xmlstarlet libxml2-utils
  # the X clipboard of the pasteboard, checked against xclip under a private X server
  libx11-dev xvfb xclip
  # real windows of the window system under Xvfb, clicked into by their tests
  # and read back from the X server by ImageMagick's import
  xdotool imagemagick
  # a small window manager that the X suites also run under: the windows'
  # frames, moves, stacking and focus as a desktop gives them
  openbox
  # qxhost plays live: the sound card through RtAudio (ALSA, PulseAudio or
  # PipeWire's stand-in for it, JACK), MIDI keyboards through ALSA's sequencer
  librtaudio-dev libasound2-dev
  # a sound card of the tests' own: PulseAudio's null sink on a private server
  pulseaudio
  # the FluidSynth library the General MIDI benchmark plays the same songs through
  libfluidsynth-dev
  # references for the FFT and the time-stretch oscillators (tests and benchmarks)
  libfftw3-dev rubberband-cli soundstretch librubberband-dev libsoundtouch-dev
  # the toolkit's drawing, images and fonts, and the reference renderer of its tests
  libcairo2-dev libpng-dev libjpeg-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-droid-fallback librsvg2-bin
  # text layout: bidirectional levels, line breaks and grapheme clusters
  libicu-dev
  # fuzz targets (make fuzz): clang and its libFuzzer runtime; the model's
  # floating-point template arguments need clang 18 or later
  clang libclang-rt-14-dev clang-19 libclang-rt-19-dev
  # the checked builds compile with clang 19, whose sanitizers name the
  # functions and lines of a report with its own symbolizer
  llvm-19
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
