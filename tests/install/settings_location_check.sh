#!/usr/bin/env bash
# The settings file lies beside the program when its folder is writable, and
# in $XDG_CONFIG_HOME/ZU_Zidurire/ when it is not. The read-only case runs as
# "nobody" when the test runs as root (root may write anywhere), else with a
# folder made read-only; it is skipped, saying why, when neither is possible.
set -euo pipefail
PROBE=$1
T=$(mktemp -d)
trap 'chmod -R u+w "$T" 2>/dev/null; rm -rf "$T"' EXIT
chmod 755 "$T"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Writable program folder: beside the program.
mkdir "$T/portable"
cp "$PROBE" "$T/portable/probe"
got=$(XDG_CONFIG_HOME="$T/unused" "$T/portable/probe")
[ "$got" = "$T/portable/QM_Dadadari2.ini" ] || fail "writable folder: $got"
[ ! -e "$T/unused" ] || fail "the config folder was made although not used"

# Read-only program folder: the user's config folder.
mkdir "$T/installed" "$T/config"
cp "$PROBE" "$T/installed/probe"
chmod 755 "$T/installed/probe"
run=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: running as root without setpriv or the user nobody" >&2
    exit 77
  fi
  chown nobody "$T/config"
  run=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups
       env HOME="$T/config")
else
  chmod 555 "$T/installed"
  if [ -w "$T/installed" ]; then
    echo "SKIP: cannot make a folder this user cannot write" >&2
    exit 77
  fi
fi
got=$("${run[@]}" env XDG_CONFIG_HOME="$T/config" "$T/installed/probe")
[ "$got" = "$T/config/ZU_Zidurire/QM_Dadadari2.ini" ] || fail "read-only folder: $got"
[ -d "$T/config/ZU_Zidurire" ] || fail "the config folder was not made"
echo "settings location OK"
