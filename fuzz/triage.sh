#!/usr/bin/env bash
# Runs every input in fuzz/findings/<target>/ once and prints what it breaks, grouped, so duplicates
# of one fault can be told apart from new ones.
#   fuzz/triage.sh [TARGET...]      (uses build/fuzz/fuzz_<target>, else build/asan/<target>_replay)
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=($(ls "$ROOT/fuzz/findings"))
export TMPDIR="${TMPDIR:-/tmp}" ASAN_OPTIONS="detect_leaks=0"
for t in "${TARGETS[@]}"; do
  bin="$ROOT/build/fuzz/fuzz_$t"
  [[ -x "$bin" ]] || bin="$ROOT/build/asan/${t}_replay"
  [[ -x "$bin" ]] || { echo "$t: no binary (run fuzz/run.sh or build the asan replay)"; continue; }
  for f in "$ROOT/fuzz/findings/$t"/*; do
    [[ -f "$f" ]] || continue
    sig=$(timeout 120 "$bin" "$f" 2>&1 | grep -m1 -oE 'property broken: .*|what\(\): .*|Assertion .* failed|ERROR: AddressSanitizer: [a-z-]+|runtime error: .*|ERROR: LeakSanitizer.*')
    printf '%s\t%s\t%s\n' "$t" "${sig:-passes now}" "$(basename "$f")"
  done
done | sort | awk -F'\t' '{ key = $1 "\t" $2; n[key]++; if (!(key in first)) first[key] = $3 }
  END { for (k in n) printf "%-14s %3d x  %s  (e.g. %s)\n", substr(k, 1, index(k, "\t") - 1), n[k], substr(k, index(k, "\t") + 1), first[k] }' | sort
