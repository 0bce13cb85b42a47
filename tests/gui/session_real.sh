#!/usr/bin/env bash
# The whole session with the real programs on a private X server (Xvfb and Openbox): a second
# Kinemo is refused without touching a cell or file and brings the first one forward; closing
# settings window A leaves the spreadsheet running; a spreadsheet that stops answering during
# a teach step is reported in one message box, and the program ends when it is closed.
# Usage: session_real.sh BINDIR. Exits 77 (skipped) where Xvfb, Openbox or xdotool is missing.
set -euo pipefail
BIN=$1
source "$(dirname "$0")/../../scripts/lib.sh"
for tool in Xvfb openbox xdotool xwininfo xmessage wmctrl; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-session-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/runtime
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
make_sample_folder "$WORK/doc"
DOC=$WORK/doc
J=$WORK/sheet.journal

PIDS=()
SHEET=
cleanup() {
  [ -z "$SHEET" ] || kill -CONT "$SHEET" 2>/dev/null || true
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in kinemo.err kinemo2.err sheet.err cad.err openbox.err xvfb.err; do
    echo "--- $f" >&2
    cat "$WORK/$f" >&2 2>/dev/null || true
  done
  echo "--- last journal lines" >&2
  tail -10 "$J" >&2 2>/dev/null || true
  exit 1
}
# A command that fails outside a check ends the test too; it says which, with the logs.
trap 'failed=$?; fail "line $LINENO: $BASH_COMMAND (status $failed)"' ERR
# Waits up to twenty seconds for a condition (a shell command).
await() {
  for _ in $(seq 400); do
    eval "$1" && return 0
    sleep 0.05
  done
  fail "waited in vain for: $1"
}
lines() { wc -l <"$J"; }
files() { find "$DOC" -type f -printf '%P %s %T@\n' | sort; }
shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# Presses a key in a window once the window system has made it the active one.
press() {
  xdotool windowactivate "$1" 2>/dev/null || true
  await '[ "$(xdotool getactivewindow 2>/dev/null)" = "'"$1"'" ]'
  xdotool key "$2"
}

started=0
start_private_display 1280x1024x24 "$WORK" || started=$?
case $started in
  0) ;;
  1) echo "skipped: Xvfb did not start"; exit 77 ;;
  *) fail "Openbox did not take the screen" ;;
esac

"$BIN/kinemo-sheet" --journal "$J" 2>"$WORK/sheet.err" &
SHEET=$!
PIDS+=($SHEET)
"$BIN/kinemo-cad" "$DOC/Roboterzelle.asm" 2>"$WORK/cad.err" &
PIDS+=($!)
await '[ -S "$XDG_RUNTIME_DIR/kinemo/Excel.Application" ] && [ -S "$XDG_RUNTIME_DIR/kinemo/SolidEdge.Application" ]'
"$BIN/kinemo" 2>"$WORK/kinemo.err" &
KINEMO=$!
PIDS+=($KINEMO)
await '[ -f "$J" ] && [ "$(lines)" -ge 60 ]'
await '[ -n "$(xdotool search --onlyvisible --name "^Kinemo$" 2>/dev/null)" ]'
MAIN=$(xdotool search --onlyvisible --name '^Kinemo$' | head -1)

# The lock names the running Kinemo and its workcell.
LOCK=$XDG_RUNTIME_DIR/kinemo/kinemo.lock
[ "$(cat "$LOCK")" = "$KINEMO"$'\n'"$DOC" ] || fail "the lock file holds: $(cat "$LOCK")"
flock -n "$LOCK" true && fail "the lock is not held"

# --- A second Kinemo -----------------------------------------------------------------------
# The spreadsheet's window in front first, so that bringing Kinemo forward shows.
await '[ -n "$(shown Schnittstelle)" ]'
xdotool windowactivate "$(shown Schnittstelle | head -1)"
await '[ "$(xdotool getactivewindow)" != "$MAIN" ]'
before_files=$(files)
before_lines=$(lines)
status=0
"$BIN/kinemo" 2>"$WORK/kinemo2.err" &
SECOND=$!
PIDS+=($SECOND)
await '[ -n "$(shown "^Kinemo$" | grep -vx "$MAIN")" ]'
BOX=$(shown '^Kinemo$' | grep -vx "$MAIN" | head -1)
grep -q 'Kinemo läuft bereits mit der Roboterzelle "'"$DOC"'" (Prozess '"$KINEMO"'). Sein Fenster ist jetzt vorn.' "$WORK/kinemo2.err" ||
  fail "the second start's message"
press "$BOX" Return
wait "$SECOND" || status=$?
[ "$status" = 3 ] || fail "the second start ended with $status, not 3"
await '[ "$(xdotool getactivewindow)" = "$MAIN" ]'
[ "$(lines)" = "$before_lines" ] || fail "the second start touched cells: $(tail -n +$((before_lines + 1)) "$J")"
[ "$(files)" = "$before_files" ] || fail "the second start touched files"
kill -0 "$KINEMO" || fail "the first Kinemo ended"
echo "ok: a second Kinemo is refused and brings the first forward"

# Opens the menu whose title lies at x in the main window's menu bar, takes its n-th item and
# prints the id of the window whose name matches the pattern.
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

# --- Closing settings window A ---------------------------------------------------------------
menu 30 1 '^Einstellen  A1-A10 - Kinemo$' >/dev/null
wmctrl -c 'Einstellen  A1-A10 - Kinemo'
await '[ -n "$(shown "^Kinemo$")" ] && [ -z "$(shown "^Einstellen  A1-A10 - Kinemo$")" ]'
grep -qx quit "$J" && fail "closing window A quit the spreadsheet"
kill -0 "$SHEET" || fail "the spreadsheet ended"
echo "ok: closing settings window A leaves the spreadsheet running"

# --- The spreadsheet stops answering during a teach step ---------------------------------------
TEACH=$(menu 113 1 '^Einrichten A1-A10 - Kinemo$')
await '[ "$(tail -n 1 "$J")" = "read A10" ]'
# A click lands where the window is once the window manager has framed, placed and focused it.
await '[ "$(xdotool getactivewindow 2>/dev/null)" = "$TEACH" ]'
kill -STOP "$SHEET"
# Axis 1's right arrow: the press starts the scroll bar's repeat, which goes on under the box.
xdotool mousemove --window "$TEACH" 210 16 click 1
await '[ -n "$(shown "^Kinemo$")" ]'
[ "$(shown '^Kinemo$' | wc -l)" = 1 ] || fail "$(shown '^Kinemo$' | wc -l) message boxes"
press "$(shown '^Kinemo$' | head -1)" Return
status=0
wait "$KINEMO" || status=$?
[ "$status" = 1 ] || fail "Kinemo ended with $status after the failure, not 1"
[ "$(grep -c '^Kinemo: ' "$WORK/kinemo.err")" = 1 ] || fail "$(grep -c '^Kinemo: ' "$WORK/kinemo.err") failures reported"
grep -q 'Excel.Application' "$WORK/kinemo.err" || fail "the message does not name the spreadsheet"
echo "ok: a lost spreadsheet is reported once"
