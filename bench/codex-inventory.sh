#!/usr/bin/env bash
# Times the Codex home inventory of a 100,000-file Codex-shaped home against
# `du -s` on the same tree, with the inventory's limits raised above the
# tree's size. The files are sparse, so the tree costs inodes, not space.
# Usage: bench/codex-inventory.sh [build-dir]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
codex="$sandbox/codex"

# 40,000 session files in dated folders, 20 worktrees of 2,500 files (half of
# them in node_modules), 10,000 log files, and the settings: 100,000 files.
echo "Building the tree in $codex ..."
python3 - "$codex" <<'PY'
import os, sys
base = sys.argv[1]

def files(folder, count, prefix, size):
    os.makedirs(folder, exist_ok=True)
    for index in range(count):
        with open(os.path.join(folder, f"{prefix}-{index}"), "wb") as f:
            f.truncate(size + index)

os.makedirs(base)
for name in ("auth.json", "config.toml", "history.jsonl", "version.json"):
    with open(os.path.join(base, name), "wb") as f:
        f.truncate(2048)
for day in range(400):
    files(os.path.join(base, "sessions", "2025", f"{day // 31 + 1:02}", f"{day % 31 + 1:02}"),
          100, "rollout", 8192)
for tree in range(20):
    work = os.path.join(base, "worktrees", f"task-{tree}", "repo")
    for package in range(50):
        files(os.path.join(work, "node_modules", f"package-{package}", "lib"), 25, "module", 1024)
    for folder in range(25):
        files(os.path.join(work, "src", f"part-{folder}"), 50, "source", 4096)
files(os.path.join(base, "log"), 9996, "codex-tui.log", 512)
PY

# Limits raised above the tree's size: every entry read, nothing cut off.
read_tree=("$probe" codex-inventory "$codex" --max-entries 1000000 --max-depth 64 --seconds 600
  --max-root-items 1000 --max-artifacts 1000)
"${read_tree[@]}" | python3 -c '
import json, sys
report = json.load(sys.stdin)
total = report["total"]
print("read: files=%d visited=%d bytes=%d limited=%s skipped=%d artifacts=%d"
      % (total["files"], report["visited"], total["logicalBytes"], total["limited"],
         total["skipped"], len(report["projectArtifacts"])))
'

sync
# The goal's ratio: quarvel and du in turn, the median of the paired ratios.
echo "quarvel (A) against du -s (B), goal A/B <= 1.10:"
"$root/bench/paired-ratio.py" --runs 31 --warmup 3 -- "${read_tree[*]}" "du -s $codex"
