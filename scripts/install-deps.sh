#!/usr/bin/env bash
# The one list of Debian packages Sonorail needs. Without options: what building and running
# the game need (`make run`, `make build`, `make install`, `make deb`). With --dev: the tests,
# benchmarks and fuzzers' extras too (`make test`, `make bench`, `make fuzz`, CI).
# Installs only what is missing; touches nothing when everything is there.
set -euo pipefail

dev=0
for argument in "$@"; do
  case "$argument" in
    --dev) dev=1 ;;
    *) echo "usage: $0 [--dev]" >&2; exit 2 ;;
  esac
done

packages=(
  # toolchain; dpkg-shlibdeps (dpkg-dev) computes the Debian package's dependencies
  build-essential cmake pkg-config dpkg-dev
  # engine: window, input, OpenGL, resource pack, images; Mesa's driver draws the ride
  libsdl2-dev libgl-dev libgl1-mesa-dri libzip-dev libstb-dev
  # audio: decoders, and the FFT that the spectrum and the fingerprint share
  libmpg123-dev libsndfile1-dev libopenmpt-dev libfftw3-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # launcher, and the fonts standing in for its Tahoma and Comic Sans
  qt6-base-dev fonts-dejavu-extra fonts-comic-neue
  # on a Wayland desktop: Qt's Wayland platform for the launcher, and the decoration plugin
  # that gives the ride's window its title bar (without it SDL opens the window bare)
  qt6-wayland libdecor-0-plugin-1-cairo
  # font source for the game's bitmap font, and FreeType to bake it
  fonts-dejavu-core libfreetype-dev
)

dev_packages=(
  # the fuzzers: clang with libFuzzer and the sanitizer run-times
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the reference decoder the audio benchmark measures the analysis against
  mpg123
  # headless window for the test suite; the end-to-end tests drive the real program with
  # xdotool, take screenshots through Xlib and check the installed desktop entry, whose
  # audio types the launcher tests look up in the MIME database
  xvfb xauth xdotool libx11-dev desktop-file-utils shared-mime-info
  # a Wayland desktop for the end-to-end ride under Wayland: Weston, nested in the test's Xvfb
  weston
  # the Debian package's checks: lintian, and appstreamcli for its metainfo
  lintian appstream
  # the format tests make their variants with ffmpeg, and the audio benchmark measures against it
  ffmpeg
  # real-file corpus: tracker modules other programs wrote (tests and benchmarks)
  njam-data tecnoballz-data
  # real-file corpus: streams other programs wrote (tests and benchmarks): Ogg Vorbis tunes,
  # Ogg music, WAV music
  btanks-data frozen-bubble-data chromium-bsu-data
  # the reference loudness meter the tests compare ours with (ITU-R BS.1770), and the reference
  # fingerprint ours is checked against, word for word
  libebur128-dev libchromaprint-dev
)
if [ "$dev" -eq 1 ]; then
  packages+=("${dev_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "error: these packages are missing and we are not root (no sudo either): ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
