#!/usr/bin/env bash
# Installs what is missing, builds, starts the board emulator on a
# pseudo-terminal and opens ZU_Zidurire on the demo project.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
bash scripts/setup.sh
bash scripts/build.sh

DEMO="$ROOT/build/demo"
LINK="$DEMO/board"
mkdir -p "$DEMO"
rm -f "$LINK"
# The demo project's chip (QM7001) carries its gamma controller; its
# register 30 counts frames (one every 50 ms), for the Register Watch.
"$ROOT/build/zu-board-sim" --link "$LINK" --quiet --gamma QM7001 --drift 88:30=1/50 "$@" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "$LINK" ] && break; sleep 0.05; done
[ -e "$LINK" ] || { echo "The board emulator did not start" >&2; exit 1; }

# The demo's files are copied, so the user may change them freely.
cp -n "$ROOT/examples/demo/QM7000_regs.h" "$ROOT/examples/demo/init.txt" \
  "$ROOT/examples/demo/reference.txt" "$ROOT/examples/demo/"*.cfg "$DEMO/"
sed "s|@PORT@|$LINK|" "$ROOT/examples/demo/Demo.qm.in" > "$DEMO/Demo.qm"
"$ROOT/build/QM_Dadadari2" "$DEMO/Demo.qm"
