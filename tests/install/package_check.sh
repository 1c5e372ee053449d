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
[ "$(field Suggests)" = "lrzsz, srecord, python3-pytest" ] || fail "Suggests: $(field Suggests)"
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

# The Python module, for the system's python3, with the pytest plugin's
# entry point, and zu-board-sim found from it: unpacked, it must import,
# list the plugin and read a register of an emulator it starts.
if [ -d "$BUILD/python/zidurire" ]; then
  field Depends | grep -q 'python3 (>= ' || fail "Depends lacks python3: $(field Depends)"
  site=usr/lib/python3/dist-packages
  for f in $site/zidurire/__init__.py $site/zidurire/pytest_plugin.py; do
    grep -q "\./$f\$" <<<"$contents" || fail "package lacks $f"
  done
  grep -q "\./$site/zidurire/_zidurire\..*\.so\$" <<<"$contents" || fail "package lacks _zidurire"
  dpkg-deb -x "$deb" "$OUT/root"
  # An instrumented module loads only with the sanitizer runtime preloaded,
  # which the installed programs must not get: the Python tests cover that
  # build, and the import is tried on normal builds only.
  [ -n "${ZU_SANITIZED:-}" ] && { echo "package OK: $(basename "$deb") (module import left to the Python tests)"; exit 0; }
  PATH="$OUT/root/usr/bin:$PATH" PYTHONPATH="$OUT/root/$site" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 - <<'PY' || fail "the installed module does not work"
import importlib.metadata as md
import zidurire as zu
assert any(e.value == "zidurire.pytest_plugin" for e in md.entry_points(group="pytest11")), \
    "no pytest11 entry point"
with zu.Emulator("--quiet") as emu, zu.Board(emu.port) as b:
    assert b.read(0x88, 0x10) == 0x98
PY
fi
echo "package OK: $(basename "$deb")"
