#!/usr/bin/env bash
# Runs the FreeCAD add-on's benchmark inside freecadcmd (nothing to do without FreeCAD).
# Usage: run.sh BINDIR
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecadcmd >/dev/null || { echo "freecadcmd is not installed: FreeCAD benchmark skipped"; exit 0; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fcbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export FREECAD_USER_HOME=$WORK KINEMO_BIN=$BIN QT_QPA_PLATFORM=offscreen
status=0
freecadcmd -P "$ROOT/freecad/Kinemo" -P "$ROOT/tests/freecad" -P "$ROOT/demo/freecad" -P "$HERE" \
  -c "import sys, freecad_bench; sys.exit(freecad_bench.main())" >"$WORK/out" 2>&1 || status=$?
tr '\r' '\n' <"$WORK/out" | grep -v -e '^\s*$' -e '%)' -e '^  #' -e '^Recompute' \
  -e '^FreeCAD 0' -e '^(c)' -e 'FreeCAD is free' -e "FreeCAD wouldn't" || true
exit "$status"
