#!/usr/bin/env bash
# Drives the real program under Xvfb as a user would, then checks what it
# wrote with independent tools. Usage: run_e2e.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$build/e2e"
rm -rf "$out" && mkdir -p "$out"
export XDG_RUNTIME_DIR="$out/runtime" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A display of its own: Xvfb picks a free number and tells it.
exec 3> >(cat > "$out/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$out/display")"
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "e2e: $*" >&2; import -window root "$out/failure.png" 2>/dev/null || true; exit 1; }

# Waits for a window whose title matches, and gives its id.
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled '$1'"
}
wait_gone() {
  for _ in $(seq 100); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' did not close"
}
# Clicks at a point of the main window's content area (the window sits at the
# screen's top-left corner; there is no window manager).
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }
type_text() { xdotool type --delay 15 "$1"; }
menu() {  # menu title x, then the item's row (1-based)
  click "$1" 8
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
  sleep 0.5
}
# Types a path into the file dialog that is open and accepts it.
answer_file_dialog() {
  sleep 0.5
  xdotool key ctrl+a
  type_text "$1"
  xdotool key Return
  sleep 0.8
}

fablary="$out/Saga.Fablary"
"$build/zorvane-fablary" >"$out/app.log" 2>&1 &
app=$!
main=$(wait_window "^Zorvane Fablary$")
sleep 0.5

# File > New Fablary, typing the path.
menu 20 1
answer_file_dialog "$fablary"
wait_window "Zorvane Fablary - Saga.Fablary" >/dev/null

# The content area starts below the menu bar.
cy=19
new_button() { click 784 $((cy + 637)); }

# New in Worlds.
click 60 $((cy + 24))
new_button
wait_window "^New World$" >/dev/null
type_text "Arda"
xdotool key Return
wait_gone "^New World$"

# New in Characters.
click 60 $((cy + 78))
new_button
wait_window "^New Character$" >/dev/null
type_text "Frodo"
xdotool key Return
wait_gone "^New Character$"

# Genre/Tone: a tone, a mood, a voice style, a pacing and a typed genre, then Save.
click 506 $((cy + 637))
profile=$(wait_window "^Story Genre and Tone/Voice$")
eval "$(xdotool getwindowgeometry --shell "$profile")"
px=$X; py=$Y
pick_first() {  # opens a menu and takes its first row
  click $((px + $1)) $((py + $2))
  xdotool key Down Return
  sleep 0.3
}
pick_first 300 110   # primary tone
pick_first 300 238   # environmental mood
click $((px + 46)) $((py + 366))   # the first voice style
pick_first 300 574   # narrative pacing
click $((px + 300)) $((py + 702))
type_text "Solarpunk Saga"
import -window root "$out/story-profile.png"
click $((px + 645)) $((py + 776))
wait_gone "^Story Genre and Tone/Voice$"

# The three exports (File menu rows 3, 4, 5 below the separator).
menu 20 3
answer_file_dialog "$out/saga.docx"
menu 20 4
answer_file_dialog "$out/saga.pdf"
menu 20 5
answer_file_dialog "$out/saga.xlsx"

import -window root "$out/main-window.png"

# Quit with Ctrl+Q, the main window holding the keyboard.
click 600 $((cy + 300))
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$app" || fail "the program ended with status $?"
app=""

# What was written, read by other programs.
[ "$(sqlite3 "$fablary" 'PRAGMA integrity_check')" = "ok" ] || fail "integrity check"
[ "$(sqlite3 "$fablary" "SELECT Name || '|' || typeof(System_Or_Galaxy) || '|' || System_Or_Galaxy FROM Worlds")" = "Arda|text|" ] \
  || fail "world row: $(sqlite3 "$fablary" 'SELECT * FROM Worlds')"
[ "$(sqlite3 "$fablary" "SELECT Name || '|' || typeof(Home_World_ID) FROM Characters")" = "Frodo|null" ] \
  || fail "character row: $(sqlite3 "$fablary" 'SELECT * FROM Characters')"
[ "$(sqlite3 "$fablary" "SELECT ID || '|' || Genre FROM Story_Metadata")" = "1|Solarpunk Saga" ] \
  || fail "story profile: $(sqlite3 "$fablary" 'SELECT * FROM Story_Metadata')"
sqlite3 "$fablary" "SELECT Tone_Voice FROM Story_Metadata" | grep -q "^Tone: .*; Mood: .*; Voice Styles: .*; Pacing: " \
  || fail "tone/voice text: $(sqlite3 "$fablary" 'SELECT Tone_Voice FROM Story_Metadata')"
/usr/bin/python3 "$here/check_exports.py" "$out/saga.docx" "$out/saga.xlsx" || fail "exports"
pdftotext "$out/saga.pdf" - | grep -q "Frodo" || fail "the PDF lacks the character"
pdftotext "$out/saga.pdf" - | grep -q "Arda" || fail "the PDF lacks the world"
echo "e2e: passed (screenshot: $out/main-window.png)"
