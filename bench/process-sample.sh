#!/usr/bin/env bash
# How long one sample of the real process table takes, next to
# `ps -e -o pid,rss,time,comm` reading the same table. Whole commands are
# timed, start-up included. Goal: at most 1.0x ps.
#   bench/process-sample.sh [path/to/quarvel-probe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
probe=${1:-}
if [[ -z "$probe" ]]; then
  build="$root/build/bench"
  quarvel_probe_build "$build"
fi
command -v hyperfine >/dev/null || { echo "hyperfine is missing: run scripts/setup" >&2; exit 1; }

echo "processes: $(ls /proc | grep -c '^[0-9]')   sample: $("$probe" process-sample)"
results=$(mktemp "${TMPDIR:-/tmp}/process-sample.XXXXXX.json")
trap 'rm -f "$results"' EXIT
hyperfine -N --warmup 20 --min-runs 200 --export-json "$results" \
  -n quarvel "$probe process-sample" \
  -n ps "ps -e -o pid,rss,time,comm"
python3 - "$results" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
q, p = runs["quarvel"], runs["ps"]
print(f"quarvel {q['median']*1e3:.2f} ms  ps {p['median']*1e3:.2f} ms  (medians)")
print(f"ratio quarvel/ps: {q['median']/p['median']:.2f}x (goal <= 1.0x)")
PY
