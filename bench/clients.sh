#!/usr/bin/env bash
# Times aud-screen-history's client list and summary of a large record of
# real reports that holds many distinct clients against the CSV export of
# the same file, and measures the peak memory of each.
# Usage: bench/clients.sh [record size in MiB] [clients] [runs]     (default 1024, 50000 and 5)
set -euo pipefail
size_mib=${1:-1024}
clients=${2:-50000}
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --workflow --preset release > /dev/null
tool="$root/build/release/aud-screen"
export_tool="$root/build/release/aud-screen-export"
history_tool="$root/build/release/aud-screen-history"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One real report of a client whose words stand out, the program's own bytes;
# then the same report for client after client, each on its own day, until
# the record is large: only the recorded words differ, as between sessions.
(cd "$work" && sed -e '1s/.*/11\/12\/2026/' -e '2s/.*/FFFFFFFF/' -e '3s/.*/LLLLLLLL/' -e '4s/.*/19\/07\/1970/' \
  "$root/tests/golden/typical.stdin" | "$tool" > /dev/null)
perl -e 'local $/; open(my $f, "<", $ARGV[0]) or die; my $report = <$f>; my ($size, $clients) = @ARGV[1, 2];
  open(my $out, ">", $ARGV[3]) or die; my $written = 0;
  for (my $i = 0; $written < $size; ++$i) {
    my $client = $i % $clients; my $block = $report;
    $block =~ s/FFFFFFFF/sprintf("F%07d", $client)/ge; $block =~ s/LLLLLLLL/sprintf("L%07d", $client * 7919 % $clients)/ge;
    $block =~ s{11/12/2026}{sprintf("%02d/%02d/%04d", $i % 28 + 1, int($i / 28) % 12 + 1, 2000 + int($i / 336) % 27)}ge;
    print $out $block; $written += length($block);
  }' "$work/etohdsmv.txt" "$((size_mib * 1024 * 1024))" "$clients" "$work/record.txt"
# A credit that names its client must still pair with its first block; a
# record of unpaired blocks would time the wrong work.
if ! "$history_tool" --summary=year "$work/record.txt" > /dev/null 2>&1; then
  echo "bench/clients.sh: the record made is not all sound reports; nothing timed" >&2
  exit 1
fi
reports=$(grep -c 'FIRST NAME:' "$work/record.txt")
echo "record: $size_mib MiB, $reports reports, $clients clients"

cd "$work"
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
  -n csv "'$export_tool' record.txt > /dev/null" \
  -n clients "'$history_tool' record.txt > /dev/null" \
  -n summary "'$history_tool' --summary=month record.txt > /dev/null"
mean() { awk -F, -v row="$1" 'NR == row + 1 { print $2 }' "$work/times.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }
echo
echo "client list: $(mean 2) s against csv $(mean 1) s, ratio $(ratio "$(mean 2)" "$(mean 1)") (target 2 at most)"
echo "summary:     $(mean 3) s, ratio $(ratio "$(mean 3)" "$(mean 1)") (target 2 at most)"
echo "peak resident memory: csv $(peak "$export_tool" record.txt) KiB, client list $(peak "$history_tool" record.txt) KiB, summary $(peak "$history_tool" --summary=month record.txt) KiB"
