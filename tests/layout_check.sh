#!/bin/sh
# layout_check.sh SVG
#
# Lays SVG out in Debian's headless Chromium, at its own size, and prints
# the box each text element takes on the canvas, one line each:
#   BOX class x y width height
# with the canvas's own size first as "CANVAS width height". The boxes are
# the browser's, with the fonts it picked: what a reader would see.
#
# Exit status: 0 laid out, 1 any failure, 77 chromium not installed.
# Environment: CHROMIUM (browser binary), RENDER_TIMEOUT (seconds, default 60).

set -u
say() { printf 'layout_check: %s\n' "$*" >&2; }

[ $# -eq 1 ] || { say "usage: $0 SVG"; exit 1; }
svg=$1
browser=${CHROMIUM:-}
[ -n "$browser" ] || browser=$(command -v chromium) || browser=
if [ -z "$browser" ] || [ ! -x "$browser" ]; then
    say "SKIP: chromium not found (Debian package: chromium)"
    exit 77
fi
[ -f "$svg" ] || { say "FAIL: no file: $svg"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/layout_check.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty"  # standard input for the browser
trap 'exit 1' HUP INT TERM

# The SVG inline in a page, its XML declaration left out, and a script that
# measures every text element against the root's own box.
{
    printf '<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0}</style></head><body>'
    sed '1{/^<?xml/d}' "$svg"
    cat <<'PAGE'
<pre id="r">PENDING</pre>
<script>
window.addEventListener("load", function () {
  var root = document.querySelector("svg"), frame = root.getBoundingClientRect(), lines = [];
  var box = root.viewBox.baseVal, sx = box.width / frame.width, sy = box.height / frame.height;
  lines.push("CANVAS " + box.width + " " + box.height);
  root.querySelectorAll("text").forEach(function (t) {
    var r = t.getBoundingClientRect();
    lines.push(["BOX", t.getAttribute("class") || "-", ((r.left - frame.left) * sx).toFixed(2),
                ((r.top - frame.top) * sy).toFixed(2), (r.width * sx).toFixed(2), (r.height * sy).toFixed(2)].join(" "));
  });
  document.getElementById("r").textContent = "LAYOUT" + "CHECK\n" + lines.join("\n") + "\nEND";
});
</script></body></html>
PAGE
} > "$tmp/page.html"

HOME=$tmp/home TMPDIR=$tmp XDG_CONFIG_HOME=$tmp/xdg XDG_CACHE_HOME=$tmp/cache timeout -k 5 "${RENDER_TIMEOUT:-60}" "$browser" \
    --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --disable-dev-shm-usage --user-data-dir="$tmp/profile" --window-size=1200,1000 \
    --dump-dom "file://$tmp/page.html" < "$tmp/empty" > "$tmp/dom" 2> "$tmp/log" ||
    { say "FAIL: chromium exited with error"; sed 's/^/  chromium: /' "$tmp/log" >&2; exit 1; }
sed -n '/LAYOUTCHECK$/,/^END/p' "$tmp/dom" | grep -E '^(CANVAS|BOX) ' > "$tmp/boxes" ||
    { say "FAIL: no layout in the page"; exit 1; }
cat "$tmp/boxes"
