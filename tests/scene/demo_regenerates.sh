#!/usr/bin/env bash
# The committed demo workcell is exactly what its script writes.
set -euo pipefail
root=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$root/demo/make_workcell.py" "$out/workcell"
diff -r "$root/demo/workcell" "$out/workcell"
echo "demo/workcell regenerates byte for byte"
