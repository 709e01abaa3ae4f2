#!/usr/bin/env bash
# The CSV and JSON Lines exports against `grep -c 'FIRST NAME:'` on the same
# record, in CPU time (user + sys), on two kinds of record: a template record
# whose second blocks name their client (the golden naming_credit.record
# repeated) and a record of real runs whose second blocks carry their first
# block's checksum (two scripted sessions repeated). The runs of one record are
# interleaved (grep, csv, jsonl, grep, ...), so that a machine that slows down
# slows each alike; the figures are the medians. grep writes its count to a
# file: with /dev/null as its output GNU grep stops at the first match.
#
# Usage: bench/export_speed.sh [record size in MiB] [runs] [--guard]
#                                                     (default 450 and 11)
# With --guard, a check for CI rather than a measure: it fails only when an
# export takes more than four times its goal (1.5 for CSV, 2 for JSON Lines)
# against the same run's grep, so that a change that multiplies the work per
# report is seen at once, while a noisy machine does not fail it.
set -euo pipefail
size_mib=${1:-450}
runs=${2:-11}
guard=${3:-}
. "$(dirname "$0")/release.sh"

# The two records, each whole copies of its first reports doubled until large.
records() {
  # Its later screening is moved into the past, as below: by the machine's
  # clock a later date would be a finding, which is not what is timed.
  sed 's#01/01/2027#01/01/2026#g' "$root/tests/golden/naming_credit.record" > "$work/naming.txt"
  (cd "$work" && "$tool" < "$root/tests/golden/typical.stdin" > /dev/null &&
     sed '1s#^01/01/2027$#01/01/2026#' "$root/tests/golden/all_no.stdin" | "$tool" > /dev/null &&
     mv etohdsmv.txt checksum.txt && rm -f etohdsmv.txt.seal)
  for kind in naming checksum; do
    local file="$work/$kind.txt" unit
    unit=$(stat -c %s "$file")
    while [ "$(stat -c %s "$file")" -lt $((size_mib * 1024 * 1024)) ]; do
      cat "$file" "$file" > "$work/doubled" && mv "$work/doubled" "$file"
    done
    truncate -s "$((size_mib * 1024 * 1024 / unit * unit))" "$file"
  done
}
records

# CPU seconds (user + sys) of one command, to the millisecond.
cpu() {
  local TIMEFORMAT='%3U %3S' times
  times=$( { time "$@" > /dev/null 2>&1 || true; } 2>&1 )
  awk '{ printf "%.3f\n", $1 + $2 }' <<< "$times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

failed=0
for kind in naming checksum; do
  record="$work/$kind.txt"
  : > "$work/grep.s"; : > "$work/csv.s"; : > "$work/jsonl.s"
  for ((run = 0; run <= runs; ++run)); do
    # The first round only warms the page cache.
    g=$(cpu sh -c "grep -c 'FIRST NAME:' '$record' > '$work/count'")
    c=$(cpu "$export_tool" "$record")
    j=$(cpu "$export_tool" --format=jsonl "$record")
    if ((run > 0)); then
      echo "$g" >> "$work/grep.s"; echo "$c" >> "$work/csv.s"; echo "$j" >> "$work/jsonl.s"
    fi
  done
  reports=$(cat "$work/count")
  g=$(median < "$work/grep.s"); c=$(median < "$work/csv.s"); j=$(median < "$work/jsonl.s")
  csv_ratio=$(ratio "$c" "$g"); jsonl_ratio=$(ratio "$j" "$g")
  echo "$kind credit, $size_mib MiB, $reports reports, CPU seconds (medians of $runs): grep $g, csv $c, jsonl $j"
  echo "  csv:   ratio $csv_ratio (goal 1.5 at most)"
  echo "  jsonl: ratio $jsonl_ratio (goal 2 at most)"
  if [ "$guard" = --guard ]; then
    if awk -v r="$csv_ratio" 'BEGIN { exit !(r > 6) }'; then
      echo "  csv takes more than 4 times its goal against grep"; failed=1
    fi
    if awk -v r="$jsonl_ratio" 'BEGIN { exit !(r > 8) }'; then
      echo "  jsonl takes more than 4 times its goal against grep"; failed=1
    fi
  fi
done
exit "$failed"
