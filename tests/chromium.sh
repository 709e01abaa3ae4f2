# Sourced by the browser checks (render_check.sh, print_check.sh): finds
# Debian's headless Chromium and runs it with every file it writes under the
# check's own folder. The caller defines say, $tmp and $limit.

# Sets browser (CHROMIUM, or chromium on PATH); exits 77, "skipped" for
# ctest's SKIP_RETURN_CODE, where there is none.
find_chromium() {
    browser=${CHROMIUM:-}
    if [ -z "$browser" ]; then
        browser=$(command -v chromium) || browser=
    fi
    if [ -z "$browser" ] || [ ! -x "$browser" ]; then
        say "SKIP: chromium not found (Debian package: chromium)"
        exit 77
    fi
}

# headless_chromium LOG ARGS...: one run with a fresh profile, bounded by a
# timeout of $limit seconds (SIGKILL 5 s after SIGTERM), its standard error
# in LOG. HOME, TMPDIR and the XDG folders: the browser writes its files
# (crash reports, certificate store, caches) under $tmp, never in the home
# or the system's temporary folder.
headless_chromium() {
    log=$1
    shift
    rm -rf "$tmp/profile"
    : >"$tmp/empty"
    HOME=$tmp/home TMPDIR=$tmp XDG_CONFIG_HOME=$tmp/xdg XDG_CACHE_HOME=$tmp/cache timeout -k 5 "$limit" "$browser" \
        --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-dev-shm-usage --user-data-dir="$tmp/profile" "$@" <"$tmp/empty" 2>"$log"
}
