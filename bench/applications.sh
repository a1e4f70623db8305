#!/usr/bin/env bash
# Times the applications inventory against reading the same desktop entries
# with find and cat: the machine's /usr/share/applications and a sandbox
# home holding 2,000 entries in ~/.local/share/applications.
# Usage: bench/applications.sh [build-dir]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
home="$sandbox/home"
entries="$home/.local/share/applications"

echo "Writing 2,000 desktop entries in $entries ..."
python3 - "$entries" <<'PY'
import os, sys
folder = sys.argv[1]
os.makedirs(folder)
for index in range(2000):
    with open(os.path.join(folder, f"app-{index:04}.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nVersion=1.0\n"
                f"Name=Application {index}\nName[es]=Aplicación {index}\n"
                f"Comment=Sample application number {index}\n"
                f"Exec=/opt/app-{index}/bin/app %U\nIcon=app-{index}\n"
                "Categories=Utility;\n")
PY

# The record limit raised to its most (2,000): the sandbox alone reaches it,
# so the reading stops there, limited, and leaves the system folder unread.
read_entries=("$probe" applications --home "$home" --max-items 2000)
"${read_entries[@]}" | python3 -c '
import json, sys
result = json.load(sys.stdin)
print("read: applications=%d rootsRead=%d missingRoots=%d omissions=%d limited=%s elapsed=%.3fs"
      % (len(result["applications"]), result["rootsRead"], result["missingRoots"],
         result["omissions"], result["limited"], result["elapsed"]))
'

sync
# The goal's ratio: quarvel and find+cat in turn, the median of the paired ratios.
echo "quarvel (A) against find+cat (B), goal A/B <= 1.0:"
"$root/bench/paired-ratio.py" --runs 31 --warmup 3 -- "${read_entries[*]}" \
  "find /usr/share/applications $entries -name *.desktop -exec cat {} +"
