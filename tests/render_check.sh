#!/bin/sh
# render_check.sh SVG PNG [WIDTH HEIGHT]
#
# Renders SVG with Debian's headless Chromium to PNG (a screenshot of a
# WIDTHxHEIGHT window, default 800x600) and checks that the PNG is not blank,
# i.e. that not every pixel has the same colour.
#
# Exit status: 0 non-blank, 1 blank or any failure, 77 chromium not installed
# (77 = "skipped" for automake/ctest SKIP_RETURN_CODE).
#
# Needs only: chromium (Debian package "chromium"), coreutils (timeout, base64,
# mktemp), grep, sed, a POSIX sh. No python3, no ImageMagick: the pixel check
# is done by Chromium itself, drawing the PNG into a <canvas>.
#
# Environment: CHROMIUM (browser binary, default: chromium on PATH),
#              RENDER_TIMEOUT (seconds per Chromium run, default 60),
#              RENDER_CHECK_VERBOSE=1 (always print Chromium's stderr).

set -u

say() { printf 'render_check: %s\n' "$*" >&2; }

if [ $# -ne 2 ] && [ $# -ne 4 ]; then
    say "usage: $0 SVG PNG [WIDTH HEIGHT]"
    exit 1
fi
svg=$1
png=$2
width=${3:-800}
height=${4:-600}
limit=${RENDER_TIMEOUT:-60}

case "$width$height" in
    *[!0-9]*|'') say "WIDTH and HEIGHT must be positive integers"; exit 1 ;;
esac

. "$(dirname -- "$0")/chromium.sh"
find_chromium

if [ ! -f "$svg" ] || [ ! -r "$svg" ]; then
    say "FAIL: no readable file: $svg"
    exit 1
fi

# Absolute paths: Chromium needs a file:// URL and an absolute screenshot path.
abs() {
    d=$(dirname -- "$1") && b=$(basename -- "$1") && d=$(cd -- "$d" && pwd -P) || return 1
    case "$d" in /) printf '/%s\n' "$b" ;; *) printf '%s/%s\n' "$d" "$b" ;; esac
}
svg_abs=$(abs "$svg") || { say "FAIL: cannot resolve $svg"; exit 1; }
png_abs=$(abs "$png") || { say "FAIL: directory of $png does not exist"; exit 1; }
# Percent-encode the characters that would break a file:// URL.
svg_url="file://$(printf '%s' "$svg_abs" | sed -e 's/%/%25/g' -e 's/ /%20/g' -e 's/#/%23/g' -e 's/?/%3F/g')"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/render_check.XXXXXX") || { say "FAIL: mktemp"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# run_chromium LOGNAME ARGS... : one headless run with a fresh profile, bounded
# by a timeout (SIGKILL 5 s after SIGTERM). stdout is the caller's; stderr,
# which is always noisy (D-Bus errors, launcher script warning), goes to a log.
run_chromium() {
    log=$tmp/$1.log
    shift
    headless_chromium "$log" --hide-scrollbars "$@"
    rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        say "FAIL: chromium timed out after ${limit}s"
    fi
    if [ "${RENDER_CHECK_VERBOSE:-0}" = 1 ] || [ "$rc" -ne 0 ]; then
        sed 's/^/  chromium: /' "$log" >&2
    fi
    return "$rc"
}

# 1. Render. --dump-dom in the same run lets us see what Chromium made of the
#    file: a malformed or namespace-less SVG still yields a NON-blank
#    screenshot (an XML error box or an XML tree view).
rm -f "$png_abs"
run_chromium render --window-size="$width,$height" --dump-dom \
    --screenshot="$png_abs" "$svg_url" >"$tmp/dom" || { say "FAIL: chromium exited with error"; exit 1; }

if [ ! -s "$png_abs" ] || [ "$(head -c 4 "$png_abs" | tail -c 3)" != PNG ]; then
    say "FAIL: no PNG written to $png_abs"
    sed 's/^/  chromium: /' "$tmp/render.log" >&2
    exit 1
fi
if grep -q '<parsererror' "$tmp/dom"; then
    say "FAIL: SVG is not well-formed XML (Chromium shows a parser error page)"
    exit 1
fi
if ! sed -n '/[^[:space:]]/{p;q;}' "$tmp/dom" | grep -q '^[[:space:]]*<svg[[:space:]>]'; then
    say "FAIL: document root is not an SVG element (missing xmlns=\"http://www.w3.org/2000/svg\"?)"
    exit 1
fi

# 2. Pixel check, in Chromium too: the PNG goes into a data: URL (so the canvas
#    is not tainted), is drawn into a canvas, and its distinct colours are
#    counted (stops counting at 2). The marker is assembled in JS so that the
#    script text itself never matches it.
{
    printf '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
    printf '<pre id="r">PENDING</pre><img id="i" alt="" src="data:image/png;base64,'
    base64 -w0 "$png_abs"
    cat <<'EOF'
">
<script>
window.addEventListener("load", function () {
  var out = document.getElementById("r"), tag = "PIXEL" + "CHECK ";
  try {
    var im = document.getElementById("i"), w = im.naturalWidth, h = im.naturalHeight;
    if (!w || !h) { out.textContent = tag + "error=decode"; return; }
    var c = document.createElement("canvas"); c.width = w; c.height = h;
    var g = c.getContext("2d"); g.drawImage(im, 0, 0);
    var d = g.getImageData(0, 0, w, h).data, n = 1;
    for (var k = 4; k < d.length; k += 4) {
      if (d[k] !== d[0] || d[k+1] !== d[1] || d[k+2] !== d[2] || d[k+3] !== d[3]) { n = 2; break; }
    }
    out.textContent = tag + "colours=" + n + " size=" + w + "x" + h;
  } catch (e) { out.textContent = tag + "error=" + e; }
});
</script></body></html>
EOF
} >"$tmp/check.html"

result=$(run_chromium check --dump-dom "file://$tmp/check.html" | grep -o 'PIXELCHECK [^<]*') ||
    { say "FAIL: pixel check produced no result"; sed 's/^/  chromium: /' "$tmp/check.log" >&2; exit 1; }

case "$result" in
    *colours=1\ *) say "BLANK: every pixel is the same colour ($result) in $png"; exit 1 ;;
    *colours=2\ *) say "OK: non-blank ($result) $png"; exit 0 ;;
    *) say "FAIL: pixel check: $result"; exit 1 ;;
esac
