#!/usr/bin/env bash
# Plays Crater Hopper through the X server: real key presses from xdotool, the window captured
# from outside with ImageMagick, the craft found by comparing the capture with the background.
#   crater_hopper.sh GAME FIND_CRAFT PICTURES_FOLDER play|no-craft|no-background
set -euo pipefail
game=$1
find_craft=$2
pictures=$3
scenario=$4

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cp "$pictures/crater surface.bmp" "$pictures/crater hopper.bmp" "$work/"
case "$scenario" in
  no-craft) rm "$work/crater hopper.bmp" ;;
  no-background) rm "$work/crater surface.bmp" ;;
esac

(cd "$work" && QUILLON_LOG_ERRORS=1 exec "$game" >"$work/out.txt" 2>&1) &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Crater Hopper, Part 1$" | head -n 1)
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
# Without a window manager the keyboard follows the pointer: put it over the window.
xdotool mousemove --window "$window" 600 20
xdotool windowfocus --sync "$window"

fail() {
  echo "FAIL: $*"
  cat "$work/out.txt"
  exit 1
}

# Sets craft_x, craft_y (or "none") and green from a capture of the window.
look() {
  import -window "$window" "png:$work/shot.png"
  local result
  result=$("$find_craft" "$work/shot.png" "$pictures/crater surface.bmp" "$pictures/crater hopper.bmp")
  read -r _ craft_x craft_y <<<"$(echo "$result" | grep '^craft')"
  craft_y=${craft_y:-none}
  green=$(echo "$result" | awk '/^green/ {print $2}')
}

near() {  # near ACTUAL EXPECTED TOLERANCE (halves allowed in EXPECTED)
  awk -v a="$1" -v e="$2" -v t="$3" 'BEGIN { d = a - e; if (d < 0) d = -d; exit !(d <= t) }'
}

ends_on_escape() {
  xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not end the game"
  set +e
  wait "$pid"
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "exit code $status"
}

# Waits until the game's loop runs: the craft shows, or the error its loop records repeats.
wait_for_loop() {
  for _ in $(seq 1 100); do
    case "$scenario" in
      play) look; [ "$craft_y" != none ] && return 0 ;;
      no-craft) grep -q "Runtime error 501" "$work/out.txt" && return 0 ;;
      no-background) grep -q "Runtime error 502" "$work/out.txt" && return 0 ;;
    esac
    sleep 0.1
  done
  fail "the game's loop did not start"
}

craft_width=64
wait_for_loop
if [ "$scenario" = play ]; then
  sleep 0.2
  look
  [ "$craft_x" = $((320 - craft_width / 2)) ] && [ "$craft_y" = 320 ] || fail "craft starts at $craft_x,$craft_y"
  [ "$green" = 0 ] || fail "$green green pixels show at the start"

  # An arrow without Space does nothing.
  xdotool keydown Up
  sleep 0.4
  look
  xdotool keyup Up
  [ "$craft_x" = 288 ] && [ "$craft_y" = 320 ] || fail "Up alone moved the craft to $craft_x,$craft_y"

  # Space and Up lift it by half a pixel a frame; adding Left then holds its height (Left
  # wins), which lets the capture take its time. A loaded machine draws fewer frames than the
  # game's 66 a second, never more: the rise is at least a pixel and at most what the hold
  # allows at that rate.
  # One xdotool run times the hold itself, so that starting programs adds nothing to it.
  held=1200
  xdotool keydown space keydown Up sleep "$(awk -v ms="$held" 'BEGIN { print ms / 1000 }')" keydown Left
  look
  most=$(awk -v ms="$held" 'BEGIN { printf "%d", (ms / 15) * 0.5 + 2 }')
  risen=$((320 - craft_y))
  [ "$risen" -ge 1 ] && [ "$risen" -le "$most" ] || fail "rose $risen pixels in $held ms, expected 1 to $most"
  echo "rose $risen pixels in $held ms (at most $most)"

  # Space with Left and Up moves it left only: waits for the first frames that move it.
  y_before=$craft_y
  x_before=$craft_x
  for _ in $(seq 1 100); do
    look
    [ "$craft_x" -lt "$x_before" ] && break
    sleep 0.1
  done
  [ "$craft_y" = "$y_before" ] || fail "Space, Left and Up changed the height: $y_before to $craft_y"
  [ "$craft_x" -lt "$x_before" ] || fail "Space, Left and Up did not move the craft left"
  [ "$green" = 0 ] || fail "$green green pixels show"

  # Let go: it sinks back to the ground line, however many frames that takes, and stays there.
  xdotool keyup Left keyup Up keyup space
  for _ in $(seq 1 200); do
    look
    [ "$craft_y" = 320 ] && break
    sleep 0.1
  done
  [ "$craft_y" = 320 ] || fail "the craft sank to $craft_y"
  sleep 0.4
  look
  [ "$craft_y" = 320 ] || fail "the craft went on sinking to $craft_y"
  ends_on_escape
  grep -q "Runtime error" "$work/out.txt" && fail "runtime errors while playing"
else
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || fail "the game stopped"
  look
  if [ "$scenario" = no-craft ]; then
    [ "$craft_y" = none ] || fail "a craft was drawn at $craft_x,$craft_y"
    expected_errors=$'Runtime error 506\nRuntime error 501'
  else
    expected_errors=$'Runtime error 506\nRuntime error 502'
  fi
  ends_on_escape
  errors=$(grep '^Runtime error' "$work/out.txt" | head -n 2)
  [ "$errors" = "$expected_errors" ] || fail "errors recorded: $errors"
fi
echo "$scenario: passed"
