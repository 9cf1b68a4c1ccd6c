#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for a bounded time each:
#   tests/fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
# Each target starts from its seeds and past findings (read only) and grows
# a working corpus in BUILD_DIR/fuzz-corpus/<target>; what crashes, hangs
# or asks for too much memory lands in BUILD_DIR/fuzz-findings/<target>/,
# to be mended and then copied into tests/fuzz/findings/<target>/.
set -uo pipefail
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz-*; do targets+=("$(basename "$program" | sed 's/^fuzz-//')"); done
fi
failed=()
for target in "${targets[@]}"; do
  work=$build/fuzz-corpus/$target
  found=$build/fuzz-findings/$target
  mkdir -p "$work" "$found"
  seeds=("$source_dir/corpus/$target")
  [ -d "$source_dir/findings/$target" ] && seeds+=("$source_dir/findings/$target")
  echo "fuzz: $target for ${seconds}s"
  # A single allocation above 256 MB, 2 GB in all, or 10 s on one input
  # is a finding like a crash.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz-$target" -max_total_time="$seconds" -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10 \
    -max_len=8192 -artifact_prefix="$found/" "$work" "${seeds[@]}" \
    >"$build/fuzz-$target.log" 2>&1 || failed+=("$target")
  grep -E "DONE|SUMMARY" "$build/fuzz-$target.log" | tail -1
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (see $build/fuzz-<target>.log and $build/fuzz-findings/)"
  exit 1
fi
echo "fuzz: no findings"
