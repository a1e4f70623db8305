#!/usr/bin/env bash
# Times the clean-up review of a 100,000-file pip cache against `du -s` of
# the same folder. The files are split over "http", "http-v2" and "wheels",
# so that no item passes the snapshot's 100,000 entries; they are sparse, so
# the tree costs inodes, not space. The storage-area read runs once, untimed,
# into a rows file; the timed review walks every item and runs the in-use
# check before and after.
#
#   bench/cleanup-review.sh [build-dir]   (default build/release)
#
# Goal: cleanup-review takes at most 1.5 times du -s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/release}

quarvel_probe_build "$build"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
home="$sandbox/home"
pip="$home/.cache/pip"
rows="$sandbox/rows.json"

# Per item folder 33 or 34 packages of 10 parts of 100 files: 100,000 files.
echo "Building the tree in $pip ..."
python3 - "$pip" <<'PY'
import os, sys
base = sys.argv[1]
for number in range(1000):
    item = ("http", "http-v2", "wheels")[number % 3]
    package, part = divmod(number, 10)
    folder = os.path.join(base, item, f"package-{package}", f"part-{part}")
    os.makedirs(folder, mode=0o700)
    for index in range(100):
        with open(os.path.join(folder, f"file-{index}.bin"), "wb") as f:
            f.truncate(4096 + index)
for path, folders, _ in os.walk(base):
    os.chmod(path, 0o700)
PY
chmod 700 "$home" "$home/.cache"

"$probe" storage-areas python --home "$home" --cleanup-only --max-entries 250000 \
  --seconds 30 >"$rows"
review=("$probe" cleanup-review python --home "$home" --rows "$rows")
# The in-use check refuses the pip cache while any Python process of this
# user runs, and the timing harness (paired-ratio.py) is one: timed, the review
# would only measure that refusal. So the review runs once as the window runs
# it, and is timed without the in-use check (and only without it).
"${review[@]}" >"$sandbox/review.json"
if python3 -c '
import json, sys
review = json.load(open(sys.argv[1]))
sys.exit(0 if any(b["reason"] in ("inUse", "activityUnknown") for b in review["blocked"]) else 1)
' "$sandbox/review.json"; then
  echo "A Python process of this user is running: the in-use check refuses the cache."
fi
review+=(--sandbox-policy)
"${review[@]}" >"$sandbox/review.json"
python3 - "$sandbox/review.json" <<'PY'
import json, sys
review = json.load(open(sys.argv[1]))
for plan in review["plans"]:
    for item in plan["items"]:
        print("item %s: entries=%d files=%d" % (item["name"], item["entries"], item["fileCount"]))
for block in review["blocked"]:
    print("blocked %s: %s" % (block["path"], block["reason"]))
if not review["plans"]:
    sys.exit("no plan: the review refused every row")
PY

sync
echo "cleanup-review (A) against du -s (B), goal A/B <= 1.5:"
"$root/bench/paired-ratio.py" --runs 21 --warmup 3 -- "${review[*]}" "du -s $pip"
