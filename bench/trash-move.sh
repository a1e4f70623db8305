#!/usr/bin/env bash
# Times a careful move to the Trash against trash-put: quarvel-probe
# trash-move of 10 folders of 1,000 small files each (review, staging folder,
# receipt, freedesktop Trash), trash-put of the same 10,000 files, and
# trash-put of the same 10 folders. Everything happens in a temporary HOME;
# before every timed run its Documents folder is made again and its Trash
# emptied, untimed.
#
#   bench/trash-move.sh [runs]
#
# Goal: trash-move of the 10 folders takes at most 0.2 of trash-put of the
# 10,000 files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
runs=${1:-10}

# Personal-folder moves need a build with direct clean-up switched on.
build="$root/build/release-direct-cleanup"
quarvel_probe_build "$build" -DQuarvelDirectCleanupEnabled=ON

work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-trash-move.XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
python3 - "$work/template" <<'PY'
import os, sys
template = sys.argv[1]
for folder in range(10):
    path = os.path.join(template, f"dir{folder:02d}")
    os.makedirs(path)
    for index in range(1000):
        with open(os.path.join(path, f"file-{index:04d}.txt"), "w") as file:
            file.write(f"{folder} {index}\n")
PY
chmod 700 "$work/template"

folders=$(printf 'dir%02d ' $(seq 0 9))
prepare="rm -rf '$home' && mkdir -p '$home/.local/share' && cp -a '$work/template' '$home/Documents'"
environment="env HOME='$home' XDG_DATA_HOME='$home/.local/share'"
quarvel="$environment '$probe' trash-move '$home/Documents' $folders"
files="$environment trash-put '$home'/Documents/dir*/*"
tops="$environment trash-put '$home'/Documents/dir*"

# One run checked first: every folder moved and listed at its original path.
bash -c "$prepare"
moved=$(bash -c "$quarvel" | jq '.moved')
listed=$(bash -c "$environment trash-list" | grep -c " $home/Documents/dir" || true)
echo "Check run: $moved of 10 folders moved, $listed listed by trash-list"
[[ "$moved" == 10 && "$listed" == 10 ]] || { echo "the check run failed" >&2; exit 1; }

results="$work/results.json"
hyperfine --runs "$runs" --style basic --prepare "$prepare" --export-json "$results" \
  -n trash-move "$quarvel" \
  -n trash-put-files "$files" \
  -n trash-put-folders "$tops" >/dev/null

echo
printf '%-18s %10s %10s\n' command "median (s)" "min (s)"
jq -r '.results[] | "\(.command)\t\(.median)\t\(.min)"' "$results" |
  awk -F'\t' '{printf "%-18s %10.3f %10.3f\n", $1, $2, $3}'
median() { jq --arg name "$1" '.results[] | select(.command == $name) | .median' "$results"; }
echo
awk -v a="$(median trash-move)" -v b="$(median trash-put-files)" -v c="$(median trash-put-folders)" \
  'BEGIN {
     printf "trash-move / trash-put of the 10,000 files: %.3f (goal <= 0.2)\n", a / b
     printf "trash-move / trash-put of the 10 folders:   %.3f\n", a / c
   }'
