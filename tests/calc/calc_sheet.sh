#!/usr/bin/env bash
# kinemo-calc in the stand-in's place for a test: headless, with a profile and an empty
# workbook in a folder beside the test's registrations folder (removed with it).
# Usage: calc_sheet.sh --journal FILE
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
folder=$XDG_RUNTIME_DIR/../calc
mkdir -p "$folder"
exec "$ROOT/calc/kinemo-calc" --headless --create --profile "$folder/profil" "$@" "$folder/Schnittstelle.xls"
