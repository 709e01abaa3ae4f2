#!/usr/bin/env bash
# Times a whole scripted session of the release build against a C floor that
# writes the same bytes, against a 1 GiB record file, and its peak memory.
# Each timed run is a batch of sessions, so the shell that starts it weighs
# next to nothing.
# Usage: bench/run.sh [runs] [sessions per run]     (default 30 and 20)
set -euo pipefail
runs=${1:-30}
batch=${2:-20}
. "$(dirname "$0")/release.sh"
as_c_array() {
  echo "static const unsigned char $1[] = {"
  od -An -v -tu1 "$2" | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
  echo "};"
}
{ as_c_array transcript tests/golden/typical.stdout; as_c_array record tests/golden/typical.record; } > "$work/floor_data.h"
cc -O2 -I"$work" -o "$work/floor" bench/floor.c "$(cc -print-file-name=libnettle.a)"
cp tests/golden/typical.stdin "$work/in"
mkdir "$work/floor-run" "$work/tool-run" "$work/empty" "$work/large"
truncate -s 1G "$work/large/etohdsmv.txt"

# Both produce the same bytes, or the comparison means nothing.
(cd "$work/floor-run" && "$work/floor" < "$work/in" > out)
(cd "$work/tool-run" && "$tool" < "$work/in" > out)
cmp "$work/floor-run/out" "$work/tool-run/out"
cmp "$work/floor-run/etohdsmv.txt" "$work/tool-run/etohdsmv.txt"
cmp "$work/floor-run/etohdsmv.txt.seal" "$work/tool-run/etohdsmv.txt.seal"

# A timed command: `batch` sessions of a program in a folder.
sessions() { echo "cd '$2' && i=0 && while [ \$i -lt $batch ]; do '$1' < '$work/in' > /dev/null; i=\$((i + 1)); done"; }
mean() { awk -F, -v row="$2" 'NR == row + 1 { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

hyperfine --style basic --warmup 3 --runs "$runs" --export-csv "$work/session.csv" \
  -n floor "$(sessions "$work/floor" "$work/floor-run")" \
  -n aud-screen "$(sessions "$tool" "$work/tool-run")"
hyperfine --style basic --warmup 3 --runs "$runs" --export-csv "$work/record.csv" \
  -n empty-record "$(sessions "$tool" "$work/empty")" \
  -n 1GiB-record "$(sessions "$tool" "$work/large")"
peak=$(cd "$work/tool-run" && /usr/bin/time -f %M "$tool" < "$work/in" 2>&1 > /dev/null | tail -n 1)

floor_s=$(mean "$work/session.csv" 1); tool_s=$(mean "$work/session.csv" 2)
empty_s=$(mean "$work/record.csv" 1); large_s=$(mean "$work/record.csv" 2)
echo
per_session=$(awk -v b="$batch" 'BEGIN { print 0.001 * b }')
echo "session:      aud-screen $(ratio "$tool_s" "$per_session") ms, floor $(ratio "$floor_s" "$per_session") ms, ratio $(ratio "$tool_s" "$floor_s") (target 1.1 at most)"
echo "1 GiB record: $(ratio "$large_s" "$per_session") ms against $(ratio "$empty_s" "$per_session") ms empty, ratio $(ratio "$large_s" "$empty_s") (target 1.1 at most)"
echo "peak resident memory: ${peak} KiB (target 4096 at most)"
