#!/usr/bin/env bash
# Times one exploration in the real window (offscreen) against the engine
# alone and against quarvel-probe explore, on all processors and pinned to
# one, and counts the exploration panel's rebuilds.
#
#   bench/explore-window.sh [--rounds N] [--cores all|one|both] [home] [files]
#
# The tree (default 300,000 files, made once by explore-tree.py) is the
# Downloads folder of a home made for the benchmark
# (/tmp/quarvel-window-<files>), so that the window reaches it as a person
# does: Files, Guided, Downloads, Scan folder. Every window starts with a fresh
# configuration and no session bus. The caches are warm: run it on a quiet
# machine for figures that mean something, and with QUARVEL_BENCH_BUILD set
# to compare two builds (default build/release, which it configures with the
# app when it has none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
options=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds|--cores) options+=("$1" "$2"); shift 2 ;;
    *) break ;;
  esac
done
files=${2:-300000}
home=${1:-/tmp/quarvel-window-$files}

build="${QUARVEL_BENCH_BUILD:-$root/build/release}"
if ! grep -qs '^QUARVEL_BUILD_APP:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_APP=ON \
    -DQUARVEL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "${QUARVEL_JOBS:-$(nproc)}" --target explore-window-bench quarvel-probe \
  >/dev/null

if [[ ! -f "$home/Downloads/.complete" ]]; then
  echo "Making $files files under $home/Downloads (once)..."
  mkdir -p -m 0700 "$home"
  "$root/bench/explore-tree.py" "$home/Downloads" "$files"
fi

echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/explore-window-bench" "${options[@]}" --probe "$build/bench/quarvel-probe" "$home"
