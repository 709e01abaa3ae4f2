#!/usr/bin/env bash
# Times aud-screen-export on a large record of real reports against
# `grep -c 'FIRST NAME:'` on the same file, and aud-screen-history's client
# list against the CSV export; measures the peak memory of both.
# Usage: bench/export.sh [record size in MiB] [runs]     (default 1024 and 5)
set -euo pipefail
size_mib=${1:-1024}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --workflow --preset release > /dev/null
tool="$root/build/release/aud-screen"
export_tool="$root/build/release/aud-screen-export"
history_tool="$root/build/release/aud-screen-history"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Real reports from scripted sessions, repeated until the record is large,
# and cut after the last whole pair of them.
(cd "$work" && for session in typical all_no; do "$tool" < "$root/tests/golden/$session.stdin" > /dev/null; done)
pair=$(stat -c %s "$work/etohdsmv.txt")
while [ "$(stat -c %s "$work/etohdsmv.txt")" -lt $((size_mib * 1024 * 1024)) ]; do
  cat "$work/etohdsmv.txt" "$work/etohdsmv.txt" > "$work/doubled" && mv "$work/doubled" "$work/etohdsmv.txt"
done
truncate -s "$((size_mib * 1024 * 1024 / pair * pair))" "$work/etohdsmv.txt"
reports=$(grep -o 'FIRST NAME:' "$work/etohdsmv.txt" | wc -l)
echo "record: $size_mib MiB, $reports reports"

cd "$work"
# grep's output goes to a file: with /dev/null it would stop at the first match.
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/export.csv" \
  -n grep "grep -c 'FIRST NAME:' etohdsmv.txt > count" \
  -n csv "'$export_tool' etohdsmv.txt > /dev/null" \
  -n jsonl "'$export_tool' --format=jsonl etohdsmv.txt > /dev/null" \
  -n history "'$history_tool' etohdsmv.txt > /dev/null"
peak=$(/usr/bin/time -f %M "$export_tool" etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
history_peak=$(/usr/bin/time -f %M "$history_tool" etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
mean() { awk -F, -v row="$1" 'NR == row + 1 { print $2 }' "$work/export.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "csv:   $(mean 2) s against grep $(mean 1) s, ratio $(ratio "$(mean 2)" "$(mean 1)") (target 1.5 at most)"
echo "jsonl: $(mean 3) s, ratio $(ratio "$(mean 3)" "$(mean 1)") (target 2 at most)"
echo "peak resident memory: ${peak} KiB (target 16384 at most)"
echo "history: $(mean 4) s against csv $(mean 2) s, ratio $(ratio "$(mean 4)" "$(mean 2)") (target 2 at most)"
echo "history peak resident memory: ${history_peak} KiB"
