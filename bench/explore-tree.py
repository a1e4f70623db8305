#!/usr/bin/env python3
"""Makes the synthetic tree of the exploration benchmarks once:

    bench/explore-tree.py <folder> <files>

sparse files of 0 to 2 MB, 100 to a folder in about 3,300 folders, half of
them dated two years back so that the candidate heap fills up and keeps
replacing. A ".complete" marker says the tree is whole.
"""
import os, random, sys, time
tree, files = sys.argv[1], int(sys.argv[2])
random.seed(7)
old = time.time() - 2 * 365 * 86400
per_leaf = 100
leaves = max(1, files // per_leaf)
tops = max(1, round((leaves / 100) ** 0.5 * 3))   # 30 tops for 3,000 leaves
mids = 10
made = 0
for leaf in range(leaves):
    top, rest = leaf % tops, leaf // tops
    folder = os.path.join(tree, f"top{top:03d}", f"mid{rest % mids:02d}", f"leaf{rest // mids:04d}")
    os.makedirs(folder, exist_ok=True)
    count = per_leaf if leaf < leaves - 1 else files - made
    for i in range(count):
        path = os.path.join(folder, f"file-{i:03d}-{random.randrange(1 << 30):08x}.dat")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.ftruncate(fd, random.randrange(0, 2_000_001))
        os.close(fd)
        if random.random() < 0.5:
            os.utime(path, (old, old))
    made += count
open(os.path.join(tree, ".complete"), "w").close()
