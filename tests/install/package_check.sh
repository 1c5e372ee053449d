#!/usr/bin/env bash
# Builds the Debian package with CPack into a scratch folder and checks its
# fields and contents.
set -euo pipefail
BUILD=$1
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

log=$(cd "$BUILD" && cpack -G DEB -B "$OUT" 2>&1) || fail "cpack: $log"
deb=$(ls "$OUT"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package made: $log"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zu-zidurire ] || fail "Package: $(field Package)"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ "$(field Suggests)" = "lrzsz, srecord" ] || fail "Suggests: $(field Suggests)"
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer: $(field Maintainer)"
field Depends | grep -q 'libqt6serialport6' || fail "Depends lacks the Qt serial port: $(field Depends)"
field Version | grep -q '^[0-9]' || fail "Version: $(field Version)"
# A synopsis, then extended lines of one leading space (" ." between paragraphs).
bad=$(field Description | sed 1d | grep -v -e '^ [^ ]' -e '^ \.$' || true)
[ -z "$bad" ] || fail "Description lines badly indented: $bad"

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/QM_Dadadari2 usr/bin/zu-cli usr/bin/zu-board-sim \
         usr/share/applications/QM_Dadadari2.desktop \
         usr/share/icons/hicolor/scalable/apps/QM_Dadadari2.svg \
         usr/share/icons/hicolor/64x64/apps/QM_Dadadari2.png \
         usr/share/man/man1/zu-cli.1 usr/share/man/man1/zu-board-sim.1 \
         usr/share/doc/zu-zidurire/README.md; do
  grep -q "\./$f\$" <<<"$contents" || fail "package lacks $f"
done
echo "package OK: $(basename "$deb")"
