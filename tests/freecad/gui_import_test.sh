#!/usr/bin/env bash
# The workcell import in FreeCAD's GUI, on a private Xvfb: the menu entry in every workbench,
# the document built beside the assembly with its colours, a missing mesh reported in the
# report view and the rest of the cell present. Skipped (77) where FreeCAD or Xvfb is missing.
# Usage: gui_import_test.sh
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecad >/dev/null || { echo "FreeCAD is not installed: skipped"; exit 77; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fcimport-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/run FREECAD_USER_HOME=$WORK/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
source "$ROOT/scripts/lib.sh"
freecad_home_with_addon "$FREECAD_USER_HOME" part
unset QT_QPA_PLATFORM
PIDS=()
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT

exec {DISPLAYFD}<> <(:)
Xvfb -displayfd "$DISPLAYFD" -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null &
PIDS+=($!)
number=""
read -r -t 10 number <&"$DISPLAYFD" || true
[ -n "$number" ] || { echo "Xvfb did not start: skipped"; exit 77; }
export DISPLAY=:$number

# The demo workcell with one mesh gone.
mkdir "$WORK/cell"
cp -R "$ROOT/demo/workcell/Roboterzelle.xml" "$ROOT/demo/workcell/robots" "$WORK/cell/"
rm "$WORK/cell/robots/meshes/flansch.stl"
status=0
KINEMO_CHECK_ASSEMBLY=$WORK/cell/Roboterzelle.xml KINEMO_CHECK_OUT=$WORK/result \
  timeout 120 freecad "$HERE/gui_import_check.py" >"$WORK/freecad.out" 2>&1 || status=$?
report=$(tr '\r' '\n' <"$WORK/freecad.out")
if [ "$(cat "$WORK/result" 2>/dev/null)" != ok ]; then
  echo "FAIL (status $status): $(cat "$WORK/result" 2>/dev/null || echo 'no result')"
  grep -v -e '^\s*$' -e '%)' -e '^  #' <<<"$report" | tail -20
  exit 1
fi
missing="Kinemo: $WORK/cell/robots/knickarm.urdf, link \"flansch\" visual mesh \"meshes/flansch.stl\": Die Netzdatei \"$WORK/cell/robots/meshes/flansch.stl\" gibt es nicht."
grep -qF "$missing" <<<"$report" || { echo "FAIL: the missing mesh was not reported"; exit 1; }
echo "ok: imported in FreeCAD's GUI, menu in every workbench, missing mesh reported"
