#!/bin/sh
# print_check.sh HTML PAPER PDF
#
# Prints HTML with Debian's headless Chromium to PDF as a person printing it
# would, on PAPER (A4 or letter: a style naming the paper size is added at
# the end of the page's head; -: the paper the page names, or the browser's
# own), without the browser's header and footer.
#
# Exit status: 0 printed, 1 any failure, 77 chromium not installed
# (77 = "skipped" for ctest's SKIP_RETURN_CODE).
#
# Environment: CHROMIUM (browser binary, default: chromium on PATH),
#              RENDER_TIMEOUT (seconds for the Chromium run, default 60).

set -u

say() { printf 'print_check: %s\n' "$*" >&2; }

if [ $# -ne 3 ]; then
    say "usage: $0 HTML PAPER PDF"
    exit 1
fi
html=$1
paper=$2
pdf=$3
limit=${RENDER_TIMEOUT:-60}

case "$paper" in
    A4|letter|-) ;;
    *) say "PAPER must be A4, letter or -"; exit 1 ;;
esac

. "$(dirname -- "$0")/chromium.sh"
find_chromium
if [ ! -f "$html" ] || [ ! -r "$html" ]; then
    say "FAIL: no readable file: $html"
    exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/print_check.XXXXXX") || { say "FAIL: mktemp"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# The page under a plain name (its own may not fit a URL), with the paper.
if [ "$paper" = - ]; then
    added=
else
    added="<style>@page { size: $paper; }</style>"
fi
sed "s|</head>|$added</head>|" "$html" >"$tmp/page.html" ||
    { say "FAIL: cannot copy $html"; exit 1; }
case "$pdf" in
    /*) pdf_abs=$pdf ;;
    *) pdf_abs=$(pwd -P)/$pdf ;;
esac
rm -f "$pdf_abs"
headless_chromium "$tmp/log" --no-pdf-header-footer --print-to-pdf="$pdf_abs" "file://$tmp/page.html"
rc=$?
if [ "$rc" -ne 0 ] || [ ! -s "$pdf_abs" ]; then
    say "FAIL: chromium exited with status $rc or wrote no PDF"
    sed 's/^/  chromium: /' "$tmp/log" >&2
    exit 1
fi
exit 0
