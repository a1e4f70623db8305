#!/usr/bin/env bash
# Times a verified backup of 1 GiB of mixed files (about 1,200 files from
# 4 KiB to 64 MiB in 10 picked folders) against `cp -a` of the same folders,
# `sha256sum` of every copy and `sync -f` of the destination: Quarvel flushes
# every copy it makes, so the peer's copy must reach the disk too. Each side
# first removes its previous copy. Both drives are folders of this machine,
# told apart by a drive-facts file, since it has no second disk.
# Then times `backup verify` of that backup (the whole-backup check that comes
# before a backup is retired) against `sha256sum -c` of a list of the backup's
# files made once from its manifest.
# Usage: bench/backup.sh [build-dir] [runs]
#   (default build/backup-bench: Release with QuarvelDirectCleanupEnabled; 9 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/probe-build.sh"
build=${1:-$root/build/backup-bench}
runs=${2:-9}

quarvel_probe_build "$build" -DQuarvelDirectCleanupEnabled=ON

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-bench.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
home="$sandbox/home"
documents="$home/Documents"
quarvel_drive="$sandbox/quarvel-drive"
peer_drive="$sandbox/peer-drive"
mkdir -p "$documents" "$quarvel_drive" "$peer_drive"
chmod 700 "$home" "$documents" "$quarvel_drive" "$peer_drive"

# 4 × 64 MiB, 16 × 16 MiB, 60 × 4 MiB, 200 × 1 MiB and 920 files from 4 KiB
# to 152 KiB: 1,200 files of 1 GiB in all, spread over 10 folders with 3
# sub-folders each (1,240 entries).
echo "Building 1 GiB of files in $documents ..."
python3 - "$documents" <<'PY'
import os, random, sys
base = sys.argv[1]
rng = random.Random(30)
sizes = [64 << 20] * 4 + [16 << 20] * 16 + [4 << 20] * 60 + [1 << 20] * 200
small = [4096 * (1 + rng.randrange(38)) for _ in range(920)]
# Scale the small files so that the total is exactly 1 GiB, in 4 KiB steps.
left = (1 << 30) - sum(sizes)
small = [max(4096, s * left // sum(small) // 4096 * 4096) for s in small]
small[-1] += left - sum(small)
sizes += small
rng.shuffle(sizes)
block = os.urandom(1 << 20)
for index, size in enumerate(sizes):
    folder = os.path.join(base, f"set-{index % 10}", f"part-{index // 10 % 3}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file-{index}.bin"), "wb") as out:
        # Every file differs from the others in its first bytes.
        out.write(index.to_bytes(8, "little"))
        left = size - 8
        while left > 0:
            out.write(block[: min(left, len(block))])
            left -= len(block)
PY
chmod -R go-w "$documents"
names=(set-0 set-1 set-2 set-3 set-4 set-5 set-6 set-7 set-8 set-9)

cat >"$sandbox/drives.json" <<JSON
{"$documents": {"volume": "SOURCE-VOLUME", "partition": "SOURCE-PARTITION",
                "wholeDisk": "vda", "external": false},
 "$quarvel_drive": {"volume": "BACKUP-VOLUME", "partition": "BACKUP-PARTITION",
                    "wholeDisk": "sdb", "external": true}}
JSON

cat >"$sandbox/quarvel.sh" <<SH
set -e
rm -rf "$quarvel_drive"/Quarvel-Backup-* "$quarvel_drive"/.Quarvel-Backup-incomplete-*
HOME="$home" "$probe" backup create --drive-facts "$sandbox/drives.json" \
  "$documents" "$quarvel_drive" ${names[*]}
SH
cat >"$sandbox/peer.sh" <<SH
set -e
rm -rf "$peer_drive/copy"
mkdir "$peer_drive/copy"
cd "$documents"
cp -a ${names[*]} "$peer_drive/copy/"
find "$peer_drive/copy" -type f -exec sha256sum {} + >/dev/null
sync -f "$peer_drive/copy"
SH

bash "$sandbox/quarvel.sh" | python3 -c '
import json, sys
backup = json.load(sys.stdin)["backup"]
print("backup: files=%d bytes=%d entries=%d" % (backup["files"], backup["bytes"], backup["entries"]))
'
sync

echo "quarvel backup create (A) against cp -a + sha256sum + sync -f (B), goal A/B <= 1.0:"
"$root/bench/paired-ratio.py" --runs "$runs" --warmup 1 -- \
  "bash $sandbox/quarvel.sh" "bash $sandbox/peer.sh"

# A fresh backup, and the peer's list of its files: "digest  path" per file
# entry of the manifest.
bash "$sandbox/quarvel.sh" >/dev/null
backup=$(ls -d "$quarvel_drive"/Quarvel-Backup-*)
python3 - "$backup" >"$sandbox/sums.txt" <<'PY'
import json, os, sys
backup = sys.argv[1]
with open(os.path.join(backup, "MANIFEST.json"), encoding="utf-8") as manifest:
    for entry in json.load(manifest)["entries"]:
        if entry["kind"] == "file":
            print(f"{entry['digest']}  {os.path.join(backup, 'contents', entry['path'])}")
PY
"$probe" backup verify "$backup" | python3 -c '
import json, sys
backup = json.load(sys.stdin)["backup"]
print("verify: files=%d bytes=%d entries=%d" % (backup["files"], backup["bytes"], backup["entries"]))
'

echo "quarvel backup verify (A) against sha256sum -c (B), goal A/B <= 0.8:"
"$root/bench/paired-ratio.py" --runs "$runs" --warmup 1 -- \
  "$probe backup verify $backup" "sha256sum -c --quiet $sandbox/sums.txt"
