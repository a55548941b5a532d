#!/usr/bin/env bash
# The README's picture of the launcher (docs/launcher.png), taken in a made-up home so that it
# shows what a player would see and nothing of the machine it is taken on:
#
#   tests/launcher/screenshots/made-up-home.sh [build folder] [picture]
#                                           (defaults: build, docs/launcher.png)
#
# It runs in a mount namespace of its own (unshare, as an ordinary user) with an empty tmpfs over
# /home, where only /home/player/Music exists: a few songs made here with the ffmpeg program and
# the game's demo song, some with best scores. /home is then a volume of its own, as on many
# desktops, so the folder tree starts at it and shows the player's folder alone. Needs the
# launcher_screenshots and demo_song targets built, ffmpeg, xvfb-run and unshare.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=$(realpath "${1:-build}")
picture=$(realpath -m "${2:-docs/launcher.png}")

if [ -z "${SONORAIL_MADE_UP_HOME:-}" ]; then
  exec env SONORAIL_MADE_UP_HOME=1 unshare --user --map-root-user --mount "$0" "$build" "$picture"
fi

mount -t tmpfs -o mode=755 home /home
music=/home/player/Music
mkdir -p "$music"
# name, then what ffmpeg makes of a few seconds of a chord
songs=(
  "Afterglow Boulevard (Extended Mix).flac|-c:a flac"
  "Cold Harbour.ogg|-c:a libvorbis"
  "Drift (radio edit).mp3|-c:a libmp3lame -b:a 128k"
  "Eleven Bells.opus|-c:a libopus"
  "Night Freight.mp3|-c:a libmp3lame -b:a 128k"
  "Paper Lanterns.m4a|-c:a aac"
  "Tidewater.wav|-c:a pcm_s16le"
)
frequency=196
for song in "${songs[@]}"; do
  name=${song%%|*}
  # shellcheck disable=SC2086 # the codec options are words
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=$frequency:duration=8" \
    -f lavfi -i "sine=frequency=$((frequency * 3 / 2)):duration=8" -filter_complex amix=inputs=2 \
    ${song#*|} "$music/$name"
  frequency=$((frequency + 22))
done
cp "$build/bin/music/Sonorail - First Ride.mp3" "$music/"

# The settings beside a program folder of its own (the picture does not show it), with the
# choices and the best scores a player who has ridden some of these songs would have.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/Settings.ini" <<EOF
[System]
last_dir=$music
last_file=$music/Sonorail - First Ride.mp3
[Score]
$music/Afterglow Boulevard (Extended Mix).flac=2740
$music/Drift (radio edit).mp3=905
$music/Night Freight.mp3=4210
$music/Sonorail - First Ride.mp3=1350
$music/Tidewater.wav=-100
EOF

# Nothing of the launcher's own (caches, fonts' lists) lands in the home the picture shows.
export HOME=/home/player XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1920x1200x24" "$build/tests/launcher_screenshots" "$scratch/shots" "$scratch/" >/dev/null
cp "$scratch/shots/launcher-game.png" "$picture"
echo "$picture"
