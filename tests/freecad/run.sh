#!/usr/bin/env bash
# Runs one of the FreeCAD add-on's test modules inside freecadcmd; skips (77) without FreeCAD.
# Usage: run.sh BINDIR MODULE
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
BIN=$1
MODULE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecadcmd >/dev/null || { echo "freecadcmd is not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fctest-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# FreeCAD's own settings go to a private folder: parallel tests must not share one.
export FREECAD_USER_HOME=$WORK/home KINEMO_BIN=$BIN KINEMO_ROOT=$ROOT
export XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=offscreen
mkdir -p "$FREECAD_USER_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

status=0
freecadcmd -P "$ROOT/freecad/Kinemo" -P "$HERE" -P "$ROOT/demo/freecad" \
  -c "import sys, fixture; sys.exit(fixture.main('$MODULE'))" >"$WORK/out" 2>&1 || status=$?
# FreeCAD's banner and progress lines are noise; the test runner's report is what counts.
tr '\r' '\n' <"$WORK/out" | grep -v -e '^\s*$' -e '^\s*(\?[0-9]* %)' -e '^  #' -e '^Recompute' || true
exit "$status"
