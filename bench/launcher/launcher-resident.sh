#!/usr/bin/env bash
# The launcher's resident size once its window is on the screen, and the shared libraries it has
# mapped then (the fingerprint's Chromaprint and FFmpeg's libraries named if they are there).
# A first start, from a fresh copy of the game's folder, like bench_launcher_startup's:
#
#   xvfb-run -a bench/launcher/launcher-resident.sh [game folder]      (default: build/bin)
#
# Needs xdotool.
set -euo pipefail
game=$(realpath "${1:-build/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$game" "$work/bin"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
"$work/bin/sonorail" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
sleep 1  # whatever the start left to a thread of its own has had its time
grep VmRSS "/proc/$pid/status"
libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u)
echo "shared libraries mapped: $(wc -l <<<"$libraries")"
echo "of the fingerprint's: $(grep -o -E '(libchromaprint|libav[a-z]+|libsw[a-z]+)\.so[.0-9]*' <<<"$libraries" | tr '\n' ' ')"
kill "$pid"
wait "$pid" 2>/dev/null || true
