#!/usr/bin/env bash
# Times one large-folder exploration against the usual single-pass walkers on
# the same synthetic tree, and reports peak memory.
#
#   bench/explore.sh [folder] [files]
#
# The tree (default 300,000 files in about 3,300 folders, /tmp/quarvel-explore-300000)
# is made once and reused: sparse files of 0 to 2 MB, half of them dated two
# years back so that the candidate heap fills up and keeps replacing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
files=${2:-300000}
tree=${1:-/tmp/quarvel-explore-$files}

build="$root/build/release"
quarvel_probe_build "$build"

if [[ ! -f "$tree/.complete" ]]; then
  echo "Making $files files under $tree (once)..."
  "$root/bench/explore-tree.py" "$tree" "$files"
fi

echo "Tree: $tree ($(find "$tree" -type f | wc -l) files, $(find "$tree" -type d | wc -l) folders)"
# Warm the caches: every walker then reads inodes from memory.
du -s --apparent-size "$tree" >/dev/null
"$probe" explore "$tree" >/dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
hyperfine --warmup 3 --runs 25 --style basic --export-json "$results" \
  -n du "du -s --apparent-size '$tree'" \
  -n quarvel "'$probe' explore '$tree'" \
  -n find "find '$tree' -printf '%s\n'" \
  -n gdu "gdu -n '$tree'" >/dev/null

echo
# Medians: a shared machine's occasional slow run moves a mean, not a median.
printf '%-8s %10s %10s %8s %12s\n' walker "median (s)" "min (s)" "× du" "peak RSS"
du_median=$(jq '.results[] | select(.command == "du") | .median' "$results")
for name in du quarvel find gdu; do
  case $name in
    du) command=(du -s --apparent-size "$tree") ;;
    quarvel) command=("$probe" explore "$tree") ;;
    find) command=(find "$tree" -printf '%s\n') ;;
    gdu) command=(gdu -n "$tree") ;;
  esac
  rss=$( { /usr/bin/time -v "${command[@]}" >/dev/null; } 2>&1 |
    awk -F': ' '/Maximum resident set size/ {printf "%.1f MiB", $2 / 1024}')
  jq -r --arg name "$name" --argjson du "$du_median" --arg rss "$rss" \
    '.results[] | select(.command == $name) |
     "\(.command)\t\(.median)\t\(.min)\t\(.median / $du)\t\($rss)"' "$results" |
    awk -F'\t' '{printf "%-8s %10.3f %10.3f %8.2f %12s\n", $1, $2, $3, $4, $5}'
done

echo
# The goal's ratio: the probe and du in turn, the median of the paired ratios.
echo "quarvel-probe explore (A) against du -s --apparent-size (B), goal A/B <= 1.05:"
"$root/bench/paired-ratio.py" --runs 31 --warmup 3 -- \
  "'$probe' explore '$tree'" "du -s --apparent-size '$tree'"

echo
echo "Exploration counts:"
"$probe" explore "$tree" | jq -c 'select(has("visited"))'
