#!/usr/bin/python3
"""The refresh of a large tree, timed: build/hop -refresh after 50 new and
20 removed directories scattered through a generated tree of 300,000
directories (gentree.py's shape, seeded), against find -type d on the same
tree, warm; every new directory found and every removed one gone; and a key
typed while refreshes run one after another, against the same key alone.

  bench/refresh.py [DIRS]    (300000 unless given)

Writes build/bench/refresh.md and prints it."""
import os
import random
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
HOP = REPO / "build" / "hop"
OUT = REPO / "build" / "bench"
ROUNDS = 7
KEY_RUNS = 30
NEW, REMOVED = 50, 20


def timed(argv, env=None):
    started = time.perf_counter()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def tree_lines(data):
    return (data / "dirtree").read_bytes().decode().splitlines()


def main(argv):
    dirs = int(argv[1]) if len(argv) > 1 else 300000
    root = OUT / f"refresh-tree-{dirs}"
    data = OUT / f"refresh-data-{dirs}"
    OUT.mkdir(parents=True, exist_ok=True)
    if not (root / ".complete").exists():
        subprocess.run(["rm", "-rf", str(root)], check=True)
        subprocess.run([sys.executable, str(REPO / "bench" / "gentree.py"), "tree", str(dirs), str(root)],
                       check=True, stdout=subprocess.DEVNULL)
        (root / ".complete").write_text("")
    subprocess.run(["rm", "-rf", str(data)], check=True)
    env = {**os.environ, "HOPROOT": str(root), "HOPDATADIR": str(data)}
    subprocess.run([str(HOP), "-q", "-r"], env=env, check=True)
    rng = random.Random(30)
    timed(["find", str(root), "-type", "d"])  # warm
    finds, refreshes = [], []
    missed = 0
    run = f"x{int(time.time()) % 100000}"  # the new names of this run
    for round in range(ROUNDS):
        finds.append(timed(["find", str(root), "-type", "d"]))
        lines = tree_lines(data)
        parents = {line.rsplit("/", 1)[0] for line in lines}
        leaves = [line for line in lines if line not in parents]
        removed = rng.sample(leaves, REMOVED)
        for path in removed:
            os.rmdir(path)
        added = [f"{rng.choice(lines)}/{run}r{round}n{i}" for i in range(NEW)]
        for path in added:
            os.mkdir(path)
        refreshes.append(timed([str(HOP), "-q", "-refresh"], env=env))
        now = set(tree_lines(data))
        missed += sum(path not in now for path in added) + sum(path in now for path in removed)
    find_median = statistics.median(finds)
    refresh_median = statistics.median(refreshes)

    # A key while refreshes run one after another, against the key alone.
    key = [str(HOP), "-q", "-l", f"{run}r3n7"]
    alone = [timed(key, env) for _ in range(KEY_RUNS)]
    running = threading.Event()
    running.set()
    count = [0]

    def refresh_loop():
        while running.is_set():
            # As the hook's -add starts one: at the lowest priority.
            subprocess.run(["nice", "-n", "19", "ionice", "-c", "3", str(HOP), "-q", "-refresh"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            count[0] += 1

    worker = threading.Thread(target=refresh_loop)
    worker.start()
    time.sleep(0.05)
    during = []
    while count[0] < 5 or len(during) < KEY_RUNS:
        during.append(timed(key, env))
    running.clear()
    worker.join()
    alone_again = [timed(key, env) for _ in range(KEY_RUNS)]
    alone_median = statistics.median(alone + alone_again)
    during_median = statistics.median(during)

    report = f"""## Refresh ({dirs:,} directories, warm)

| measure | median of {ROUNDS} | ratio |
|---|---|---|
| `find -type d` | {find_median * 1000:.0f} ms | 1.00x |
| `hop -refresh` after {NEW} new and {REMOVED} removed directories | {refresh_median * 1000:.0f} ms | {refresh_median / find_median:.3f}x (target <= 0.1x) |

New directories not found or removed ones kept, over all rounds: {missed}.

| a key (`hop -q -l` a new name) | median of {KEY_RUNS} |
|---|---|
| alone (before and after) | {alone_median * 1000:.1f} ms |
| while refreshes run back to back ({count[0]} of them, at the lowest priority, as in the background; {len(during)} keys) | {during_median * 1000:.1f} ms ({during_median / alone_median:.2f}x, target 0.8x to 1.2x) |
"""
    (OUT / "refresh.md").write_text(report)
    print(report)
    return 0 if missed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
