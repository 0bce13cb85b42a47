#!/usr/bin/env bash
# What cmake --install puts where a desktop expects it, checked on the installed files: the
# programs, the menu entry and its icon, the metainfo (validated where the validators are
# installed), the manual pages; every program's --help and --version in German without a
# display; and the launcher's refusals before it starts anything.
# Usage: files.sh BUILD VERSION
BUILD=$1
VERSION=$2
source "$(dirname "$0")/common.sh"

PREFIX=$WORK/prefix
install_into "$PREFIX"
ID=de.kinemo.Kinemo
PROGRAMS=(kinemo kinemo-sheet kinemo-cad kinemo-workcell kinemo-daten)

for program in "${PROGRAMS[@]}"; do
  [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is not installed"
  if [ -e "$BUILD/packaging/$program.1.gz" ]; then
    [ -f "$PREFIX/share/man/man1/$program.1.gz" ] || fail "no manual page of $program"
    # Beyond --help: the files it uses and the manual.
    zcat "$PREFIX/share/man/man1/$program.1.gz" | grep -q "^\.SH FILES" ||
      fail "the manual page of $program names no files"
    zcat "$PREFIX/share/man/man1/$program.1.gz" | grep -q "handbuch.html" ||
      fail "the manual page of $program does not name the manual"
  fi
done
zcat "$PREFIX/share/man/man1/kinemo.1.gz" | grep -q "Einrichten" || fail "kinemo(1) names no menus"
# The manual, and the screenshots it shows.
[ -f "$PREFIX/share/doc/kinemo/handbuch.md" ] || fail "the manual is not installed"
for shot in $(grep -o "screenshots/[a-z-]*\.png" "$PREFIX/share/doc/kinemo/handbuch.md"); do
  [ -f "$PREFIX/share/doc/kinemo/$shot" ] || fail "the manual's $shot is not installed"
done
if [ -e "$BUILD/packaging/handbuch.html" ]; then
  [ -f "$PREFIX/share/doc/kinemo/handbuch.html" ] || fail "the manual's HTML is not installed"
  # One file: every screenshot inside it.
  ! grep -q '<img src="screenshots/' "$PREFIX/share/doc/kinemo/handbuch.html" ||
    fail "the manual's HTML refers to screenshots outside it"
fi
for file in "share/applications/$ID.desktop" "share/icons/hicolor/scalable/apps/$ID.svg" \
  "share/metainfo/$ID.metainfo.xml" share/doc/kinemo/copyright; do
  [ -f "$PREFIX/$file" ] || fail "$file is not installed"
done
if [ -d "$(dirname "$0")/../../demo/workcell" ]; then
  [ -d "$PREFIX/share/kinemo/demo/workcell" ] || fail "the demo workcell is not installed"
fi

# The menu entry starts the installed launcher with the installed icon.
desktop=$PREFIX/share/applications/$ID.desktop
grep -qx "Exec=kinemo-workcell" "$desktop" || fail "the menu entry does not start kinemo-workcell"
grep -qx "Icon=$ID" "$desktop" || fail "the menu entry names another icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$WORK/validate.log" 2>&1 ||
    { LOGS+=("$WORK/validate.log"); fail "desktop-file-validate"; }
else
  echo "desktop-file-validate is not installed: the menu entry was not validated"
fi
if command -v appstreamcli >/dev/null; then
  # The tree as a whole: the metainfo, and the menu entry it names.
  appstreamcli validate-tree --no-net "$PREFIX" >"$WORK/validate.log" 2>&1 ||
    { LOGS+=("$WORK/validate.log"); fail "appstreamcli validate-tree"; }
  grep -q "<release version=\"$VERSION\"" "$PREFIX/share/metainfo/$ID.metainfo.xml" ||
    fail "the metainfo names another release than $VERSION"
else
  echo "appstreamcli is not installed: the metainfo was not validated"
fi
echo "ok: files in their places, menu entry and metainfo valid"

# --help and --version as help2man reads them, in German, with no display at all.
for program in "${PROGRAMS[@]}"; do
  out=$WORK/$program.out err=$WORK/$program.err
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$program" --version >"$out" 2>"$err" ||
    fail "$program --version failed: $(cat "$err")"
  [ "$(head -1 "$out")" = "$program $VERSION" ] || fail "$program --version: $(head -1 "$out")"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$program" --help >"$out" 2>"$err" ||
    fail "$program --help failed: $(cat "$err")"
  grep -q "^Aufruf: .*$program" "$out" || fail "$program --help has no German usage line"
  grep -q -- "--version" "$out" || fail "$program --help does not list --version"
  [ ! -s "$err" ] || fail "$program --help wrote to standard error: $(cat "$err")"
done
echo "ok: --help and --version of every program, in German, without a display"

# The launcher's refusals: each ends before anything is started, naming what is wrong.
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
launcher_refuses() {
  local status=0 expected_status=$1 what=$2
  shift 2
  "$PREFIX/bin/kinemo-workcell" "$@" >/dev/null 2>"$WORK/refusal.err" || status=$?
  [ "$status" = "$expected_status" ] || fail "kinemo-workcell $*: status $status instead of $expected_status"
  grep -qF -- "$what" "$WORK/refusal.err" || fail "kinemo-workcell $*: the message does not name $what"
}
launcher_refuses 1 "$WORK/fehlt.xml" "$WORK/fehlt.xml"
launcher_refuses 2 "--bunt" --bunt
launcher_refuses 2 "Nur ein Dokument" a.xml b.xml
# Without the demo there is nothing to copy; ~/Kinemo must not be made then.
rm -rf "$PREFIX/share/kinemo/demo"
launcher_refuses 1 "$PREFIX/share/kinemo/demo/workcell/Roboterzelle.xml"
[ ! -e "$HOME/Kinemo" ] || fail "~/Kinemo was made without a demo to copy"
(unset HOME && launcher_refuses 1 HOME) || exit 1
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "a refusing launcher started an application"
echo "ok: the launcher names a missing document, a bad option and a missing demo"
