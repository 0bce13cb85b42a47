# Shared by the scripts: install what is missing from Debian's packages, configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KINEMO_BUILD:-$ROOT/build}

# Debian packages the build, the tests, the benchmarks, the run and the Debian package need.
# FreeCAD (about 150 MB to download, a minute or two to install) is for the add-on's tests and
# scripts/run --freecad; python3 talks to the sockets in those tests.
KINEMO_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libreoffice-calc-nogui python3-uno
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev libxi-dev libxtst-dev
  fonts-dejavu-core fonts-liberation
  freecad python3
  clang libclang-rt-14-dev
  xvfb xauth openbox xdotool wmctrl x11-utils weston xwayland
  qt6-translations-l10n help2man dpkg-dev file desktop-file-utils appstream lintian pandoc
  libqt6opengl6-dev libgl1-mesa-dri liburdfdom-dev libtinyxml-dev libtinyxml2-dev libassimp-dev libeigen3-dev
  libfcl-dev
)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  # A compiler cache, where one is installed, shares objects between build folders.
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
  cmake --build "$BUILD" --parallel "$(nproc)"
}

# Ends the given processes: TERM, then KILL for what has not ended after two seconds, so that a
# hung program (a message box nobody can close offscreen) cannot hold a test or a run.
stop_processes() {
  local pid alive
  [ $# -gt 0 ] || return 0
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 20); do
    alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "$@"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# Makes HOME a FreeCAD settings folder of its own that holds the Kinemo add-on as a module, so
# that the user's FreeCAD settings and modules stay untouched. With "part", FreeCAD opens the
# Part workbench instead of its start page, a web view whose engine is one more thing to start
# (and refuses to run as root without help).
freecad_home_with_addon() {
  local home=$1
  mkdir -p "$home/Mod"
  ln -sfn "$ROOT/freecad/Kinemo" "$home/Mod/Kinemo"
  [ "${2:-}" = part ] || return 0
  cat >"$home/user.cfg" <<'CFG'
<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<FCParameters>
  <FCParamGroup Name="Root">
    <FCParamGroup Name="BaseApp">
      <FCParamGroup Name="Preferences">
        <FCParamGroup Name="General">
          <FCText Name="AutoloadModule">PartWorkbench</FCText>
        </FCParamGroup>
      </FCParamGroup>
    </FCParamGroup>
  </FCParamGroup>
</FCParameters>
CFG
}

# The cells a start-up on document folder DIR must leave: "A1 VALUE" for each value that the
# current position's files hold (Kinemo writes the current position at start-up).
expected_cells() {
  local data=$1/data current letter values a
  mapfile -t values < <(od -An -v -td2 -w2 --endian=little "$data/Gesamt.dat" | tr -d ' ')
  current=${values[1]:-}
  [ -n "$current" ] || { echo "$data/Gesamt.dat holds no current position" >&2; return 1; }
  for letter in A B C D E F; do
    [ -f "$data/$letter/Position$current.dat" ] || continue
    mapfile -t values < <(od -An -v -td2 -w2 --endian=little "$data/$letter/Position$current.dat" | tr -d ' ')
    for a in $(seq 1 "${#values[@]}"); do
      if [ "$a" -le 10 ]; then echo "$letter$a ${values[a - 1]}"; fi
    done
  done
}

# Writes the given numbers to FILE as signed 16-bit integers, least significant byte first.
write_int16s() {
  local file=$1 v
  shift
  : >"$file"
  for v in "$@"; do
    v=$((v & 0xFFFF))
    printf "\\$(printf '%03o' $((v & 255)))\\$(printf '%03o' $((v >> 8)))" >>"$file"
  done
}

# A document folder to run Kinemo on: the document "Roboterzelle.asm", the data folder with
# the six robot folders, and three positions (the current one is 1) that differ enough for a
# playback to show the robots moving.
make_sample_folder() {
  local dir=$1 r p a letter
  mkdir -p "$dir/data"
  : >"$dir/Roboterzelle.asm"
  write_int16s "$dir/data/Gesamt.dat" 3 1
  for r in 1 2 3 4 5 6; do
    letter=$(printf "\\$(printf '%03o' $((64 + r)))")
    mkdir -p "$dir/data/$letter"
    for p in 1 2 3; do
      local values=()
      for a in 1 2 3 4 5 6 7 8 9 10; do
        values+=($(((a * 37 + r * 11) % 90 + (p - 1) * 60)))
      done
      write_int16s "$dir/data/$letter/Position$p.dat" "${values[@]}"
    done
  done
}
