#!/usr/bin/env bash
# The layer check must catch an include that points up or sideways, and name where it is.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect_caught() {  # FILE INCLUDE
  rm -rf "$work/src"
  cp -r "$ROOT/src" "$work/src"
  printf '#include "%s"\n' "$2" >>"$work/src/$1"
  if out=$("$ROOT/scripts/check-layers" "$work/src" 2>&1); then
    echo "not caught: $1 including $2" >&2
    exit 1
  fi
  grep -q "^$1:[0-9]*: includes \"$2\"" <<<"$out" || { echo "unclear report: $out" >&2; exit 1; }
}

expect_caught store/Store.cpp ui/Context.h           # the core reaching for the windows
expect_caught motion/Playback.cpp motionwindow/MotionWindow.h
expect_caught link/Sheet.cpp store/Store.h            # the link reaching sideways for the files
expect_caught ui/Look.cpp app/Kinemo.h               # the window base reaching for the top
expect_caught settings/SettingsWindow.cpp teach/TeachWindow.h  # one window family in another
expect_caught teach/TeachWindow.cpp motionwindow/MotionWindow.h
# A library linked upwards or sideways is caught the same way.
rm -rf "$work/src"
cp -r "$ROOT/src" "$work/src"
echo 'target_link_libraries(kinemo_link PUBLIC kinemo_store)' >>"$work/src/link/CMakeLists.txt"
if out=$("$ROOT/scripts/check-layers" "$work/src" 2>&1); then
  echo "not caught: link linking kinemo_store" >&2
  exit 1
fi
grep -q '^link/CMakeLists.txt:[0-9]*: links kinemo_store' <<<"$out" || { echo "unclear report: $out" >&2; exit 1; }

"$ROOT/scripts/check-layers" "$ROOT/src" >/dev/null
echo "planted includes and libraries caught"
