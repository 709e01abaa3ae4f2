#!/bin/sh
# Run by ctest after the tests: names each test that was skipped, with the
# reason it gave, from ctest's log of the run, then a count. A skip is no
# failure, so ctest shows its output only when asked; this says it always.
# Never fails: ctest's own exit status stays the one that counts.
log=$1
# While ctest still runs, its log has not yet taken its final name.
if [ -r "$log.tmp" ]; then
    log=$log.tmp
fi
if [ ! -r "$log" ]; then
    echo "Skipped tests: no test log at $log"
    exit 0
fi
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, ": ") + 2); reason = ""; in_reason = 0; next }
    /^<end of output>$/ { in_reason = 0; next }
    /^[^ ]*:[0-9]+: Skipped$/ { in_reason = 1; reason = ""; next }
    in_reason && /^\[/ { in_reason = 0 }
    in_reason && NF > 0 { reason = reason (reason == "" ? "" : " ") $0; next }
    /^\[  SKIPPED \] [^0-9]/ && name != "" {
        printf "Skipped: %s: %s\n", name, (reason == "" ? "no reason given" : reason)
        ++skipped
        name = ""
    }
    END {
        if (skipped == 0) print "Skipped tests: none"
        else printf "Skipped tests: %d, each with its reason above\n", skipped
    }
' "$log" || true
exit 0
