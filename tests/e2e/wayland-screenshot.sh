#!/usr/bin/env bash
# The README's picture of a ride on a Wayland desktop (docs/wayland-ride.png): Weston's screen,
# nested in an Xvfb, with the ride's window and the title bar libdecor's plugin draws on it, as
# the end-to-end test WaylandRide keeps it while the tunnel moves:
#
#   tests/e2e/wayland-screenshot.sh [build folder] [picture]
#                                   (defaults: build, docs/wayland-ride.png)
#
# Needs the e2e_tests target built, Weston and Xvfb (scripts/install-deps.sh --dev) and the
# libdecor-0-plugin-1-cairo package (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
picture=$(realpath -m "${2:-docs/wayland-ride.png}")

kept="$build/tests/e2e-artifacts/WaylandRide/wayland-ride.png"
rm -f "$kept"
SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "$build/tests/e2e_tests" --gtest_filter='WaylandRide.*'
if [ ! -f "$kept" ]; then
  echo "The test kept no picture (skipped: is Weston installed?); $picture is unchanged." >&2
  exit 1
fi
cp "$kept" "$picture"
echo "$picture"
