#!/usr/bin/env bash
# Times one metadata-index refresh of the exploration benchmark's tree against
# `quarvel-probe explore` of the same tree, in pairs; goal: refresh/explore
# <= 1.2. The refresh's tranche is raised above the tree, so both walk all of
# it; the difference is the sampling, the key store and the sealed write.
#
#   bench/index-refresh.sh [folder] [files]
#
# The key comes from a private Secret Service (dbus-run-session with its own
# unlocked gnome-keyring) and the index goes to a temporary HOME, so nothing
# touches this machine's keys or home.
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

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/tmp"
chmod 700 "$sandbox/home" "$sandbox/tmp"
export HOME="$sandbox/home" TMPDIR="$sandbox/tmp"
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR

dbus-run-session -- bash -s "$root" "$probe" "$tree" <<'SESSION' 2> >(grep -v 'fd limit' >&2)
set -euo pipefail
root=$1 probe=$2 tree=$3
eval "$(printf 'quarvel-bench' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
refresh="'$probe' index refresh '$tree' --tranche-entries 100000000 --tranche-seconds 3600"

echo "Tree: $tree"
# Warm the caches, and check that the refresh walked the whole tree.
"$probe" explore "$tree" >/dev/null
eval "$refresh" | jq -c '.scopes[-1] | {visited, filesObserved, sourceTraversalFinished,
  recordCount, omittedByIndex, partialReasons}'

echo
echo "quarvel-probe index refresh (A) against quarvel-probe explore (B), goal A/B <= 1.20:"
"$root/bench/paired-ratio.py" --runs 21 --warmup 2 -- "$refresh" "'$probe' explore '$tree'"
SESSION
