#!/usr/bin/python3
"""hopi386.exe's full rescan under Wine against Wine's own listing of the
same tree: hopi386.exe /r and cmd /c dir /s /b /ad T:\\ on a generated tree
(bench/gentree.py), run after run in one sitting, alternating.

  bench/rescan_dir.py [--dirs N] [--rounds R] [EXE ...]   (make bench-rescan-dir)

Each EXE (default build/hopi386.exe) is a hopi386.exe to time; with several,
each round runs every one of them and dir once, starting one further on each
round, so none always runs first and a machine that slows down on the way
weighs on all alike. Each round also runs build/bench/list_floor.exe
(bench/list_floor_nt.cpp) with FLOOR_THREADS threads: every folder listed
through KERNEL32 as hopi386.exe lists it, with no order kept and nothing
written, the floor that Wine sets under any such walk. Each run is timed
whole by /usr/bin/time (wall clock).
Every TreeFile is checked against the first program's, byte for byte, and
against dir's list of the directories (the count; hop leaves out names that
begin with "."). The report gives each round's ratio to that round's dir run
and the medians, minimums and maximums, and writes them to
build/bench/rescan-dir/report.md. The figures depend on the machine and on
what else runs on it; nothing here is a test.
"""
from __future__ import annotations

import argparse
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data import REPO, cached, gentree  # noqa: E402
from proc import fail, timed_runs  # noqa: E402
from report import Report  # noqa: E402
from wine_drives import WinePrefix  # noqa: E402

OUT = REPO / "build" / "bench" / "rescan-dir"
FLOOR = REPO / "build" / "bench" / "list_floor.exe"
FLOOR_THREADS = 3


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dirs", type=int, default=30_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("programs", nargs="*", default=["build/hopi386.exe"])
    args = parser.parse_args()
    wanted = [str(FLOOR.relative_to(REPO))]
    if args.programs == ["build/hopi386.exe"]:
        wanted.append("build/hopi386.exe")
    if subprocess.run(["make", "-s", "-C", str(REPO), *wanted]).returncode:
        return 1
    OUT.mkdir(parents=True, exist_ok=True)
    tree = cached(OUT / f"tree-{args.dirs}", lambda path: gentree("tree", args.dirs, path))
    wine = WinePrefix(OUT / "wineprefix")
    wine.map("T", tree)
    prog = OUT / "prog"
    names = []
    for i, exe in enumerate(args.programs):
        folder = prog / f"p{i}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(REPO / exe, folder / "hopi386.exe")
        names.append((exe, folder))
    shutil.copyfile(FLOOR, prog / "list_floor.exe")
    listing = prog / "dir"
    listing.mkdir(parents=True, exist_ok=True)
    wine.map("P", prog)

    def run_hop(i: int) -> float:
        folder = names[i][1]
        (folder / "dirtree.T").unlink(missing_ok=True)
        # The TreeFile goes beside the program (P:\pI\dirtree.T).
        return timed_runs(["wine", f"P:\\p{i}\\hopi386.exe", "/r"], 1, env=wine.env,
                          cwd=tree)[0][0]

    def run_dir() -> float:
        return timed_runs(["wine", "cmd", "/c", "dir", "/s", "/b", "/ad", "T:\\",
                           ">P:\\dir\\dirs.txt"], 1, env=wine.env, cwd=tree)[0][0]

    def run_floor() -> float:
        return timed_runs(["wine", "P:\\list_floor.exe", "T:\\", str(FLOOR_THREADS)], 1,
                          env=wine.env, cwd=tree)[0][0]

    floor_name = f"listing floor ({FLOOR_THREADS} threads)"
    entries = [("dir", run_dir), (floor_name, run_floor)] + [(exe, (lambda i=i: run_hop(i))) for i, (exe, _) in
                                      enumerate(names)]
    times: dict[str, list[float]] = {name: [] for name, _ in entries}
    ratios: dict[str, list[float]] = {exe: [] for exe, _ in [(floor_name, None), *names]}
    for r in range(args.rounds):
        got = {}
        for k in range(len(entries)):
            name, run = entries[(r + k) % len(entries)]
            got[name] = run()
            times[name].append(got[name])
        cells = [f"dir {got['dir']:.2f} s"]
        for exe, _ in [(floor_name, None), *names]:
            ratios[exe].append(got[exe] / got["dir"])
            cells.append(f"{exe} {got[exe]:.2f} s ({got[exe] / got['dir']:.3f}x)")
        print(f"  round {r + 1}: " + ", ".join(cells), flush=True)

    first = (names[0][1] / "dirtree.T").read_bytes()
    for exe, folder in names[1:]:
        if (folder / "dirtree.T").read_bytes() != first:
            fail(f"{exe}'s TreeFile differs from {names[0][0]}'s")
    listed = [line for line in (listing / "dirs.txt").read_bytes().split(b"\r\n") if line]
    shown = [line for line in listed if not any(part.startswith(b".")
                                                for part in line.split(b"\\")[1:])]
    lines = first.count(b"\r\n")

    report = Report()
    say = report.say
    say("# hopi386.exe /r against cmd /c dir /s /b /ad under Wine")
    say()
    say(f"A generated tree of {args.dirs:,} directories (T:), warm; {args.rounds} rounds, "
        "each program once per round in turn; wall times from /usr/bin/time.")
    say()
    say("| program | median | min | max | ratio to dir: median | min | max |")
    say("|---|---|---|---|---|---|---|")
    for name, values in times.items():
        cells = (f"| {name} | {statistics.median(values):.2f} s | {min(values):.2f} s | "
                 f"{max(values):.2f} s |")
        if name in ratios:
            rs = ratios[name]
            cells += f" {statistics.median(rs):.3f}x | {min(rs):.3f}x | {max(rs):.3f}x |"
        else:
            cells += " – | – | – |"
        say(cells)
    say()
    say(f"TreeFile lines {lines:,}; dir listed {len(listed):,} ({len(shown):,} without names "
        "that begin with \".\").")
    if lines != len(shown):
        say("The counts differ.")
    (OUT / "report.md").write_text(report.text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
