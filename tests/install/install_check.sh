#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a user gets: the
# programs run from there, the desktop entry is valid, the icons are in the
# hicolor theme, the manual pages render without warnings, the README and
# the demo project are under share/doc.
set -euo pipefail
BUILD=$1
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr >/dev/null
P="$ROOT/usr"

for prog in QM_Dadadari2 zu-cli zu-board-sim; do
  [ -x "$P/bin/$prog" ] || fail "$prog is not installed in bin/"
  "$P/bin/$prog" --help >/dev/null || fail "$prog --help from the installed copy"
done
"$P/bin/QM_Dadadari2" --version | grep -q '^QM_Dadadari2 ' || fail "QM_Dadadari2 --version"

desktop="$P/share/applications/QM_Dadadari2.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Exec=QM_Dadadari2 %f' "$desktop" || fail "desktop entry Exec"
grep -qx 'Categories=Development;Electronics;' "$desktop" || fail "desktop entry Categories"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$P/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
png="$P/share/icons/hicolor/64x64/apps/$icon.png"
file "$png" | grep -q 'PNG image data, 64 x 64' || fail "64x64 icon: $(file "$png")"

for page in QM_Dadadari2 zu-cli zu-board-sim; do
  f="$P/share/man/man1/$page.1"
  [ -f "$f" ] || fail "no manual page $page.1"
  ! grep -q '@[A-Z]*@' "$f" || fail "$page.1 has an unfilled placeholder"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null) ||
    fail "man -l $page.1 failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $page.1 warns: $warnings"
done
# The page carries each verb's own help.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$P/share/man/man1/zu-cli.1" 2>/dev/null)
for verb in send read write dump convert; do
  line=$("$P/bin/zu-cli" "$verb" --help | sed -n 3p | sed 's/^ *//')
  grep -qF -- "$line" <<<"$text" || fail "zu-cli.1 lacks the help of $verb ($line)"
done

doc="$P/share/doc/zu-zidurire"
[ -f "$doc/README.md" ] || fail "no README under share/doc"
[ -f "$doc/examples/demo/Demo.qm.in" ] || fail "no demo project under share/doc"
echo "installed layout OK"
