#!/usr/bin/env bash
# Times aud-screen-export (CSV, JSON Lines and FHIR) on a large record of
# real reports against `grep -c 'FIRST NAME:'` on the same file, and aud-screen-history's client
# list against the CSV export; measures the peak memory of both; then the
# export of as many bytes that hold no report (random bytes, the first
# block's start repeated, torn first blocks back to back) against the same
# grep, and the peak memory for a record with one very long name.
# Usage: bench/export.sh [record size in MiB] [runs]     (default 1024 and 5)
set -euo pipefail
size_mib=${1:-1024}
runs=${2:-5}
. "$(dirname "$0")/release.sh"
# Real reports from scripted sessions, repeated until the record is large,
# and cut after the last whole pair of them.
# The all-no session's screening date is moved into the past: by the
# machine's clock a later date would be a finding, which is not what is timed.
(cd "$work" && "$tool" < "$root/tests/golden/typical.stdin" > /dev/null &&
   sed '1s#^01/01/2027$#01/01/2026#' "$root/tests/golden/all_no.stdin" | "$tool" > /dev/null)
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
  -n history "'$history_tool' etohdsmv.txt > /dev/null" \
  -n fhir "'$export_tool' --format=fhir etohdsmv.txt > /dev/null"
peak=$(/usr/bin/time -f %M "$export_tool" etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
fhir_peak=$(/usr/bin/time -f %M "$export_tool" --format=fhir etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
history_peak=$(/usr/bin/time -f %M "$history_tool" etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
mean() { awk -F, -v row="$1" 'NR == row + 1 { print $2 }' "$work/export.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "csv:   $(mean 2) s against grep $(mean 1) s, ratio $(ratio "$(mean 2)" "$(mean 1)") (target 1.5 at most)"
echo "jsonl: $(mean 3) s, ratio $(ratio "$(mean 3)" "$(mean 1)") (target 2 at most)"
echo "fhir:  $(mean 5) s, ratio $(ratio "$(mean 5)" "$(mean 1)") (target 4 at most)"
echo "peak resident memory: ${peak} KiB, with --format=fhir ${fhir_peak} KiB (target 16384 at most)"
echo "history: $(mean 4) s against csv $(mean 2) s, ratio $(ratio "$(mean 4)" "$(mean 2)") (target 2 at most)"
echo "history peak resident memory: ${history_peak} KiB"

# Bytes that hold no report: the reader must pass over them in linear time.
bytes=$((size_mib * 1024 * 1024))
head -c "$bytes" /dev/urandom > random.txt
# TEXT repeated to SIZE bytes.
repeated() { perl -e 'my ($text, $size) = @ARGV; my $chunk = $text x (1048576 / length($text) + 1);
  while ($size > 0) { my $n = $size < length($chunk) ? $size : length($chunk); print substr($chunk, 0, $n); $size -= $n; }' "$1" "$2"; }
repeated 'FIRST NAME:  ' "$bytes" > starts.txt
# Prefixes of 1 to 600 bytes of a real first block, back to back.
perl -e 'local $/; open(my $f, "<", $ARGV[0]) or die; my $block = <$f>; $block = substr($block, 0, index($block, "\n\nADDITIONAL"));
  srand(16); my $out = ""; while (length($out) < $ARGV[1]) { $out .= substr($block, 0, 1 + int(rand(600))); }
  print substr($out, 0, $ARGV[1]);' "$root/tests/golden/typical.record" "$bytes" > torn.txt
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/junk.csv" -i \
  -n random "'$export_tool' random.txt > /dev/null 2>&1" \
  -n starts "'$export_tool' starts.txt > /dev/null 2>&1" \
  -n torn "'$export_tool' torn.txt > /dev/null 2>&1"
junk_mean() { awk -F, -v row="$1" 'NR == row + 1 { print $2 }' "$work/junk.csv"; }
echo
for row in 1 2 3; do
  name=$(awk -F, -v row="$row" 'NR == row + 1 { print $1 }' "$work/junk.csv")
  echo "$name: $(junk_mean "$row") s against grep on real reports $(mean 1) s, ratio $(ratio "$(junk_mean "$row")" "$(mean 1)") (target 2 at most)"
done
rm -f random.txt starts.txt torn.txt

# One report whose first name is long: memory is bounded by the block.
name_bytes=$((size_mib * 300 * 1024 * 1024 / 1024))
mkdir long && cd long
{ echo 13/12/2026; repeated N "$name_bytes"; echo; echo Doe; echo 01/02/1980; echo y y n y n n n n n n n n n y; echo; } > answers
"$tool" < answers > /dev/null
block=$((name_bytes + 2048))  # the first block: the name and about 1.9 KB of text
long_peak=$(/usr/bin/time -f %M "$export_tool" etohdsmv.txt 2>&1 > /dev/null | tail -n 1)
echo "peak resident memory with a $name_bytes-byte name: ${long_peak} KiB (target $((16384 + 2 * block / 1024)) at most)"
