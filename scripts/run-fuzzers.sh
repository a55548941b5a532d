#!/usr/bin/env bash
# Builds the fuzzers (tests/fuzz) in their own build folder with clang and runs each for
# FUZZ_SECONDS (default 180) on its seed corpus in tests/fuzz/<target>/corpus. What a run finds
# (crash, hang, leak) stops it with the input saved in the build folder's fuzz-findings/, and
# this script fails. New inputs a run discovers stay in the build folder, not in the repository:
# only the seeds and the inputs of faults we fixed are kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-180}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DSONORAIL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  --log-level=WARNING
cmake --build "$build_dir" -j "$jobs"

# The profile fuzzers write a file per input; a memory-backed folder spares the disk its fsyncs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp
# Inputs past these sizes only take longer per run; modules are rendered in full, so theirs is
# the smallest.
declare -A max_len=([profile]=4096 [score_key]=1024 [song_print]=8192 [ghost]=16384 [ride_history]=4096
                    [ride_file]=16384 [pack]=65536 [dmd]=16384 [dft]=16384 [png]=16384 [bmp]=16384 [wav]=16384
                    [audio_stream]=16384 [audio_module]=8192)
failed=()
for target in profile score_key song_print ghost ride_history ride_file pack dmd dft png bmp wav audio_stream \
              audio_module; do
  work="$build_dir/fuzz-work/$target"
  findings="$build_dir/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  echo "== $target: ${seconds} s"
  if "$build_dir/bin/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 \
       -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
       "$work" "tests/fuzz/$target/corpus" >"$build_dir/fuzz-$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$build_dir/fuzz-$target.log" | tail -2
  else
    tail -40 "$build_dir/fuzz-$target.log"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzers that found a fault: ${failed[*]} (inputs in $build_dir/fuzz-findings/)" >&2
  exit 1
fi
