#!/usr/bin/env bash
# Times one large-folder exploration against the usual single-pass walkers on
# the same synthetic tree, and reports peak memory.
#
#   bench/explore.sh [--cold] [--rounds N] [--forms 'FORM...'] [folder] [files]
#
# The tree (default 300,000 files in about 3,300 folders, /tmp/quarvel-explore-300000)
# is made once and reused: sparse files of 0 to 2 MB, half of them dated two
# years back so that the candidate heap fills up and keeps replacing. Give a
# folder on a disk, not on a tmpfs, for the cold mode to mean anything.
#
# --cold drops the page cache before every run (as root: sync; echo 3 >
# /proc/sys/vm/drop_caches), the first exploration of a folder as a person
# meets it, and prints the medians of --rounds runs (default 5) with the
# ratios to du -s --apparent-size and to gdu. --forms adds explorations with
# other read-aheads (QUARVEL_READ_AHEAD of the probe: "off", or fields such as
# "helpers=8,ring=32"), to compare them in the same run. Every mode first
# checks that the exploration's result is the same with the read-ahead and
# without it, apart from its times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
cold=false
rounds=5
forms=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --cold) cold=true; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    --forms) forms=$2; shift 2 ;;
    *) break ;;
  esac
done
files=${2:-300000}
tree=${1:-/tmp/quarvel-explore-$files}

build="${QUARVEL_BENCH_BUILD:-$root/build/release}"
quarvel_probe_build "$build"

if [[ ! -f "$tree/.complete" ]]; then
  echo "Making $files files under $tree (once)..."
  "$root/bench/explore-tree.py" "$tree" "$files"
fi

echo "Tree: $tree ($(find "$tree" -type f | wc -l) files, $(find "$tree" -type d | wc -l) folders)"

# The read-ahead only warms the kernel's caches: the result is the same byte
# for byte with it and without it, apart from the times.
same=$(mktemp -d)
trap 'rm -rf "$same"' EXIT
QUARVEL_READ_AHEAD=off "$probe" explore "$tree" | grep -v '"elapsed"' >"$same/off"
"$probe" explore "$tree" | grep -v '"elapsed"' >"$same/on"
if cmp -s "$same/off" "$same/on"; then
  echo "Same result with the read-ahead and without it ($(wc -c <"$same/on") bytes of JSON)."
else
  echo "The result differs with the read-ahead:" >&2
  diff "$same/off" "$same/on" | head -20 >&2
  exit 1
fi

walkers=("du=du -s --apparent-size '$tree'" "quarvel=$probe explore '$tree'")
for form in $forms; do
  walkers+=("${form//=/}=QUARVEL_READ_AHEAD=$form $probe explore '$tree'")
done
yardsticks=(--yardstick du)
if command -v gdu >/dev/null; then
  walkers+=("gdu=gdu -n '$tree'")
  yardsticks+=(--yardstick gdu)
fi
if $cold; then
  echo
  echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$root/bench/cache-runs.py" --cold --rounds "$rounds" "${yardsticks[@]}" -- "${walkers[@]}"
  exit 0
fi
# Warm the caches: every walker then reads inodes from memory.
du -s --apparent-size "$tree" >/dev/null
"$probe" explore "$tree" >/dev/null

results="$same/hyperfine.json"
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
# CPU time and peak memory beside the wall time, with the ratios to du and gdu.
"$root/bench/cache-runs.py" --rounds "$rounds" "${yardsticks[@]}" -- "${walkers[@]}"

echo
echo "Exploration counts:"
"$probe" explore "$tree" | jq -c 'select(has("visited"))'
