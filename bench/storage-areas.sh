#!/usr/bin/env bash
# Times the storage-area read of a 100,000-file cache tree against `du -s` on
# the same tree. The files are sparse, so the tree costs inodes, not space.
# Usage: bench/storage-areas.sh [build-dir]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
home="$sandbox/home"
pip="$home/.cache/pip"

# 100 package folders of 10 subfolders of 100 files: 100,000 files, 1,100 folders.
echo "Building the tree in $pip ..."
python3 - "$pip" <<'PY'
import os, sys
base = sys.argv[1]
for package in range(100):
    for part in range(10):
        folder = os.path.join(base, "http-v2", f"package-{package}", f"part-{part}")
        os.makedirs(folder)
        for index in range(100):
            with open(os.path.join(folder, f"file-{index}.bin"), "wb") as f:
                f.truncate(4096 + index)
PY

# Budgets raised above the tree's size (the read clamps entries at 250,000).
read_tree=("$probe" storage-areas python --home "$home" --max-entries 250000 --seconds 30)
"${read_tree[@]}" | python3 -c '
import json, sys
report = json.load(sys.stdin)
row = report["rows"][0]
print("read: state=%s entries=%d bytes=%d limited=%s omissions=%d"
      % (row["state"], report["entries"], row["bytes"], report["limited"], report["omissions"]))
'

sync
# The goal's ratio: quarvel and du in turn, the median of the paired ratios.
echo "quarvel (A) against du -s (B), goal A/B <= 1.10:"
"$root/bench/paired-ratio.py" --runs 31 --warmup 3 -- "${read_tree[*]}" "du -s $pip"
