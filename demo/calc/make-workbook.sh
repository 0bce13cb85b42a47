#!/usr/bin/env bash
# Builds the demo workbook Schnittstelle.xls with a headless LibreOffice (private profile):
# the sheet "Tabelle1" with the sixty axis cells A1..F10 and formulas beside them.
#
#   demo/calc/make-workbook.sh FOLDER     writes FOLDER/Schnittstelle.xls unless it exists
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
folder=${1:?Aufruf: make-workbook.sh ORDNER}

mkdir -p "$folder"
"$ROOT/calc/kinemo-calc" --make-demo "$folder/Schnittstelle.xls"
