#!/usr/bin/env bash
# The add-on in FreeCAD's GUI, on a private Xvfb: it registers once the document is open and
# kinemo-cad has left, answers with the document's folder, follows the sheet on Qt's event
# loop, and gives the registration back on SIGTERM. Skipped (77) where FreeCAD or Xvfb is
# missing.
# Usage: gui_test.sh BINDIR
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecad >/dev/null && command -v freecadcmd >/dev/null || { echo "FreeCAD is not installed: skipped"; exit 77; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fcgui-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/run FREECAD_USER_HOME=$WORK/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
source "$ROOT/scripts/lib.sh"
freecad_home_with_addon "$FREECAD_USER_HOME" part
REG=$XDG_RUNTIME_DIR/kinemo
unset QT_QPA_PLATFORM

PIDS=()
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tr '\r' '\n' <"$WORK/freecad.out" | grep -v -e '^\s*$' -e '%)' -e '^  #' | tail -30 >&2 || true
  exit 1
}

# Xvfb picks a free display and tells its number.
exec {DISPLAYFD}<> <(:)
Xvfb -displayfd "$DISPLAYFD" -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$WORK/xvfb.err" &
PIDS+=($!)
number=""
read -r -t 10 number <&"$DISPLAYFD" || true
[ -n "$number" ] || { echo "Xvfb did not start: skipped"; exit 77; }
export DISPLAY=:$number

"$ROOT/demo/freecad/make-demo.sh" "$WORK/cell" >/dev/null
QT_QPA_PLATFORM=offscreen "$BIN/kinemo-sheet" 2>/dev/null &
PIDS+=($!)
# kinemo-cad holds the registration first: FreeCAD must say so, and take over once it ends.
QT_QPA_PLATFORM=offscreen "$BIN/kinemo-cad" 2>/dev/null &
CAD=$!
PIDS+=($CAD)
for _ in $(seq 100); do [ -S "$REG/SolidEdge.Application" ] && break; sleep 0.1; done
freecad "$WORK/cell/Roboterzelle.FCStd" >"$WORK/freecad.out" 2>&1 &
FREECAD=$!
PIDS+=($FREECAD)
for _ in $(seq 900); do
  tr '\r' '\n' <"$WORK/freecad.out" | grep -q '"SolidEdge.Application" läuft bereits' && break
  kill -0 "$FREECAD" 2>/dev/null || fail "FreeCAD ended"
  sleep 0.1
done
tr '\r' '\n' <"$WORK/freecad.out" | grep -q '"SolidEdge.Application" läuft bereits' ||
  fail "FreeCAD did not report kinemo-cad's registration"
kill -TERM "$CAD"
wait "$CAD" 2>/dev/null || true
for _ in $(seq 150); do
  [ -S "$REG/SolidEdge.Application" ] && break
  sleep 0.1
done
[ -S "$REG/SolidEdge.Application" ] || fail "the add-on did not register after kinemo-cad ended"

ask() {
  python3 - "$@" <<'PY'
import socket, sys
path, lines = sys.argv[1], sys.argv[2:]
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
s.connect(path)
s.sendall("".join(l + "\n" for l in lines).encode())
data = b""
while data.count(b"\n") < len(lines):
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
print(data.decode(), end="")
PY
}
[ "$(ask "$REG/SolidEdge.Application" docpath)" = "ok $WORK/cell" ] || fail "docpath: $(ask "$REG/SolidEdge.Application" docpath)"
ask "$REG/Excel.Application" "workbook Schnittstelle.xls" "sheet Tabelle1" "int A1 222" >/dev/null
for _ in $(seq 100); do
  [ "$(ask "$REG/SolidEdge.Application" "read A1")" = "ok 222" ] && break
  sleep 0.1
done
[ "$(ask "$REG/SolidEdge.Application" "read A1")" = "ok 222" ] || fail "the GUI did not follow A1"
tr '\r' '\n' <"$WORK/freecad.out" | grep -q 'Kinemo: Folgt "Excel.Application"' || fail "no report of following"
echo "ok: FreeCAD's GUI registered, answered its folder and followed A1"

kill -TERM "$FREECAD"
for _ in $(seq 100); do kill -0 "$FREECAD" 2>/dev/null || break; sleep 0.1; done
kill -0 "$FREECAD" 2>/dev/null && fail "FreeCAD did not end on SIGTERM"
[ ! -e "$REG/SolidEdge.Application" ] || fail "the socket stayed behind"
echo "ok: SIGTERM gave the registration back"
