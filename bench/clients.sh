#!/usr/bin/env bash
# Times aud-screen-history's client list and summary of a large record of
# real reports that holds many distinct clients against the CSV export of
# the same file, in interleaved runs, and measures the peak memory of each.
# Needs python3 and the system's libxxhash (Debian package libxxhash0).
# Usage: bench/clients.sh [record size in MiB] [clients] [runs]     (default 1024, 50000 and 5)
set -euo pipefail
size_mib=${1:-1024}
clients=${2:-50000}
runs=${3:-5}
. "$(dirname "$0")/release.sh"
# Real reports of the typical and the all-no session, by turns, for client
# after client, each client screened once a year: the program's own bytes
# for each client's words, the credit's checksum of its own first block
# included (see bench/client_record.py), until the record is large.
reports=$(python3 "$root/bench/client_record.py" "$tool" "$((size_mib * 1024 * 1024))" "$clients" "$work/record.txt" \
  "$root/tests/golden/typical.stdin" "$root/tests/golden/all_no.stdin")
# Every report must pair and be sound: a record of unpaired blocks would
# time the wrong work.
if ! "$history_tool" --summary=year "$work/record.txt" > /dev/null 2>&1; then
  echo "bench/clients.sh: the record made is not all sound reports; nothing timed" >&2
  exit 1
fi
echo "record: $size_mib MiB, $reports reports, $clients clients"

cd "$work"
# Interleaved: each round runs the three once each, in turn, so that a change
# in the machine's speed falls on all of them alike; a first round warms the
# cache and is not counted. The medians are compared.
TIMEFORMAT=%3R
: > times
for round in $(seq 0 "$runs"); do
  for name in csv clients summary; do
    case $name in
      csv) command=("$export_tool" record.txt) ;;
      clients) command=("$history_tool" record.txt) ;;
      summary) command=("$history_tool" --summary=month record.txt) ;;
    esac
    seconds=$({ time "${command[@]}" > /dev/null 2>&1; } 2>&1)
    [ "$round" -eq 0 ] || echo "$name $seconds" >> times
  done
done
median() { awk -v name="$1" '$1 == name { print $2 }' times | sort -g |
  awk '{ t[NR] = $1 } END { printf "%.3f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
range() { awk -v name="$1" '$1 == name { print $2 }' times | sort -g | awk 'NR == 1 { low = $1 } END { print low "-" $1 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }
echo
echo "medians of $runs interleaved runs (range in brackets):"
echo "client list: $(median clients) s ($(range clients)) against csv $(median csv) s ($(range csv)), ratio $(ratio "$(median clients)" "$(median csv)") (target 2 at most)"
echo "summary:     $(median summary) s ($(range summary)), ratio $(ratio "$(median summary)" "$(median csv)") (target 2 at most)"
echo "peak resident memory: csv $(peak "$export_tool" record.txt) KiB, client list $(peak "$history_tool" record.txt) KiB, summary $(peak "$history_tool" --summary=month record.txt) KiB"
