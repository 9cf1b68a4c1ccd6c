#!/usr/bin/env bash
# The main job: show the plug-in bundle the build laid out.
set -euo pipefail
build=${1:-build}
bundle="$build/Quillo.component"
echo "Bundle $bundle:"
find "$bundle" -mindepth 1 | sort | sed "s|^$bundle/|  |"
