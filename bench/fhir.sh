#!/usr/bin/env bash
# Times aud-screen-export --format=fhir on a large record of real reports of
# many clients against its floor (bench/fhir_floor.c: the same record read,
# each report hashed three times with nettle's SHA-1, as many bytes written)
# and against `grep -c 'FIRST NAME:'`: CPU time (user + system), the three
# runs interleaved round by round, medians. Also the peak memory of the
# export.
# Usage: bench/fhir.sh [record size in MiB] [rounds]     (default 250 and 7)
set -euo pipefail
size_mib=${1:-250}
rounds=${2:-7}
. "$(dirname "$0")/release.sh"
cc -O2 -Wall -o "$work/fhir_floor" bench/fhir_floor.c "$(cc -print-file-name=libnettle.a)"
python3 bench/client_record.py "$tool" $((size_mib * 1024 * 1024)) 30000 "$work/etohdsmv.txt" \
  tests/golden/typical.stdin tests/golden/all_no.stdin > /dev/null
cd "$work"
reports=$(grep -c 'FIRST NAME:' etohdsmv.txt)
out_bytes=$("$export_tool" --format=fhir etohdsmv.txt | wc -c)
echo "record: $(stat -c %s etohdsmv.txt) bytes, $reports reports; FHIR output: $out_bytes bytes"
# The floor writes as many bytes, or the comparison means nothing.
[ "$("$work/fhir_floor" etohdsmv.txt "$reports" "$out_bytes" | wc -c)" -eq "$out_bytes" ]

# CPU seconds (user + system) of a command whose output goes to a file.
cpu() { /usr/bin/time -f '%U %S' -o "$work/time" "$@" > "$work/out"; awk '{ print $1 + $2 }' "$work/time"; }
: > grep.s; : > floor.s; : > fhir.s
for ((round = 1; round <= rounds; round++)); do
  cpu grep -c 'FIRST NAME:' etohdsmv.txt >> grep.s
  cpu "$work/fhir_floor" etohdsmv.txt "$reports" "$out_bytes" >> floor.s
  cpu "$export_tool" --format=fhir etohdsmv.txt >> fhir.s
done
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
g=$(median grep.s); f=$(median floor.s); x=$(median fhir.s)
peak=$(/usr/bin/time -f %M "$export_tool" --format=fhir etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
echo "CPU time, median of $rounds interleaved rounds:"
echo "grep -c: $g s; floor: $f s ($(ratio "$f" "$g")x grep)"
echo "fhir:    $x s: $(ratio "$x" "$f")x the floor (target 1.3 at most), $(ratio "$x" "$g")x grep (target 13 at most)"
echo "fhir peak resident memory: $peak KiB (target 16384 at most, as for the other formats)"
