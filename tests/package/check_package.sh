#!/usr/bin/env bash
# Makes the Debian package of a build and checks what it holds.
# Usage: check_package.sh BUILD_DIR CMMS_EXECUTABLE VERSION SCRATCH_DIR
set -euo pipefail
build=$1 cmms=$2 version=$3 scratch=$4
fail() { echo "check_package: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { tail -20 "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$scratch/cmms_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb (made: $(ls "$scratch"/*.deb 2>/dev/null))"

# The files: the program, its desktop entry and icon, the manual page, and nothing for building.
files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/cmms ./usr/share/applications/cmms.desktop ./usr/share/icons/hicolor/scalable/apps/cmms.svg \
         ./usr/share/man/man1/cmms.1.gz; do
  grep -qx -- "$f" <<<"$files" || fail "$f is not in the package"
done
if grep -qvE '^\./(usr/?|usr/(bin|share)(/.*)?)$' <<<"$files"; then
  fail "files outside /usr/bin and /usr/share: $(grep -vE '^\./(usr/?|usr/(bin|share)(/.*)?)$' <<<"$files" | head -5)"
fi
if grep -qE '\.(a|h|cmake)$|/include/' <<<"$files"; then fail "files for building in the package"; fi
dpkg-deb -x "$deb" "$scratch/root"
# grep -q stops reading at its first match: under pipefail the writer's broken pipe would fail
# the check at random, so each text is read whole first.
kind=$(file "$scratch/root/usr/bin/cmms")
grep -q 'stripped' <<<"$kind" || fail "the program is not stripped"
grep -q 'not stripped' <<<"$kind" && fail "the program is not stripped"

# The control fields: name, version, architecture; the runtime libraries found by dpkg-shlibdeps
# and what the program loads without linking; no package for building.
[ "$(dpkg-deb -f "$deb" Package)" = cmms ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/ *| */\n/g; s/, /\n/g' <<<"$depends")   # one package a line, no versions
for p in libqt6widgets6 libqt6charts6 libqt6printsupport6 libqt6gui6 libqt6core6 libfbclient2 libsodium23 \
         libzint2.11 libstdc++6 libc6 firebird3.0-server-core qt6-translations-l10n fonts-dejavu-core; do
  grep -qxF -- "$p" <<<"$names" || fail "Depends lacks $p: $depends"
done
grep -qE -- '-dev$|^(cmake|g\+\+|gcc|make|pkg-config|dpkg-dev|file)$' <<<"$names" \
  && fail "Depends names a package for building: $depends"
info=$(dpkg-deb -I "$deb")
grep -q '^ Description: gestione della manutenzione' <<<"$info" || fail "description"

# The manual page: every option that cmms --help lists, every key of the settings file.
page=$(gzip -dc "$scratch/root/usr/share/man/man1/cmms.1.gz")
options=$("$cmms" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ -n "$options" ] || fail "cmms --help lists no option"
for o in $options; do
  grep -qF -- "${o//-/\\-}" <<<"$page" || fail "the manual page does not tell $o"
done
for key in protocol database port user password CMMS_DB_PASSWORD cmms.ini; do
  grep -q -- "$key" <<<"$page" || fail "the manual page does not tell $key"
done
grep -qF "cmms $version" <<<"$page" || fail "the manual page's version"
if command -v man >/dev/null 2>&1; then
  # man runs its filters in a sandbox that refuses a preloaded library (a suite run under
  # faketime): the page is checked without it.
  warnings=$(env -u LD_PRELOAD MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/cmms.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man warns: $warnings"
fi
grep -q '^Exec=cmms$' "$scratch/root/usr/share/applications/cmms.desktop" || fail "desktop entry"
echo "check_package: $(basename "$deb"): $(wc -l <<<"$files") files; Depends: $depends"
