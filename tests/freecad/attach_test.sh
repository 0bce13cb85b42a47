#!/usr/bin/env bash
# Kinemo (offscreen) attaches to the FreeCAD add-on running headless instead of kinemo-cad:
# it must learn the demo document's folder (its data gives the sixty writes of the current
# position), start the command there, and the add-on must follow the cells Kinemo wrote.
# Usage: attach_test.sh BINDIR
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v freecadcmd >/dev/null || { echo "freecadcmd is not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-fcattach-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=offscreen FREECAD_USER_HOME=$WORK/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$FREECAD_USER_HOME"
REG=$XDG_RUNTIME_DIR/kinemo

source "$ROOT/scripts/lib.sh"
PIDS=()
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in sheet.journal cad.journal kinemo.err sheet.err freecad.out; do
    echo "--- $f" >&2
    tr '\r' '\n' <"$WORK/$f" 2>/dev/null | grep -v -e '^\s*$' -e '%)' -e '^  #' >&2 || true
  done
  exit 1
}

"$ROOT/demo/freecad/make-demo.sh" "$WORK/cell" >/dev/null
DOC=$WORK/cell/Roboterzelle.FCStd

"$BIN/kinemo-sheet" --journal "$WORK/sheet.journal" 2>"$WORK/sheet.err" &
PIDS+=($!)
KINEMO_FREECAD_DOCUMENT=$DOC KINEMO_FREECAD_JOURNAL=$WORK/cad.journal \
  freecadcmd -P "$ROOT/freecad/Kinemo" -c "import kinemo_headless; kinemo_headless.main()" \
  >"$WORK/freecad.out" 2>&1 &
FREECAD=$!
PIDS+=($FREECAD)
for _ in $(seq 200); do
  [ -S "$REG/Excel.Application" ] && [ -S "$REG/SolidEdge.Application" ] && break
  sleep 0.05
done
[ -S "$REG/SolidEdge.Application" ] || fail "the add-on did not register"

"$BIN/kinemo" 2>"$WORK/kinemo.err" &
KINEMO=$!
PIDS+=($KINEMO)

# The current position of every robot, A1..F10, as the demo's data holds it.
mapfile -t expected < <(expected_cells "$WORK/cell")
[ "${#expected[@]}" = 60 ] || fail "the demo's data does not hold the current position of all six robots"

for _ in $(seq 200); do
  [ "$(grep -c '^int ' "$WORK/sheet.journal" 2>/dev/null || true)" -ge 60 ] && break
  kill -0 "$KINEMO" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$KINEMO" 2>/dev/null || fail "kinemo ended during start-up"
mapfile -t writes < <(grep '^int ' "$WORK/sheet.journal" | cut -d' ' -f2-)
[ "${writes[*]}" = "${expected[*]}" ] || fail "the sixty writes are not the current position of the demo's data"
grep -qx 'command 33068' "$WORK/cad.journal" 2>/dev/null || fail "no command 33068 in the add-on's journal"
tr '\r' '\n' <"$WORK/freecad.out" | grep -q 'Kinemo: Befehl 33068 gestartet' || fail "the command was not reported"

# What the model saw of the cells, asked of the add-on as Kinemo would.
followed() {
  python3 - "$REG/SolidEdge.Application" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
s.connect(sys.argv[1])
cells = [f"{r}{a}" for r in "ABCDEF" for a in range(1, 11)]
s.sendall("".join(f"read {c}\n" for c in cells).encode())
data = b""
while data.count(b"\n") < len(cells):
    data += s.recv(65536)
for c, line in zip(cells, data.decode().splitlines()):
    print(c, line[3:] if line.startswith("ok ") else "<" + line + ">")
PY
}
for _ in $(seq 100); do
  mapfile -t seen < <(followed)
  [ "${seen[*]}" = "${expected[*]}" ] && break
  sleep 0.05
done
[ "${seen[*]}" = "${expected[*]}" ] || fail "the add-on did not follow Kinemo's writes: ${seen[*]}"
echo "ok: kinemo attached to FreeCAD, wrote the current position, started command 33068; the model followed"

# Ended by a signal, the add-on gives its registration back.
kill -TERM "$KINEMO" "$FREECAD"
wait "$FREECAD" || fail "the add-on ended with status $?"
[ ! -e "$REG/SolidEdge.Application" ] || fail "the socket stayed behind"
echo "ok: the add-on unregistered on SIGTERM"
