#!/usr/bin/env bash
# Makes a folder to run Kinemo with FreeCAD on: the demo workcell (assembly document, robot
# models, a copy of its data folder, which Kinemo writes to while the repository's copy stays
# as it is) and the FreeCAD document Roboterzelle.FCStd imported from it. Until the
# workcell's data exists, a sample folder stands in.
# Usage: make-demo.sh FOLDER
set -euo pipefail
# The sources stay as they are: no byte code beside them.
export PYTHONDONTWRITEBYTECODE=1
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/lib.sh"

# The one place that says where the cell's positions, settings and labels come from.
KINEMO_DEMO_DATA=${KINEMO_DEMO_DATA:-$ROOT/demo/workcell/data}

OUT=${1:?Usage: make-demo.sh FOLDER}
mkdir -p "$OUT"
if [ -e "$OUT/data" ]; then
  echo "make-demo.sh: \"$OUT/data\" gibt es schon; nichts wird überschrieben." >&2
  exit 1
fi
if [ -d "$KINEMO_DEMO_DATA" ]; then
  cp -R "$KINEMO_DEMO_DATA" "$OUT/data"
else
  make_sample_folder "$OUT"
  rm -f "$OUT/Roboterzelle.asm"
fi
log=$(mktemp)
if ! KINEMO_DEMO_DOCUMENT="$OUT/Roboterzelle.FCStd" freecadcmd "$HERE/build_demo.py" >"$log" 2>&1; then
  echo "make-demo.sh: Das Demo-Dokument konnte nicht gebaut werden:" >&2
  tr '\r' '\n' <"$log" | grep -v '^\s*$' | tail -20 >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "$OUT/Roboterzelle.FCStd"
