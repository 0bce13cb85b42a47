#!/usr/bin/env bash
# The installed launcher with --calc under a private X server, as a user starts it: the first
# start copies the demo to ~/Kinemo, makes the demo workbook beside it, starts Calc through
# kinemo-calc, kinemo-cad and Kinemo, whose start-up puts the current position into Calc's
# cells. When Kinemo ends, the launcher stops kinemo-calc, and LibreOffice and the registration
# go with it.
# Usage: launcher_test.sh BUILD READ_CELLS. Skipped (77) without Xvfb, LibreOffice or UNO.
BUILD=$1
READ_CELLS=$2
source "$(dirname "$0")/../install/common.sh"

command -v Xvfb >/dev/null || skip "no Xvfb"
command -v soffice >/dev/null || skip "LibreOffice is not installed"
/usr/bin/python3 -c 'import uno' 2>/dev/null || skip "no python3-uno"
PREFIX=$WORK/prefix
install_into "$PREFIX"
DEMO=$(demo_of "$PREFIX")
mapfile -t expected < <(expected_cells "$DEMO")

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$WORK/display" 2>"$WORK/xvfb.log" &
PIDS+=($!)
wait_for 10 grep -q '[0-9]' "$WORK/display" || skip "Xvfb did not start"
export DISPLAY=:$(tr -dc '0-9' <"$WORK/display")
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime PYTHONDONTWRITEBYTECODE=1
unset QT_QPA_PLATFORM
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
LOGS+=("$WORK/launcher.log" "$WORK/cells" "$WORK/read_cells.log")

cells_filled() {
  "$READ_CELLS" >"$WORK/cells" 2>"$WORK/read_cells.log" || return 1
  local line
  for line in "${expected[@]}"; do grep -qxF "$line" "$WORK/cells" || return 1; done
}
alive() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
ended() { ! alive "$1"; }
office_of() { pgrep -f "pipe,name=kinemo-calc-$(id -u)-$1;" || true; }
no_office() { [ -z "$(office_of "$1")" ]; }

"$PREFIX/bin/kinemo-workcell" --calc 2>"$WORK/launcher.log" &
LAUNCHER=$!
PIDS+=($LAUNCHER)
wait_for 120 cells_filled || fail "Calc's cells did not get the current position's values"
[ -f "$HOME/Kinemo/Schnittstelle.xls" ] || fail "the demo workbook was not made beside the document"
KINEMO=$(children_of "$LAUNCHER" kinemo)
CALC=$(children_of "$LAUNCHER" kinemo-calc)
CAD=$(children_of "$LAUNCHER" kinemo-cad)
[ -n "$KINEMO" ] && [ -n "$CALC" ] && [ -n "$CAD" ] || fail "the launcher does not run all three programs"
PIDS+=($KINEMO $CALC $CAD)
OFFICE=$(office_of "$CALC")
[ -n "$OFFICE" ] || fail "no LibreOffice runs for kinemo-calc"
PIDS+=($OFFICE)
echo "ok: Kinemo attached to Calc and filled ${#expected[@]} cells"

kill -TERM "$KINEMO"
wait_for 30 ended "$LAUNCHER" || fail "the launcher did not end with Kinemo"
wait_for 30 ended "$CALC" || fail "kinemo-calc still runs"
[ -S "$XDG_RUNTIME_DIR/kinemo/Excel.Application" ] && fail "the registration was left behind"
wait_for 30 no_office "$CALC" || fail "LibreOffice still runs"
echo "ok: Kinemo's end stopped kinemo-calc, its LibreOffice and the registration"
