#!/usr/bin/env bash
# Times project discovery over 2,000 small Git projects against
# `find <tree> -maxdepth 4 -name .git -type d` on the same tree, with the
# discovery's budgets raised above the tree's size.
# Usage: bench/project-discover.sh [build-dir]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
tree="$sandbox/Projects"

# 40 groups of 50 projects, each a real `git init` with a manifest, a few
# sources in nested folders and a generated folder.
echo "Building 2,000 Git projects in $tree ..."
python3 - "$tree" <<'PY'
import os, subprocess, sys
base = sys.argv[1]
for group in range(40):
    for index in range(50):
        project = os.path.join(base, f"group-{group:02}", f"project-{index:02}")
        os.makedirs(os.path.join(project, "src", "lib"))
        os.makedirs(os.path.join(project, "docs"))
        os.makedirs(os.path.join(project, "node_modules", "dep"))
        for name, text in (("package.json", "{}\n"), ("src/main.js", "main\n"),
                           ("src/lib/util.js", "util\n"), ("docs/README.md", "docs\n"),
                           ("node_modules/dep/index.js", "dep\n")):
            with open(os.path.join(project, name), "w") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", project], check=True)
PY

read_tree=("$probe" project-discover "$tree" --max-entries 10000000 --max-depth 64
  --max-projects 100000 --seconds 600)
"${read_tree[@]}" | python3 -c '
import json, sys
report = json.load(sys.stdin)
print("read: projects=%d visited=%d skipped=%d partial=%s git=%d"
      % (len(report["projects"]), report["visited"], report["skipped"], report["partial"],
         sum(p["gitDetected"] for p in report["projects"])))
'
echo "find: $(find "$tree" -maxdepth 4 -name .git -type d | wc -l) .git folders"

sync
# The goal's ratio: quarvel and find in turn, the median of the paired ratios.
echo "quarvel (A) against find (B), goal A/B <= 1.5:"
"$root/bench/paired-ratio.py" --runs 31 --warmup 3 -- "${read_tree[*]}" \
  "find $tree -maxdepth 4 -name .git -type d"
