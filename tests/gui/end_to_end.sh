#!/usr/bin/env bash
# Kinemo and the two stand-in applications as real processes (offscreen): the start-up must
# leave the command in the CAD journal and the sixty integer writes of the current position,
# A1..F10 in order, in the spreadsheet's journal.
# Usage: end_to_end.sh BINDIR
set -euo pipefail
BIN=$1
source "$(dirname "$0")/../../scripts/lib.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-e2e-XXXXXX")
export XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
make_sample_folder "$WORK/doc"
write_int16s "$WORK/doc/data/Gesamt.dat" 3 2

PIDS=()
# Stops what this test started; a process that does not end on TERM within two seconds is
# killed, so that a hung Kinemo (a message box nobody can close offscreen) cannot hold CI.
cleanup() {
  stop_processes "${PIDS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BIN/kinemo-sheet" --journal "$WORK/sheet.journal" 2>"$WORK/sheet.err" &
PIDS+=($!)
"$BIN/kinemo-cad" --journal "$WORK/cad.journal" "$WORK/doc/Roboterzelle.asm" 2>"$WORK/cad.err" &
PIDS+=($!)
registered() {
  [ -S "$XDG_RUNTIME_DIR/kinemo/Excel.Application" ] &&
    [ -S "$XDG_RUNTIME_DIR/kinemo/SolidEdge.Application" ]
}
for _ in $(seq 150); do
  registered && break
  sleep 0.1
done
registered || { echo "FAIL: the stand-ins did not register" >&2; cat "$WORK"/*.err >&2; exit 1; }

"$BIN/kinemo" 2>"$WORK/kinemo.err" &
KINEMO=$!
PIDS+=($KINEMO)

# The current position (2) of every robot, A1..F10, as its files hold it.
mapfile -t expected < <(expected_cells "$WORK/doc" | sed 's/^/int /')
[ "${#expected[@]}" = 60 ] || { echo "FAIL: the sample's position 2 does not hold 60 values" >&2; exit 1; }

for _ in $(seq 150); do
  [ "$(grep -c '^int ' "$WORK/sheet.journal" 2>/dev/null || true)" -ge 60 ] && break
  kill -0 "$KINEMO" 2>/dev/null || break
  sleep 0.1
done

fail() {
  echo "FAIL: $*" >&2
  for f in sheet.journal cad.journal kinemo.err sheet.err cad.err; do
    echo "--- $f" >&2
    cat "$WORK/$f" >&2 2>/dev/null || true
  done
  exit 1
}
kill -0 "$KINEMO" 2>/dev/null || fail "kinemo ended during start-up"
mapfile -t writes < <(grep '^int ' "$WORK/sheet.journal")
[ "${writes[*]}" = "${expected[*]}" ] || fail "the sixty writes differ"
grep -qx 'command 33068' "$WORK/cad.journal" || fail "no command 33068 in the CAD journal"
[ -z "$(grep -v '^int ' "$WORK/sheet.journal" || true)" ] || fail "other sheet operations than the writes"
echo "ok: 60 writes of position 2, command 33068"

# Failed starts end on their own with the message on standard error (no screen, no box) and a
# non-zero status, having written nothing.
kill -TERM "$KINEMO" 2>/dev/null || true
wait "$KINEMO" 2>/dev/null || true
expect_failed_start() {
  local what=$1 status=0
  timeout 20 "$BIN/kinemo" 2>"$WORK/kinemo.err" || status=$?
  [ "$status" = 1 ] || fail "$what: exit status $status instead of 1"
  grep -qF "$2" "$WORK/kinemo.err" || fail "$what: the message does not name $2"
}
before=$(cat "$WORK/sheet.journal"; find "$WORK/doc" -type f -printf '%p %s\n' | sort)
mv "$WORK/doc/data/C" "$WORK/doc/data/C.away"
expect_failed_start "robot folder C missing" "$WORK/doc/data/C"
after=$(cat "$WORK/sheet.journal"; find "$WORK/doc" -type f -printf '%p %s\n' | sort)
after=${after//C.away/C}
[ "$before" = "$after" ] || fail "a start without robot folder C wrote something"
mv "$WORK/doc/data/C.away" "$WORK/doc/data/C"

kill -TERM "${PIDS[0]}"
wait "${PIDS[0]}" 2>/dev/null || true
expect_failed_start "no spreadsheet" "Excel.Application"
echo "ok: failed starts end with status 1 and name what is missing"
