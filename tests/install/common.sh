# Shared by the install tests: a work folder removed at the end, the processes started (TERM,
# then KILL for what has not ended after two seconds), and the installation into a prefix.
set -euo pipefail
# scripts/lib.sh sets BUILD to the scripts' own build folder; the tests check the one they
# were given, whatever folder ctest runs in.
TESTED_BUILD=${BUILD:?}
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
BUILD=$TESTED_BUILD

WORK=$(readlink -f "$(mktemp -d "${TMPDIR:-/tmp}/kinemo-install-XXXXXX")")
PIDS=()
LOGS=()

stop_pids() {
  stop_processes "${PIDS[@]}"
  PIDS=()
}
cleanup() {
  stop_pids
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "${LOGS[@]}"; do
    [ -e "$log" ] || continue
    echo "--- ${log#"$WORK"/}" >&2
    cat "$log" >&2
  done
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# Installs the build into PREFIX, as a user would with cmake --install.
install_into() {
  cmake --install "$BUILD" --prefix "$1" >"$WORK/install.log" 2>&1 ||
    { LOGS+=("$WORK/install.log"); fail "cmake --install into $1"; }
}

# The demo of an installation in PREFIX. Where the project ships none, a sample workcell takes
# its place, so that the launcher's first start can be tried all the same.
demo_of() {
  local demo=$1/share/kinemo/demo/workcell
  if [ ! -e "$demo" ]; then
    make_sample_folder "$demo"
    mv "$demo/Roboterzelle.asm" "$demo/Roboterzelle.xml"
  fi
  echo "$demo"
}

# Process ids of the children of PID running NAME (as /proc shows it, at most 15 characters).
children_of() {
  local stat pid comm state ppid
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state ppid _ 2>/dev/null <"$stat" || continue
    if [ "$ppid" = "$1" ] && [ "$comm" = "($2)" ]; then echo "$pid"; fi
  done
  return 0
}

# Waits up to SECONDS for the command to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
