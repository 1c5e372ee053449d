#!/usr/bin/env bash
# zu-cli dump and read against zu-board-sim with a fraction of its output
# bytes dropped or corrupted, over many seeds: counts the runs that exited 1,
# that gave every value right, and that gave a wrong value (the goal: none).
# The page register is left out of the comparison: page selection writes it.
# "altered" counts the runs after which its bits outside the page field were
# no longer 0 (the read of its old value was damaged, and the selection
# wrote that value back); the seeds of such runs and of wrong ones follow.
#
#   bash bench/noisy_line.sh [SEEDS=50] [FRACTION=0.01] [BUILD=build]
set -uo pipefail
cd "$(dirname "$0")/.."
SEEDS=${1:-50}
FRACTION=${2:-0.01}
BUILD=${3:-build}
CLI=$BUILD/zu-cli
SIM=$BUILD/zu-board-sim
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Registers of the emulator start at index ^ (page * 0x5a) ^ device.
expected_dump() {
  for page in 0 1; do
    printf 'w FF %02X  ; Page %02X\r\n' "$page" "$page"
    for ((i = 0; i < 256; i++)); do
      if ((i == 0xff)); then # the page register holds the page
        printf 'w FF %02X\r\n' "$page"
      else
        printf 'w %02X %02X\r\n' "$i" $(((i ^ ((page * 0x5a) & 0xff) ^ 0x88) & 0xff))
      fi
    done
    printf '\r\n'
  done
}
expected_dump >"$WORK/expected.txt"
# The demo project without definition files: all 512 registers of 0x88.
project() { # port
  sed -e "s|@PORT@|$1|" -e 's|^\[LineDelay\]=.*|[LineDelay]=200|' \
      -e 's|^\[DisplayDebugString\]=.*|[DisplayDebugString]=0|' \
      -e 's|^\[FormatRegisterTable\]=.*|[FormatRegisterTable]=|' \
      -e 's|^\[EnFormatRegisterTable\]=.*|[EnFormatRegisterTable]=0|' examples/demo/Demo.qm.in
}

for fault in drop corrupt; do
  for verb in dump read; do
    failed=0 right=0 wrong=0 altered=0 seeds=""
    start=$(date +%s.%N)
    for ((seed = 1; seed <= SEEDS; seed++)); do
      link="$WORK/board-$fault-$seed"
      rm -f "$WORK/board-dump.txt"
      "$SIM" --quiet --link "$link" --"$fault" "$FRACTION" --seed "$seed" \
        --dump "$WORK/board-dump.txt" >"$WORK/sim.out" &
      sim=$!
      for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
      project "$link" >"$WORK/board.qm"
      if [ "$verb" = dump ]; then
        rm -f "$WORK/dump.txt"
        if "$CLI" --project "$WORK/board.qm" dump --format downloadable "$WORK/dump.txt" 2>>"$WORK/err.txt"; then
          if cmp -s <(grep -v '^w FF' "$WORK/dump.txt") <(grep -v '^w FF' "$WORK/expected.txt"); then
            right=$((right + 1))
          else
            wrong=$((wrong + 1)) seeds="$seeds wrong:$seed"
          fi
        else
          failed=$((failed + 1))
        fi
      else
        index=$((seed * 37 % 255))
        want=$(printf '%02x' $(((index ^ 0x88) & 0xff)))
        if got=$("$CLI" --project "$WORK/board.qm" read 88 "$(printf '%02x' $index)" 2>>"$WORK/err.txt"); then
          if [ "$got" = "$want" ]; then right=$((right + 1)); else wrong=$((wrong + 1)); fi
        else
          failed=$((failed + 1))
        fi
      fi
      kill "$sim" 2>/dev/null
      wait "$sim" 2>/dev/null
      # The page register (index ff of 88) holds nothing but the page.
      if ! grep -q '^88:00:f0 .* 0[01]$' "$WORK/board-dump.txt" 2>/dev/null; then
        altered=$((altered + 1)) seeds="$seeds altered:$seed"
      fi
    done
    end=$(date +%s.%N)
    printf '%-8s %-5s %s seeds at %s: %3d right, %3d exit 1, %3d WRONG, %3d altered  (%.1f s)%s\n' \
      "$fault" "$verb" "$SEEDS" "$FRACTION" "$right" "$failed" "$wrong" "$altered" \
      "$(echo "$end - $start" | bc)" "$seeds"
  done
done
