# Sourced by the benchmarks: the release build made afresh, the programs'
# paths, and a scratch folder removed at the end. Leaves the shell in the
# source folder, as `root`.
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --workflow --preset release > /dev/null
tool="$root/build/release/aud-screen"
export_tool="$root/build/release/aud-screen-export"
history_tool="$root/build/release/aud-screen-history"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
