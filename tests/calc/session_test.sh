#!/usr/bin/env bash
# One session through the real programs (tests/gui/teach_real.sh: start-up, jogs, stored
# positions, a playback) with kinemo-sheet and then with LibreOffice Calc: both journals are
# the same byte for byte, and the cells of each sheet hold what its journal wrote last.
# Usage: session_test.sh BINDIR. Skipped (77) without LibreOffice, Python UNO or an X server.
set -euo pipefail
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
command -v soffice >/dev/null || { echo "skipped: LibreOffice is not installed"; exit 77; }
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "skipped: no python3-uno"; exit 77; }
OUT=$(mktemp -d "${TMPDIR:-/tmp}/kinemo-session-XXXXXX")
trap 'rm -rf "$OUT"' EXIT
KINEMO_SESSION_CHECK="$HERE/session_check.py record $OUT/kinemo-sheet.journal" \
  "$HERE/../gui/teach_real.sh" "$BIN"
KINEMO_SHEET_COMMAND="$HERE/calc_sheet.sh" \
  KINEMO_SESSION_CHECK="$HERE/session_check.py compare $OUT/kinemo-sheet.journal" \
  "$HERE/../gui/teach_real.sh" "$BIN"
echo "ok: the same session through kinemo-sheet and Calc, cells as journalled"
