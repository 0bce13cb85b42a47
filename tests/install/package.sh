#!/usr/bin/env bash
# The Debian package made by cpack: its control fields (dependencies from dpkg-shlibdeps), its
# files, and lintian without errors where lintian is installed.
# Usage: package.sh BUILD
BUILD=$1
source "$(dirname "$0")/common.sh"

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1 ||
  { LOGS+=("$WORK/cpack.log"); fail "cpack"; }
deb=$(ls "$WORK"/kinemo_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kinemo ] || fail "package name $(field Package)"
[ "$(field Section)" = science ] || fail "section $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer $(field Maintainer)"
for dependency in libqt6widgets6 libqt6core6 libc6 qt6-translations-l10n; do
  [[ ", $(field Depends)," == *", $dependency"[\ ,]* ]] || fail "Depends lacks $dependency: $(field Depends)"
done
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"

dpkg-deb -c "$deb" | awk '{print $6}' >"$WORK/contents"
for file in usr/bin/kinemo usr/bin/kinemo-workcell usr/share/applications/de.kinemo.Kinemo.desktop \
  usr/share/doc/kinemo/copyright usr/share/doc/kinemo/changelog.gz; do
  grep -qx "./$file" "$WORK/contents" || fail "the package lacks /$file"
done
echo "ok: control fields and files of $(basename "$deb")"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$WORK/lintian.log" 2>&1 || { LOGS+=("$WORK/lintian.log"); fail "lintian"; }
  grep -v "root privileges" "$WORK/lintian.log" || true
  echo "ok: lintian reports no errors"
else
  echo "lintian is not installed: the package was not checked by it"
fi
