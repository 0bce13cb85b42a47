#!/usr/bin/env bash
# Runs the FreeCAD add-on's benchmarks: headless inside freecadcmd, then in FreeCAD's GUI on a
# private Xvfb where one can be started (nothing to do without FreeCAD).
# Usage: run.sh BINDIR
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecadcmd >/dev/null || { echo "freecadcmd is not installed: FreeCAD benchmark skipped"; exit 0; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fcbench-XXXXXX")
source "$ROOT/scripts/lib.sh"
PIDS=()
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT
export FREECAD_USER_HOME=$WORK/home KINEMO_BIN=$BIN
mkdir -p "$FREECAD_USER_HOME/Mod"
status=0
QT_QPA_PLATFORM=offscreen freecadcmd -P "$ROOT/freecad/Kinemo" -P "$ROOT/tests/freecad" \
  -P "$ROOT/demo/freecad" -P "$HERE" \
  -c "import sys, freecad_bench; sys.exit(freecad_bench.main())" >"$WORK/out" 2>&1 || status=$?
tr '\r' '\n' <"$WORK/out" | grep -v -e '^\s*$' -e '%)' -e '^  #' -e '^Recompute' \
  -e '^FreeCAD 0' -e '^(c)' -e 'FreeCAD is free' -e "FreeCAD wouldn't" || true
[ "$status" = 0 ] || exit "$status"

if ! command -v freecad >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "FreeCAD's GUI or Xvfb is missing: GUI benchmark skipped"
  exit 0
fi
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
freecad_home_with_addon "$FREECAD_USER_HOME" part
exec {DISPLAYFD}<> <(:)
Xvfb -displayfd "$DISPLAYFD" -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
PIDS+=($!)
number=""
read -r -t 10 number <&"$DISPLAYFD" || true
[ -n "$number" ] || { echo "Xvfb did not start: GUI benchmark skipped"; exit 0; }
"$ROOT/demo/freecad/make-demo.sh" "$WORK/cell" >/dev/null
QT_QPA_PLATFORM=offscreen "$BIN/kinemo-sheet" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/kinemo/Excel.Application" ] && break; sleep 0.05; done
DISPLAY=:$number KINEMO_BENCH_OUT=$WORK/gui.txt \
  KINEMO_SHEET_SOCKET=$XDG_RUNTIME_DIR/kinemo/Excel.Application \
  timeout 600 freecad "$WORK/cell/Roboterzelle.FCStd" "$HERE/gui_bench.py" >"$WORK/gui.out" 2>&1 || status=$?
if [ -s "$WORK/gui.txt" ]; then cat "$WORK/gui.txt"; else
  echo "The GUI benchmark left no report (status $status):"
  tr '\r' '\n' <"$WORK/gui.out" | grep -v -e '^\s*$' -e '%)' -e '^  #' | tail -20
fi
grep -q '^FAIL' "$WORK/gui.txt" 2>/dev/null && exit 1
exit 0
