#!/usr/bin/env bash
# The FreeCAD add-on's CAD side under freecadcmd, started with kinemo-cad's command line
# (--journal FILE DOCUMENT), so that the servers' common table runs against it too. An empty
# FreeCAD document is made at DOCUMENT first when there is none.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
journal=
document=
while [ $# -gt 0 ]; do
  case $1 in
  --journal) journal=$2 && shift 2 ;;
  *) document=$1 && shift ;;
  esac
done
# FreeCAD's settings go beside the test's registrations folder, removed with it.
export FREECAD_USER_HOME=$XDG_RUNTIME_DIR/../freecad-home PYTHONDONTWRITEBYTECODE=1
mkdir -p "$FREECAD_USER_HOME"
if [ ! -e "$document" ]; then
  KINEMO_NEW_DOCUMENT=$document freecadcmd -c \
    "import os, FreeCAD; FreeCAD.newDocument('Zelle').saveAs(os.environ['KINEMO_NEW_DOCUMENT'])" >/dev/null
fi
export KINEMO_FREECAD_DOCUMENT=$document KINEMO_FREECAD_JOURNAL=$journal
exec freecadcmd -P "$ROOT/freecad/Kinemo" -c "import kinemo_headless; kinemo_headless.main()"
