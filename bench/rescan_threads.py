#!/usr/bin/python3
"""What the list-ahead threads do for a rescan under Wine: hopi386.exe /r on
generated trees (bench/gentree.py) with 0 (the walk alone), 1, 2, 3 and 4
worker threads (build/nt-workers-N/hopi386.exe) and with the default build,
against Wine's own cmd /c dir /s /b /ad on the same tree, and the peak memory
of the default build at 10,000 and 100,000 directories.

  bench/rescan_threads.py [ROUNDS]     (default 3; make bench-threads)

The runs are interleaved round by round (every program once, then dir once),
so a machine that slows down or speeds up on the way weighs on all of them
alike. Each run is timed whole by /usr/bin/time (wall clock, maximum resident
set size); the report gives medians with minimum and maximum and writes them
to build/bench/threads/report.md. Every TreeFile is checked against the one
the walk alone writes, byte for byte. The figures depend on the machine and
on what else runs on it; nothing here is a test.
"""
from __future__ import annotations

import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data import REPO, cached, gentree  # noqa: E402
from proc import timed_runs  # noqa: E402
from report import Report  # noqa: E402
from wine_drives import WinePrefix  # noqa: E402

OUT = REPO / "build" / "bench" / "threads"
WORKERS = [0, 1, 2, 3, 4]
SIZES = [10_000, 100_000]


def tree(dirs: int) -> Path:
    """The generated tree of dirs directories (its own, under OUT)."""
    return cached(OUT / f"tree-{dirs}", lambda path: gentree("tree", dirs, path))


def figure(values: list[float]) -> str:
    return f"{statistics.median(values):.2f} s ({min(values):.2f}–{max(values):.2f})"


def main() -> int:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    programs = {f"{n} workers" if n != 1 else "1 worker": f"build/nt-workers-{n}/hopi386.exe"
                for n in WORKERS}
    programs["default build"] = "build/hopi386.exe"
    if subprocess.run(["make", "-s", "-C", str(REPO), *programs.values()]).returncode:
        return 1
    OUT.mkdir(parents=True, exist_ok=True)
    prog = OUT / "prog"
    folders = {}
    for i, (name, exe) in enumerate(programs.items()):
        folder = prog / f"p{i}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(REPO / exe, folder / "hopi386.exe")
        folders[name] = folder
    wine = WinePrefix(OUT / "wineprefix")
    report = Report()
    say = report.say

    def timed(argv, cwd) -> tuple[float, int]:
        """Wall seconds and peak resident kilobytes of one whole run."""
        return timed_runs(argv, 1, env=wine.env, cwd=cwd)[0]

    wine.map("P", prog)
    trees = {dirs: tree(dirs) for dirs in SIZES}

    big = trees[max(SIZES)]
    wine.map("T", big)
    times = {name: [] for name in programs}
    peaks = {name: [] for name in programs}
    dir_times = []
    order = list(folders.items())
    for r in range(rounds):
        # Each round starts one program further on: none always runs first.
        for name, folder in order[r % len(order):] + order[:r % len(order)]:
            wall, peak = timed(["wine", f"P:\\{folder.name}\\hopi386.exe", "/r"], big)
            times[name].append(wall)
            peaks[name].append(peak)
            print(f"  round {r + 1}: {name}: {wall:.2f} s, {peak} KB", flush=True)
        wall, _ = timed(["wine", "cmd", "/c", "dir", "/s", "/b", "/ad", "T:\\",
                         ">P:\\dirs.txt"], big)
        dir_times.append(wall)
        print(f"  round {r + 1}: dir /s: {wall:.2f} s", flush=True)
    alone = (folders["0 workers"] / "dirtree.T").read_bytes()
    same = all((f / "dirtree.T").read_bytes() == alone for f in folders.values())
    listed = (prog / "dirs.txt").read_bytes().count(b"\n")
    lines = alone.count(b"\r\n")

    say(f"# Rescan of a {max(SIZES):,}-directory tree under Wine, by list-ahead workers")
    say()
    say(f"{rounds} interleaved rounds; {os.cpu_count()} processors. TreeFiles "
        f"{'all equal, byte for byte' if same else 'DIFFER'}: {lines:,} lines; "
        f"dir listed {listed:,}.")
    say()
    say("Against dir: the ratio of the medians, and the median of each round's "
        "ratio (a machine whose load drifts weighs less on the second).")
    say()
    say("| run | wall median (min–max) | against dir | by round | peak memory |")
    say("|---|---|---|---|---|")
    base = statistics.median(dir_times)
    for name in programs:
        by_round = statistics.median(t / d for t, d in zip(times[name], dir_times))
        say(f"| hopi386.exe /r, {name} | {figure(times[name])} | "
            f"{statistics.median(times[name]) / base:.2f}x | {by_round:.2f}x | "
            f"{max(peaks[name]):,} KB |")
    say(f"| cmd /c dir /s /b /ad | {figure(dir_times)} | 1.00x | 1.00x | |")
    say()

    say("Peak memory of the default build by tree size:")
    say()
    say("| directories | peak memory (max of runs) |")
    say("|---|---|")
    folder = folders["default build"]
    for dirs in SIZES:
        wine.map("T", trees[dirs])
        runs = [timed(["wine", f"P:\\{folder.name}\\hopi386.exe", "/r"], trees[dirs])[1]
                for _ in range(rounds)]
        say(f"| {dirs:,} | {max(runs):,} KB |")
    say()
    (OUT / "report.md").write_text(report.text())
    wine.stop()
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
