#!/usr/bin/env bash
# Teaching with the real programs on a private X server: kinemo and the two stand-ins under
# Xvfb and Openbox, driven by clicks. Teach window B is opened from the menu on an empty data
# folder, its axes jogged by arrows, trough and a dragged thumb, "Einrichten" pressed twice,
# the third pose stored with "Speichern", keys step an axis as its arrow and trough do, "OK";
# then the motion window plays 1 to 3, and 1 to 4 until a tap of Escape in the first segment.
# Last, the windows are switched by their buttons and menus and must open where the previous
# one was, also after one was moved. The data files and the spreadsheet's journal must be
# exactly what the design gives.
# Usage: teach_real.sh BINDIR. Exits 77 (skipped) where Xvfb, Openbox or xdotool is missing.
set -euo pipefail
BIN=$1
source "$(dirname "$0")/../../scripts/lib.sh"
for tool in Xvfb openbox xdotool xprop xwininfo xmessage; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-teach-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/runtime
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
DOC=$WORK/doc
mkdir -p "$DOC"/data/{A,B,C,D,E,F}
: >"$DOC/Roboterzelle.asm"
J=$WORK/sheet.journal

PIDS=()
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT

# A command that fails outside a check ends the test too; it says which, with the logs.
trap 'failed=$?; fail "line $LINENO: $BASH_COMMAND (status $failed)"' ERR
fail() {
  echo "FAIL: $*" >&2
  for f in kinemo.err sheet.err cad.err openbox.err xvfb.err; do
    echo "--- $f" >&2
    cat "$WORK/$f" >&2 2>/dev/null || true
  done
  echo "--- last journal lines" >&2
  tail -25 "$J" >&2 2>/dev/null || true
  exit 1
}
# Waits up to ten seconds (or the seconds given) for a condition (a shell command); fails with
# the message given, or naming the condition.
await() {
  for _ in $(seq $((${2:-10} * 20))); do
    eval "$1" && return 0
    sleep 0.05
  done
  fail "${3:-waited in vain for: $1}"
}
lines() { wc -l <"$J"; }
pose() { od -An -v -td2 -w20 --endian=little "$1" | tr -s ' ' | sed 's/^ //'; }

# A private X server on a free display, and Openbox on it.
started=0
start_private_display 1024x768x24 "$WORK" || started=$?
case $started in
  0) ;;
  1) echo "skipped: Xvfb did not start"; exit 77 ;;
  *) fail "Openbox did not take the screen" ;;
esac

# Another server of the sheet's side may take the stand-in's place (tests/calc/session_test.sh).
${KINEMO_SHEET_COMMAND:-"$BIN/kinemo-sheet"} --journal "$J" 2>"$WORK/sheet.err" &
PIDS+=($!)
"$BIN/kinemo-cad" --journal "$WORK/cad.journal" "$DOC/Roboterzelle.asm" 2>"$WORK/cad.err" &
PIDS+=($!)
await '[ -S "$XDG_RUNTIME_DIR/kinemo/Excel.Application" ] && [ -S "$XDG_RUNTIME_DIR/kinemo/SolidEdge.Application" ]'
"$BIN/kinemo" 2>"$WORK/kinemo.err" &
KINEMO=$!
PIDS+=($KINEMO)
await '[ -f "$J" ] && [ "$(lines)" -ge 60 ]'
await '[ -n "$(xdotool search --onlyvisible --name "^Kinemo$" 2>/dev/null)" ]'
MAIN=$(xdotool search --onlyvisible --name '^Kinemo$' | head -1)

# Opens the menu whose title lies at x in the main window's menu bar, takes its n-th item and
# prints the id of the window whose name matches the pattern. A click that comes while the main
# window is still being shown may miss its menu; it is tried again then.
menu() {
  local w
  for _ in 1 2 3; do
    xdotool mousemove --window "$MAIN" "$1" 8 click 1
    sleep 0.3
    for _ in $(seq "$2"); do xdotool key Down; done
    xdotool key Return
    if w=$(timeout 3 xdotool search --sync --onlyvisible --name "$3" | head -1) && [ -n "$w" ]; then
      echo "$w"
      return
    fi
    xdotool key Escape
  done
  fail "the menu did not open $3"
}
# Clicks at a place in a window, in pixels from its inside's top-left corner.
at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Menu "Einrichten", item "B1-B10". Loading sets the ten bars from 1 to robot B's pose 0: ten
# changes of ten writes and ten reads of B's cells.
mark=$(lines)
TEACH=$(menu 113 2 '^Einrichten B1-B10 - Kinemo$')
# Clicks land where the window is once the window manager has framed, placed and focused it.
await '[ "$(xdotool getactivewindow 2>/dev/null)" = "$TEACH" ]'
await '[ "$(lines)" -ge $((mark + 200)) ]'
sleep 0.3
[ "$(tail -n +$((mark + 1)) "$J" | grep -cv ' B[0-9]')" = 0 ] || fail "opening B touched other cells"
[ "$(lines)" = $((mark + 200)) ] || fail "opening B: $(($(lines) - mark)) operations, not 200"

# Axis a's bar lies at 64, 8 + 24 (a - 1), 153 x 17 pixels; its right arrow ends at 216.
arrow() { at "$TEACH" 210 $((16 + 24 * ($1 - 1))); }
trough() { at "$TEACH" 150 $((16 + 24 * ($1 - 1))); }
jog() {  # jog ACTION AXIS TIMES
  local i m
  for i in $(seq "$3"); do
    m=$(lines)
    "$1" "$2"
    await '[ "$(lines)" -ge $((m + 20)) ]'
  done
}
EINRICHTEN=(216 268)
SPEICHERN=(48 268)

# Position 1: axis 1 five arrow clicks, axis 2 two trough clicks (10 each), axis 4 dragged.
mark=$(lines)
jog arrow 1 5
jog trough 2 2
[ "$(tail -n 20 "$J" | head -10 | tr '\n' ' ')" = "int B1 5 int B2 20 int B3 0 int B4 0 int B5 0 int B6 0 int B7 0 int B8 0 int B9 0 int B10 0 " ] ||
  fail "a change writes all ten cells first"
[ "$(tail -n 10 "$J" | tr '\n' ' ')" = "read B1 read B2 read B3 read B4 read B5 read B6 read B7 read B8 read B9 read B10 " ] ||
  fail "then reads them"
m=$(lines)
xdotool mousemove --window "$TEACH" 88 88 mousedown 1
for x in 100 115 130; do
  xdotool mousemove --window "$TEACH" "$x" 88
  await '[ "$(lines)" -gt '"$m"' ] && [ "$(tail -n 1 "$J")" = "int B10 0" ]'
  m=$(lines)
done
xdotool mouseup 1
await '[ "$(tail -n 1 "$J")" = "read B10" ]'
drag=$(tail -n +$((mark + 141)) "$J" | awk '{print $1}' | uniq -c | awk '{print $2 $1}' | tr '\n' ' ')
[ "$drag" = "read10 int10 read10 int10 read10 int20 read10 " ] ||
  fail "the drag: scroll events read then write, the release writes then reads: $drag"
axis4=$(tail -n 20 "$J" | grep '^int B4 ' | cut -d' ' -f3)

m=$(lines)
at "$TEACH" "${EINRICHTEN[@]}"
await '[ "$(lines)" -ge $((m + 50)) ] && [ -s "$DOC/data/B/Position2.dat" ]'
sleep 0.2
[ "$(lines)" = $((m + 50)) ] || fail "Einrichten in B writes the fifty other cells and nothing else"
[ "$(tail -n 50 "$J" | grep -c ' B[0-9]')" = 0 ] || fail "Einrichten wrote B's cells"
first="5 20 0 $axis4 0 0 0 0 0 0"
[ "$(pose "$DOC/data/B/Position1.dat")" = "$first" ] || fail "position 1: $(pose "$DOC/data/B/Position1.dat")"
[ "$(pose "$DOC/data/B/Position2.dat")" = "$first" ] || fail "window B stores the pose under 2 too"
[ "$(od -An -td2 --endian=little "$DOC/data/Gesamt.dat" | tr -s ' ')" = " 2 2" ] || fail "totals after the first Einrichten"

# Position 2: axis 5 three trough clicks; Einrichten again.
jog trough 5 3
m=$(lines)
at "$TEACH" "${EINRICHTEN[@]}"
await '[ "$(lines)" -ge $((m + 50)) ] && [ -s "$DOC/data/B/Position3.dat" ]'
second="5 20 0 $axis4 30 0 0 0 0 0"
[ "$(pose "$DOC/data/B/Position2.dat")" = "$second" ] || fail "position 2: $(pose "$DOC/data/B/Position2.dat")"
[ "$(pose "$DOC/data/B/Position3.dat")" = "$second" ] || fail "position 3 before Speichern"
[ "$(od -An -td2 --endian=little "$DOC/data/Gesamt.dat" | tr -s ' ')" = " 3 3" ] || fail "totals after the second Einrichten"

# Position 3: axis 6 four trough clicks; Speichern writes the file and no cell.
jog trough 6 4
m=$(lines)
at "$TEACH" "${SPEICHERN[@]}"
third="5 20 0 $axis4 30 40 0 0 0 0"
await '[ "$(pose "$DOC/data/B/Position3.dat")" = "$third" ]'
sleep 0.2
[ "$(lines)" = "$m" ] || fail "Speichern touched cells"

# The keyboard on axis 7's bar: a click on its arrow gives it the focus (0 to 1); Left and
# Right step back and forth, and Right's journal is the click's; the same for a click in the
# trough (1 to 11) and Page Up, Page Down.
step() {  # step COMMAND...: runs it and prints the twenty lines of the change it makes
  local m
  m=$(lines)
  "$@"
  await '[ "$(lines)" -ge $((m + 20)) ]'
  tail -n 20 "$J"
}
click=$(step arrow 7)
grep -qx 'int B7 1' <<<"$click" || fail "the arrow on axis 7: $click"
step xdotool key Left >/dev/null
[ "$(step xdotool key Right)" = "$click" ] || fail "Right is not the arrow's step"
click=$(step trough 7)
grep -qx 'int B7 11' <<<"$click" || fail "the trough of axis 7: $click"
step xdotool key Prior >/dev/null
[ "$(step xdotool key Next)" = "$click" ] || fail "Page Down is not the trough's step"
[ "$(pose "$DOC/data/B/Position3.dat")" = "$third" ] || fail "the keys stored a pose"

# OK: the settings file (missing, so the defaults) and the totals file; the main window.
at "$TEACH" 232 328
await '[ "$(stat -c %s "$DOC/data/Einstellen1.dat")" = 360 ]'
await 'xdotool search --onlyvisible --name "^Kinemo$" >/dev/null'

# Menu "Bewegen": from 1 to 3. "Aktualisieren" writes the sixty cells of position 1, "Start"
# plays two segments of seven steps (StepFactor 4) of sixty real writes each.
MOTION=$(menu 185 1 'Bewegen - Kinemo$')
await '[ "$(xdotool getactivewindow 2>/dev/null)" = "$MOTION" ]'
sleep 0.3
at "$MOTION" 140 18
xdotool key ctrl+a type 1
# The pause per step to its shortest (300 ms at the top of its bar), to keep the test short.
xdotool mousemove --window "$MOTION" 156 135 mousedown 1 mousemove --window "$MOTION" 156 60 mouseup 1
m=$(lines)
at "$MOTION" 220 36
await '[ "$(lines)" -ge $((m + 60)) ]'
[ "$(tail -n 60 "$J" | grep '^int B' | cut -d' ' -f3 | tr '\n' ' ')" = "$first " ] || fail "Aktualisieren: position 1"
m=$(lines)
at "$MOTION" 220 292
await '[ "$(lines)" -ge $((m + 840)) ]'
sleep 1
[ "$(lines)" = $((m + 840)) ] || fail "playback: $(($(lines) - m)) writes, not 840"
[ "$(tail -n 840 "$J" | grep -vc '^real ')" = 0 ] || fail "playback writes reals only"
[ "$(tail -n 60 "$J" | grep '^real B6 ')" = "real B6 39.4" ] || fail "the last step: $(tail -n 60 "$J" | grep '^real B6 ')"

# A tap of Escape: position 4 (a copy of 1) makes three segments from 1 to 4; a tap during the
# first stops the playback after it, with exactly its 420 writes. The pause per step at its
# longest (the key End on the focused bar, 7 x 1.5 s) leaves time for the tap.
cp "$DOC/data/B/Position1.dat" "$DOC/data/B/Position4.dat"
at "$MOTION" 144 49
xdotool key ctrl+a type 4
at "$MOTION" 156 120
xdotool key End
m=$(lines)
at "$MOTION" 220 292
await '[ "$(lines)" -gt '"$m"' ]'
xdotool key Escape
# Aktualisieren waits for the playback's end, as every input does; its sixty writes follow it.
at "$MOTION" 220 36
await '[ "$(tail -n +$((m + 1)) "$J" | grep -c "^int ")" -ge 60 ]' 30
played=$(tail -n +$((m + 1)) "$J" | grep -c '^real ')
[ "$played" = 420 ] || fail "Escape in segment 1 of 3: $played writes, not 420"

# Places: every window that the buttons and menus switch to opens exactly where the last one
# was, also after the user moved one. Each carries the program's icon, and the menu entry
# names the windows' class.
inside() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x "," y}'; }
opened() {
  local w
  w=$(timeout 5 xdotool search --sync --onlyvisible --name "$1" | head -1)
  [[ "$(xprop -id "$w" _NET_WM_ICON)" == "_NET_WM_ICON(CARDINAL) = "* ]] || fail "$1 has no icon"
  echo "$w"
}
class=$(grep '^StartupWMClass=' "$(dirname "$0")/../../packaging/de.kinemo.Kinemo.desktop" | cut -d= -f2)
[[ "$(xprop -id "$MAIN" WM_CLASS)" == *", \"$class\"" ]] || fail "the windows' class is not $class"
here=$(inside "$MOTION")
at "$MOTION" 48 348
W=$(opened '^Einrichten A1-A10 - Kinemo$')
await '[ "$(inside "$W")" = "$here" ]'
letters=ABCDEF
for k in 1 2 3 4 5 0; do
  letter=${letters:k:1}
  at "$W" $((32 + 40 * k)) 354
  W=$(opened "^Einrichten ${letter}1-${letter}10 - Kinemo\$")
  await '[ "$(inside "$W")" = "$here" ]' 10 "window $letter did not open at $here"
done
xdotool windowmove "$W" 300 200
await '[ "$(inside "$W")" != "$here" ]'
here=$(inside "$W")
at "$W" 72 354
W=$(opened '^Einrichten B1-B10 - Kinemo$')
await '[ "$(inside "$W")" = "$here" ]'
at "$W" 164 328
await '[ "$(inside "$MOTION")" = "$here" ]'
at "$MOTION" 216 348
await '[ "$(inside "$MAIN")" = "$here" ]'
W=$(menu 40 1 '^Einstellen +A1-A10 - Kinemo$')
await '[ "$(inside "$W")" = "$here" ]'

kill -0 "$KINEMO" || fail "kinemo ended"
if [ -n "${KINEMO_SESSION_CHECK:-}" ]; then
  $KINEMO_SESSION_CHECK "$J" || fail "the session's check: $KINEMO_SESSION_CHECK"
fi
echo "ok: three positions taught in window B and played back; a tap of Escape; the windows' places"
