#!/usr/bin/env bash
# Times `quarvel-probe open-files` on a 100,000-file folder held by three
# processes against `lsof +D` answering the same question, run in pairs.
# lsof walks the folder; the probe reads only the process table.
# Goal: at most 0.2x lsof.
# Usage: bench/open-files.sh [build-dir]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}
command -v lsof >/dev/null || { echo "lsof is missing: run scripts/setup" >&2; exit 1; }

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
holders=()
cleanup() {
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$sandbox"
}
trap cleanup EXIT
folder=$(realpath "$sandbox")/cache

# 100 folders of 1,000 empty files: 100,000 files.
echo "Building the tree in $folder ..."
python3 - "$folder" <<'PY'
import os, sys
base = sys.argv[1]
for part in range(100):
    sub = os.path.join(base, f"part-{part}")
    os.makedirs(sub)
    for index in range(1000):
        open(os.path.join(sub, f"file-{index}"), "w").close()
PY

# Three holders: a working folder inside, an open file, an open file deeper down.
(cd "$folder/part-1" && exec sleep 600) & holders+=($!)
sleep 600 < "$folder/part-2/file-7" & holders+=($!)
sleep 600 < "$folder/part-99/file-999" & holders+=($!)
sleep 0.2

echo "probe: $("$probe" open-files "$folder" | jq -c '{answer, holders: (.holders | length), processes}')"
# -a makes lsof answer the same question (the user's processes AND the
# folder); it exits 1 whenever some process could not be read, so its status
# is dropped through sh, which costs it about a millisecond.
lsof_command="lsof -nP -w -a -u $(id -u) -F0pn +D $folder"
echo "lsof:  $( (${lsof_command} || true) | tr '\0' '\n' | grep -c '^p') processes"
"$root/bench/paired-ratio.py" --runs 21 --warmup 3 -- \
  "$probe open-files $folder" "sh -c '${lsof_command} || true'"
echo "goal: at most 0.2x"
