#!/usr/bin/env bash
# What a game puts on standard error when the machine has no display or no sound output:
# nothing but the engine's own words, and those only where they are needed.
set -euo pipefail
game=$1
folder=$(mktemp -d)
pid=
trap 'rm -rf "$folder"; [ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

# Starts the game with the arguments, lets it run a moment, ends it; its standard error goes
# to $folder/err and standard output to $folder/out.
run_briefly() {
  "$@" >"$folder/out" 2>"$folder/err" &
  pid=$!
  for _ in $(seq 1 50); do grep -q "loop started" "$folder/out" && break; sleep 0.1; done
  grep -q "loop started" "$folder/out" || { echo "the game never started its loop"; cat "$folder/err"; exit 1; }
  sleep 0.5
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

# No display at all: one line saying so, and a non-zero exit, at once.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" >"$folder/out" 2>"$folder/err" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "without a display the game exited with $status"; exit 1; }
[ "$(wc -l <"$folder/err")" -eq 1 ] && grep -q "no display to open a window on" "$folder/err" || {
  echo "without a display the game said:"; cat "$folder/err"; exit 1; }
! grep -q "loop started" "$folder/out" || { echo "without a display the game ran its loop"; exit 1; }

# A game that uses no sound, with the system's sound libraries free to probe: silent.
run_briefly env -u ALSOFT_DRIVERS "$game"
[ ! -s "$folder/err" ] || { echo "a game without sound wrote to standard error:"; cat "$folder/err"; exit 1; }

# A game that plays a sound where ALSA has no card: silent, or one line of ours when asked.
sox -n -r 22050 -b 16 -c 1 "$folder/tone.wav" synth 0.1 sine 440 2>/dev/null
run_briefly env ALSOFT_DRIVERS=alsa "$game" "$folder/tone.wav"
if grep -q "sound opened" "$folder/out"; then
  echo "this machine has a sound card: the no-output case cannot be seen here"
  exit 0
fi
[ ! -s "$folder/err" ] || { echo "a game without a sound output wrote to standard error:"; cat "$folder/err"; exit 1; }
run_briefly env ALSOFT_DRIVERS=alsa QUILLON_LOG_ERRORS=1 "$game" "$folder/tone.wav"
[ "$(wc -l <"$folder/err")" -eq 1 ] && grep -q "no sound output could be opened" "$folder/err" || {
  echo "with QUILLON_LOG_ERRORS=1 the game said:"; cat "$folder/err"; exit 1; }
echo "quiet"
