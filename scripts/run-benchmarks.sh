#!/usr/bin/env bash
# Runs every benchmark that has been built; each prints its own figures. Then one table of the
# headline figures with their goals, from the `SUMMARY what|figure|goal|met` lines the
# benchmarks print (kept in build/bench/summary.txt). BENCH="bench_a bench_b" runs only those.
# The whole run takes about 95 minutes, 22 of them the soak (bench_soak: a 10-minute ride, idle
# and again under load), 11 a ride beside busy processes (bench_away), 4 the flash check
# (bench_flashes: 20 rides of 20 s, two at a time) and 48 the same-ride check (bench_same_ride:
# 90 rides of 30 s).
set -uo pipefail
build_dir=${1:-build}
bench_dir="$build_dir/bench"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe}

# The table's rows in their order, each with the benchmark that measures it.
rows=(
  "analysis/decode ratio|bench_audio_analysis"
  "AAC .m4a analysis/decode ratio|bench_audio_analysis"
  "48 kHz MP3 analysis/decode ratio|bench_audio_analysis"
  "96 kHz FLAC analysis/decode ratio|bench_audio_analysis"
  "peak memory, 5- and 20-minute song|bench_audio_analysis"
  "loudness meter, 5 minutes of stereo|bench_loudness"
  "dataIndex drift, 60 s of playback|bench_audio_drift"
  "engine/bare frame-time ratio|bench_engine_frame"
  "worst-case frame at 1920x1080 through the engine|bench_engine_frame"
  "overlay texts per frame|bench_engine_frame"
  "render: the game's own code per frame|bench_ride"
  "process tick|bench_ride"
  "ghost: CPU per frame, on - off|bench_ghost"
  "ghost: recording memory, 10 min / 3 h|bench_ghost"
  "launcher start-up|bench_launcher_startup"
  "score identity: re-encodings found / false matches|bench_score_identity"
  "ghost: file size per minute|bench_ghost_file"
  "ghost: load of a 10-minute ghost|bench_ghost_file"
  "ghost: found and loaded at a ride's start, 200 songs|bench_ghost_file"
  "top rides: Rides/ for 200 songs|bench_top_rides_size"
  "star colours apart (palette / default), smallest CIEDE2000|bench_star_colours"
  "wall density|bench_wall_density"
  "rate and format agreement|bench_wall_agreement"
  "analysis of an 88-hour module|bench_long_analysis"
  "flashes|bench_flashes"
  "soak: memory in use (malloc), 1 / 5 / 10 min|bench_soak"
  "soak: resident memory, 1 / 5 / 10 min|bench_soak"
  "soak: frame time p50 / p99|bench_soak"
  "soak: dataIndex drift, idle / under load|bench_soak"
  "soak: engine log errors, idle / under load|bench_soak"
  "self-pauses in a ride under load|bench_away"
  "ghost replay: drawn angle against the first ride|bench_ghost_replay"
  "ghost replay: lead against the score difference|bench_ghost_replay"
  "shared ride (Opus): friend's ghost against the sent ride|bench_shared_ride"
  "shared ride (MP3): friend's ghost against the sent ride|bench_shared_ride"
  "ride levels: wall rings with a block, Relaxed / Intense of Standard (median)|bench_ride_levels"
  "ride levels: songs in level order|bench_ride_levels"
  "ride levels: hits per minute, Relaxed / Standard (wall seeker, hands off)|bench_ride_levels"
  "ride levels: threshold at the 3-hour cap|bench_ride_levels"
  "stereo: ordinary files as the mean / inverted copies within 5 points|bench_stereo_rule"
  "same ride: songs x steerings x conditions with every ride identical|bench_same_ride"
)

shopt -s nullglob
benches=()
for b in "$bench_dir"/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ -n "${BENCH:-}" ] && [[ " $BENCH " != *" $name "* ]]; then continue; fi
  benches+=("$b")
done
if [ ${#benches[@]} -eq 0 ]; then
  echo "No benchmarks are built yet."
  exit 0
fi

virtual_screen=(xvfb-run -a -s "-screen 0 1920x1200x24 +extension GLX -noreset")
run=()
[ -z "${DISPLAY:-}" ] && run=("${virtual_screen[@]}")
summary="$bench_dir/summary.txt"
: >"$summary"
failed=()
for b in "${benches[@]}"; do
  name=$(basename "$b")
  echo "== $name"
  start=$SECONDS
  on=("${run[@]}")
  # The soak types random keys into the focused window: never on a real desktop.
  [ "$name" = bench_soak ] && on=("${virtual_screen[@]}")
  "${on[@]}" "$b" | tee "$bench_dir/$name.out" | grep -v '^SUMMARY '
  status=${PIPESTATUS[0]}
  echo "   ($name took $((SECONDS - start)) s)"
  [ "$status" -eq 0 ] || failed+=("$name")
  sed -n "s/^SUMMARY \(.*\)$/\1|$name/p" "$bench_dir/$name.out" >>"$summary"
done

# A row whose benchmark is not built says so; a built one that printed nothing failed.
echo
echo "== summary"
{
  printf 'measure\tfigure\tgoal\tmet\n'
  for row in "${rows[@]}"; do
    what=${row%|*}
    bench=${row##*|}
    line=$(grep -F "$what|" "$summary" | head -n 1)
    if [ -n "$line" ]; then
      IFS='|' read -r _ figure goal met _ <<<"$line"
      printf '%s\t%s\t%s\t%s\n' "$what" "$figure" "$goal" "$met"
    elif [ ! -x "$bench_dir/$bench" ]; then
      printf '%s\tnot built (%s)\t\t\n' "$what" "$bench"
    elif [ -n "${BENCH:-}" ] && [[ " $BENCH " != *" $bench "* ]]; then
      printf '%s\tnot run\t\t\n' "$what"
    else
      printf '%s\tno figure (%s failed)\t\t\n' "$what" "$bench"
    fi
  done
  # Rows no list above knows of yet.
  while IFS='|' read -r what figure goal met _; do
    known=0
    for row in "${rows[@]}"; do [ "${row%|*}" = "$what" ] && known=1; done
    [ $known -eq 1 ] || printf '%s\t%s\t%s\t%s\n' "$what" "$figure" "$goal" "$met"
  done <"$summary"
} | awk -F '\t' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } rows = NR }
  END { for (r = 1; r <= rows; r++) printf "%-*s  %-*s  %-*s  %s\n", width[1], cell[r, 1], width[2], cell[r, 2],
                                            width[3], cell[r, 3], cell[r, 4] }'

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
