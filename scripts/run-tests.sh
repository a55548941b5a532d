#!/usr/bin/env bash
# Runs the whole test suite inside a virtual X server of its own, with Mesa's software renderer
# and SDL's dummy audio driver unless one is chosen, so engine and end-to-end tests need nothing
# else, and a desktop's screen size, window manager or load of windows changes nothing.
# TEST_REAL_DISPLAY=1 runs it on $DISPLAY instead. TEST_SCREEN=1280x720 gives the virtual X
# server another screen size (every test passes on any screen from 1280x720 up).
set -euo pipefail
build_dir=${1:-build}
# Sanitizer builds: leaks of system libraries listed here are not ours to fix.
# intercept_tls_get_addr=0: the runtime's guess at a thread's dynamic TLS bounds can misread its
# own heap and crash the leak checker at exit (tests/support/LeakSuppressions.cpp.in says more).
# The game programs the end-to-end tests start inherit both.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/lsan.supp:intercept_tls_get_addr=0}
cd "$build_dir"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe}

ctest_cmd=(ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 600)
# TEST_LABELS narrows the run to some areas, e.g. TEST_LABELS='game|audio'.
if [ -n "${TEST_LABELS:-}" ]; then
  ctest_cmd+=(-L "$TEST_LABELS")
fi
if [ "${TEST_REAL_DISPLAY:-0}" = 1 ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "TEST_REAL_DISPLAY=1 needs a display, and DISPLAY is not set." >&2
    exit 2
  fi
  exec "${ctest_cmd[@]}"
fi
# -noreset: Xvfb otherwise resets whenever its last client leaves, and a test that connects
# during the reset is refused, as if there were no display at all. xvfb-run sets DISPLAY to its
# own server for the tests, whatever the caller's was.
screen=${TEST_SCREEN:-1920x1200}
if ! [[ "$screen" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "TEST_SCREEN must read WIDTHxHEIGHT, e.g. 1280x720; it reads \"$screen\"." >&2
  exit 2
fi
exec xvfb-run -a -s "-screen 0 ${screen}x24 +extension GLX -noreset" "${ctest_cmd[@]}"
