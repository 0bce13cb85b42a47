#!/usr/bin/env bash
# The installed launcher on the demo under a private X server, as a user starts it from the
# menu: the first start copies the demo to ~/Kinemo, starts both applications and Kinemo, whose
# start-up fills the robots' cells; when Kinemo ends, the launcher stops what it started. A
# second start finds the applications running, uses them and leaves them running. A third opens
# a document named on the command line, and ending the launcher ends all it started.
# Usage: launcher.sh BUILD READ_CELLS
BUILD=$1
READ_CELLS=$2
source "$(dirname "$0")/common.sh"

command -v Xvfb >/dev/null || skip "no Xvfb"
PREFIX=$WORK/prefix
install_into "$PREFIX"
DEMO=$(demo_of "$PREFIX")
mapfile -t expected < <(expected_cells "$DEMO")
[ ${#expected[@]} -gt 0 ] || fail "the demo holds no axis values of its current position"

# A document that cannot be opened is named with its cause, before anything starts.
mkdir -p "$WORK/bad"
ln -s kreis2.xml "$WORK/bad/kreis.xml"
ln -s kreis.xml "$WORK/bad/kreis2.xml"
mkfifo "$WORK/bad/fifo.xml"
for bad in "weg.xml:gibt es nicht" "kreis.xml:im Kreis" "fifo.xml:keine gewöhnliche Datei" \
  ".:keine gewöhnliche Datei"; do
  status=0
  "$PREFIX/bin/kinemo-workcell" "$WORK/bad/${bad%%:*}" 2>"$WORK/bad.log" || status=$?
  [ "$status" = 1 ] && grep -qF "${bad#*:}" "$WORK/bad.log" ||
    fail "document ${bad%%:*}: status $status, said: $(cat "$WORK/bad.log")"
done
echo "ok: documents that cannot be opened are named with their cause"

# A private X server; its display number comes back on a descriptor.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$WORK/display" 2>"$WORK/xvfb.log" &
PIDS+=($!)
wait_for 10 grep -q '[0-9]' "$WORK/display" || skip "Xvfb did not start: $(tail -1 "$WORK/xvfb.log")"
export DISPLAY=:$(tr -dc '0-9' <"$WORK/display")
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime
unset QT_QPA_PLATFORM
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
REGISTRATIONS=$XDG_RUNTIME_DIR/kinemo

# True once the cells read back as expected and the CAD's document is in FOLDER.
cells_filled() {
  "$READ_CELLS" >"$WORK/cells" 2>"$WORK/read_cells.log" || return 1
  grep -qxF "document $1" "$WORK/cells" || return 1
  local line
  for line in "${expected[@]}"; do grep -qxF "$line" "$WORK/cells" || return 1; done
}
# Running, and not a zombie waiting for a parent that is gone.
alive() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
ended() { ! alive "$1"; }
registered() { [ -S "$REGISTRATIONS/Excel.Application" ] && [ -S "$REGISTRATIONS/SolidEdge.Application" ]; }
LOGS+=("$WORK/launcher.log" "$WORK/cells" "$WORK/read_cells.log")

# First start: nothing runs, ~/Kinemo does not exist.
"$PREFIX/bin/kinemo-workcell" 2>"$WORK/launcher.log" &
LAUNCHER=$!
PIDS+=($LAUNCHER)
wait_for 60 cells_filled "$HOME/Kinemo" || fail "the cells did not get the current position's values"
[ -f "$HOME/Kinemo/Roboterzelle.xml" ] || fail "the demo was not copied to ~/Kinemo"
KINEMO=$(children_of "$LAUNCHER" kinemo)
SHEET=$(children_of "$LAUNCHER" kinemo-sheet)
CAD=$(children_of "$LAUNCHER" kinemo-cad)
[ -n "$KINEMO" ] && [ -n "$SHEET" ] && [ -n "$CAD" ] || fail "the launcher does not run all three programs"
PIDS+=($KINEMO $SHEET $CAD)
echo "ok: first start copied the demo and filled ${#expected[@]} cells"

kill -TERM "$KINEMO"
wait_for 15 ended "$LAUNCHER" || fail "the launcher did not end with Kinemo"
status=0
wait "$LAUNCHER" || status=$?
[ "$status" = 143 ] || fail "the launcher ended with $status instead of Kinemo's 143"
ended "$SHEET" && ended "$CAD" || fail "the applications started by the launcher still run"
registered && fail "the registrations were left behind"
echo "ok: Kinemo's end stopped the applications the launcher had started"

# Second start: the applications run already (started here), ~/Kinemo holds the user's work.
echo "meine Notizen" >"$HOME/Kinemo/Notizen.txt"
"$PREFIX/bin/kinemo-sheet" 2>"$WORK/sheet.log" &
SHEET=$!
"$PREFIX/bin/kinemo-cad" "$HOME/Kinemo/Roboterzelle.xml" 2>"$WORK/cad.log" &
CAD=$!
PIDS+=($SHEET $CAD)
LOGS+=("$WORK/sheet.log" "$WORK/cad.log")
wait_for 15 registered || fail "the applications started by hand did not register"
"$PREFIX/bin/kinemo-workcell" 2>"$WORK/launcher.log" &
LAUNCHER=$!
PIDS+=($LAUNCHER)
wait_for 60 cells_filled "$HOME/Kinemo" || fail "second start: the cells did not get their values"
[ -z "$(children_of "$LAUNCHER" kinemo-sheet)$(children_of "$LAUNCHER" kinemo-cad)" ] ||
  fail "the launcher started applications that were running already"
grep -q kopiert "$WORK/launcher.log" && fail "the demo was copied again over ~/Kinemo"
[ "$(cat "$HOME/Kinemo/Notizen.txt")" = "meine Notizen" ] || fail "a file in ~/Kinemo was touched"

# Ending the launcher ends Kinemo, and leaves the applications it did not start.
KINEMO=$(children_of "$LAUNCHER" kinemo)
[ -n "$KINEMO" ] || fail "second start: no Kinemo"
PIDS+=($KINEMO)
kill -TERM "$LAUNCHER"
wait_for 15 ended "$LAUNCHER" || fail "the launcher did not end on TERM"
wait_for 5 ended "$KINEMO" || fail "Kinemo still runs after its launcher ended"
alive "$SHEET" && alive "$CAD" || fail "the launcher stopped applications it had not started"
echo "ok: second start used the running applications and left them running"

# Third start, on a document named by a relative path with a blank in it.
kill -TERM "$SHEET" "$CAD"
wait_for 10 eval '! registered' || fail "the applications started by hand did not end"
mkdir "$WORK/Zelle 2"
cp -R "$DEMO/." "$WORK/Zelle 2/"
(cd "$WORK" && exec "$PREFIX/bin/kinemo-workcell" "Zelle 2/Roboterzelle.xml" 2>"$WORK/launcher.log") &
LAUNCHER=$!
PIDS+=($LAUNCHER)
wait_for 60 cells_filled "$WORK/Zelle 2" || fail "third start: the cells did not get their values"
STARTED=$(children_of "$LAUNCHER" kinemo; children_of "$LAUNCHER" kinemo-sheet; children_of "$LAUNCHER" kinemo-cad)
[ "$(echo "$STARTED" | wc -w)" = 3 ] || fail "third start: the launcher does not run all three programs"
PIDS+=($STARTED)
kill -TERM "$LAUNCHER"
wait_for 15 ended "$LAUNCHER" || fail "third start: the launcher did not end on TERM"
for pid in $STARTED; do ended "$pid" || fail "third start: a program still runs after its launcher ended"; done
registered && fail "third start: the registrations were left behind"
echo "ok: a named document was opened, and ending the launcher ended all it had started"

# While Kinemo runs, a second start (offscreen: its message goes to standard error) starts,
# copies and creates nothing, and ends; the first Kinemo and its applications go on.
"$PREFIX/bin/kinemo-workcell" 2>"$WORK/launcher.log" &
LAUNCHER=$!
PIDS+=($LAUNCHER)
wait_for 60 cells_filled "$HOME/Kinemo" || fail "fourth start: the cells did not get their values"
KINEMO=$(children_of "$LAUNCHER" kinemo)
SHEET=$(children_of "$LAUNCHER" kinemo-sheet)
CAD=$(children_of "$LAUNCHER" kinemo-cad)
PIDS+=($KINEMO $SHEET $CAD)
LOCK=$REGISTRATIONS/kinemo.lock
[ "$(cat "$LOCK")" = "$KINEMO"$'\n'"$HOME/Kinemo" ] || fail "the session lock holds: $(cat "$LOCK")"
LOGS+=("$WORK/second.log")
status=0
QT_QPA_PLATFORM=offscreen "$PREFIX/bin/kinemo-workcell" --neu "$WORK/Zweite Zelle" \
  >"$WORK/second.log" 2>&1 || status=$?
[ "$status" = 3 ] || fail "a second start ended with $status, not 3"
grep -q "^Kinemo: Kinemo läuft bereits mit der Roboterzelle \"$HOME/Kinemo\" (Prozess $KINEMO)" \
  "$WORK/second.log" || fail "a second start does not say that Kinemo runs"
alive "$KINEMO" && alive "$SHEET" && alive "$CAD" || fail "a second start ended programs of the first"
[ ! -e "$WORK/Zweite Zelle" ] || fail "a second start made a workcell"
cells_filled "$HOME/Kinemo" || fail "a second start changed the cells"
echo "ok: a second start while Kinemo runs changed nothing"

# The first Kinemo ends while another one holds the session (here this script, holding the
# lock): the launcher leaves the applications running for it.
kill -STOP "$LAUNCHER"
kill -TERM "$KINEMO"
wait_for 10 flock -n "$LOCK" true || fail "the session lock outlived Kinemo"
exec {held}>>"$LOCK"
flock -n "$held" || fail "the session lock could not be taken"
kill -CONT "$LAUNCHER"
wait_for 15 ended "$LAUNCHER" || fail "the launcher did not end with Kinemo"
alive "$SHEET" && alive "$CAD" || fail "the launcher stopped applications another Kinemo uses"
grep -q "Ein anderes Kinemo läuft" "$WORK/launcher.log" || fail "the launcher did not say why it left them"
exec {held}>&-
kill -TERM "$SHEET" "$CAD"
wait_for 10 eval '! registered' || fail "the applications did not end"
echo "ok: the applications another Kinemo uses keep running"

# A new workcell in one step: refused on a folder that holds files, which stays as it was;
# made from nothing with a demo robot, and Kinemo started on it.
mkdir "$WORK/voll"
echo "meine Notizen" >"$WORK/voll/Notizen.txt"
LOGS+=("$WORK/neu.log")
status=0
"$PREFIX/bin/kinemo-workcell" --neu "$WORK/voll" 2>"$WORK/neu.log" || status=$?
[ "$status" = 1 ] || fail "--neu on a folder with files ended with $status, not 1"
grep -q "Der Ordner \"$WORK/voll\" enthält schon Dateien" "$WORK/neu.log" || fail "--neu did not say why"
[ "$(ls -A "$WORK/voll")" = Notizen.txt ] || fail "--neu changed a folder with files"
registered && fail "--neu on a folder with files started applications"
# A CAD that runs keeps its active document, and Kinemo would work there: --neu refuses and
# makes nothing.
"$PREFIX/bin/kinemo-cad" "$HOME/Kinemo/Roboterzelle.xml" 2>"$WORK/cad.log" &
CAD=$!
PIDS+=($CAD)
cad_registered() {
  [ -S "$REGISTRATIONS/SolidEdge.Application" ] &&
    ! flock -n "$REGISTRATIONS/SolidEdge.Application.lock" true 2>/dev/null
}
wait_for 10 cad_registered || fail "kinemo-cad did not register"
status=0
timeout 30 "$PREFIX/bin/kinemo-workcell" --neu "$WORK/Zelle neben CAD" 2>"$WORK/neu.log" || status=$?
[ "$status" = 1 ] || fail "--neu beside a running CAD ended with $status, not 1"
grep -q "Die CAD-Anwendung läuft schon mit einem anderen Dokument" "$WORK/neu.log" ||
  fail "--neu beside a running CAD did not say why"
[ ! -e "$WORK/Zelle neben CAD" ] || fail "--neu beside a running CAD made a workcell"
[ ! -e "$REGISTRATIONS/kinemo.lock" ] || flock -n "$REGISTRATIONS/kinemo.lock" true ||
  fail "--neu beside a running CAD started Kinemo"
kill -TERM "$CAD"
wait_for 10 ended "$CAD" || fail "kinemo-cad did not end"
NEW="$WORK/Neue Zelle"
"$PREFIX/bin/kinemo-workcell" --neu "$NEW" --modell scara 2>"$WORK/launcher.log" &
LAUNCHER=$!
PIDS+=($LAUNCHER)
# The new workcell holds one position, the SCARA's (robot B's) pose at the demo's first:
# start-up writes it into B1 to B10 and 0 into every other robot's cells.
mapfile -t home < <(od -An -v -td2 -w2 --endian=little "$DEMO/data/B/Position1.dat" | tr -d ' ')
[ ${#home[@]} = 10 ] || fail "the demo holds no pose of robot B at position 1"
expected=()
for letter in A B C D E F; do for a in $(seq 10); do
  if [ "$letter" = B ]; then expected+=("B$a ${home[a - 1]}"); else expected+=("$letter$a 0"); fi
done; done
wait_for 60 cells_filled "$NEW" || fail "--neu: Kinemo did not start on the new workcell"
for letter in A B C D E F; do
  [ -f "$NEW/data/$letter/Position1.dat" ] || fail "--neu: no robot folder $letter"
done
grep -q 'model="robots/scara.urdf"' "$NEW/Roboterzelle.xml" || fail "--neu: the document does not place the model"
[ -f "$NEW/robots/scara.urdf" ] && cmp -s "$DEMO/data/Einstellen1.dat" "$NEW/data/Einstellen1.dat" ||
  fail "--neu: the model or its settings were not copied"
[ "$(od -An -td2 "$NEW/data/Gesamt.dat" | tr -s ' ')" = " 1 1" ] ||
  fail "--neu: the totals file holds $(od -An -td2 "$NEW/data/Gesamt.dat"), not one position"
[ -z "$(find "$WORK" -maxdepth 1 -name '.*neu-*')" ] || fail "--neu left its staging folder"
kill -TERM "$LAUNCHER"
wait_for 15 ended "$LAUNCHER" || fail "--neu: the launcher did not end on TERM"
echo "ok: --neu refuses a folder with files and a running CAD, and starts on a new workcell"
