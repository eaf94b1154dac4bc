#!/usr/bin/python3
"""-import: its speed beside zoxide's own import, and what it is worth to a
user who comes from zoxide. Run by `make bench` (after keyspeed.py, adding
its section to build/bench/report.md) and alone by `make bench-import`
(build/bench/import.md).

Speed: a z file of 10,000 entries (path|rank|time, ranks from 1 to 100 and
times over the last 30 days, drawn from a seeded generator), every path a
real directory of a generated tree under build/bench/import/tree, imported
by `build/hop -import z FILE` into an empty data directory, and into one
whose UseFile holds 1,000 entries of hop's own (put back before every run),
against Debian's `zoxide import FILE` (0.4.3 reads z's format) into an
empty data directory; hyperfine with --prepare, in rounds that take the
three in turn. Targets: hop at most 50 ms, and no slower than zoxide.

Worth: each generated month of the landing bench (months.py, machine.py;
keys as whole names and as people type them, keys.py) is cut before its
last 200 changes. zoxide replays
the changes before the cut as its hook records them (`zoxide add` of each
target, on the simulated clock); at the cut, `zoxide query --list --score`
is imported into a fresh hop (`hop -r`, then `hop -import zoxide -`, the
paths of zoxide's copy of the machine read as those of hop's); then both
go on through the last 200 changes as landing.py replays them (hop -f
cycling and recording as its function and hook do, zoxide's place of the
target in `zoxide query -l KEY`). Beside them, a hop that starts fresh at
the cut, with nothing imported. Target: hop after the import lands right
at the first try at least as often as zoxide in both months, with both
kinds of key.

  import_bench.py [--only speed,worth] [--runs N] [--rounds N]
"""
from __future__ import annotations

import argparse
import os
import random
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import landing  # noqa: E402
from landing import HopReplay, ZoxideReplay, clock_env, month_of  # noqa: E402
from months import MONTHS  # noqa: E402
from proc import fail, prepared_rounds  # noqa: E402
from report import Report, into_report  # noqa: E402
from stats import median, ms, spread, verdict  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
OUT = REPO / "build" / "bench" / "import"
HOP = REPO / "build" / "hop"
ENTRIES = 10_000
OWN_ENTRIES = 1_000
SEED = 3031
NEXT_CHANGES = 200
LIMIT_SECONDS = 0.050


# ---- speed ------------------------------------------------------------------------


def speed_data() -> tuple[Path, Path]:
    """The tree of ENTRIES directories, the z file naming them and a full
    UseFile of hop's own (OWN_ENTRIES other directories of the tree)."""
    tree = OUT / "tree"
    zfile = OUT / "z.txt"
    own = OUT / "own-use.hop"
    rng = random.Random(SEED)
    now = int(time.time())
    if not (tree / "done").exists():
        shutil.rmtree(tree, ignore_errors=True)
        for i in range(ENTRIES + OWN_ENTRIES):
            (tree / f"p{i // 100:03d}" / f"dir {i % 100:02d}").mkdir(parents=True)
        (tree / "done").write_text("")
    lines = []
    for i in range(ENTRIES):
        rank = rng.randint(1, 100) if rng.random() < 0.2 else rng.randint(1, 5)
        lines.append(f"{tree}/p{i // 100:03d}/dir {i % 100:02d}|{rank}|{now - rng.randint(0, 30 * 86400)}")
    zfile.write_text("\n".join(lines) + "\n")
    own_lines = [f"{rng.randint(1, 20)}.00 {now - rng.randint(0, 86400)} {tree}/p{i // 100:03d}/dir {i % 100:02d}"
                 for i in range(ENTRIES, ENTRIES + OWN_ENTRIES)]
    own.write_text("\n".join(own_lines) + "\n")
    return zfile, own


def measure_speed(report: Report, rounds: int, runs: int) -> dict:
    zfile, own = speed_data()
    empty = OUT / "data-empty"
    full = OUT / "data-full"
    zo = OUT / "zoxide-data"
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(OUT), "LANG": "C.UTF-8"}
    # Checked once first: each import does what it is timed for.
    shutil.rmtree(empty, ignore_errors=True)
    done = subprocess.run([str(HOP), "-import", "z", str(zfile)],
                          env={**env, "HOPDATADIR": str(empty)}, capture_output=True)
    if done.returncode != 0 or b"10000 directories read" not in done.stdout:
        fail(f"hop -import z: status {done.returncode}: {done.stdout!r} {done.stderr!r}", "import")
    kept = len((empty / "use.hop").read_text().splitlines())
    shutil.rmtree(zo, ignore_errors=True)
    zo.mkdir()
    done = subprocess.run(["zoxide", "import", str(zfile)], env={**env, "_ZO_DATA_DIR": str(zo)},
                          capture_output=True)
    listed = subprocess.run(["zoxide", "query", "-l"], env={**env, "_ZO_DATA_DIR": str(zo)},
                            capture_output=True).stdout.count(b"\n")
    if done.returncode != 0 or listed != ENTRIES:
        fail(f"zoxide import: status {done.returncode}, {listed} listed: {done.stderr!r}", "import")

    hop_env = f"HOPDATADIR={empty}"
    commands = [
        ("hop -import z (empty UseFile)", ["rm", "-rf", str(empty)],
         ["env", hop_env, str(HOP), "-import", "z", str(zfile)]),
        ("hop -import z (1,000 of its own)",
         ["sh", "-c", f"rm -rf '{full}' && mkdir -p '{full}' && cp '{own}' '{full}/use.hop'"],
         ["env", f"HOPDATADIR={full}", str(HOP), "-import", "z", str(zfile)]),
        ("zoxide import", ["sh", "-c", f"rm -rf '{zo}' && mkdir '{zo}'"],
         ["env", f"_ZO_DATA_DIR={zo}", "zoxide", "import", str(zfile)]),
    ]
    times, process = prepared_rounds("import-speed", commands, rounds, runs, env=env)
    report.say(f"### Import speed: {ENTRIES:,} entries")
    report.say()
    report.say(f"A z file of {ENTRIES:,} real directories ({zfile.stat().st_size // 1024} KB); "
               f"hop keeps the best {kept:,} (its UseFile's bound), zoxide all {listed:,}. "
               f"hyperfine, {rounds} rounds of {runs} runs of each, each run after its --prepare.")
    report.say()
    report.say("| Program | Wall time (median, min–max) | Process time (median of rounds) |")
    report.say("|---|---|---|")
    figures = {}
    for label, _prep, _cmd in commands:
        s = spread(times[label])
        figures[label] = s
        report.say(f"| {label} | {ms(s['median'])} ms ({ms(s['min'])}–{ms(s['max'])}) | "
                   f"{ms(median(process[label]))} ms |")
    report.say()
    hop_worst = max(figures[commands[0][0]]["median"], figures[commands[1][0]]["median"])
    zox = figures["zoxide import"]["median"]
    report.say(f"- Target: hop at most 50 ms: {ms(hop_worst)} ms, "
               f"{verdict(hop_worst <= LIMIT_SECONDS)}.")
    report.say(f"- Target: hop no slower than `zoxide import`: {ms(hop_worst)} ms against "
               f"{ms(zox)} ms, {verdict(hop_worst <= zox)}.")
    report.say()
    return figures


# ---- worth --------------------------------------------------------------------------


def first_try_share(tries: list[int | None]) -> float:
    return sum(1 for t in tries if t == 1) / len(tries)


def worth_job(month: str, kind: str) -> dict:
    machine, changes = month_of(month, None)
    history, following = changes[:-NEXT_CHANGES], changes[-NEXT_CHANGES:]
    work = OUT / "worth" / month / kind
    zoxide = ZoxideReplay(machine, work / "zoxide", kind)
    for change in history:
        for d in change.make:
            (zoxide.root / d).mkdir(exist_ok=True)
        target = zoxide.path(change.target)
        zoxide.run(["zoxide", "add", target], clock_env(zoxide.env, change.when), target)
    cut = following[0].when - 1
    listed = zoxide.run(["zoxide", "query", "--list", "--score"], clock_env(zoxide.env, cut),
                        str(zoxide.root)).stdout

    results = {}
    for name, imported in (("hop -f after the import", True), ("hop -f from nothing", False)):
        hop = HopReplay(machine, work / ("hop-import" if imported else "hop-fresh"), kind,
                        HOP, "-f", name, False)
        for change in history:
            for d in change.make:
                (hop.root / d).mkdir(exist_ok=True)
        hop.run_hop(["-r"], str(hop.root), cut)  # installed at the cut: one scan
        if imported:
            text = listed.replace(str(zoxide.root).encode() + b"/", str(hop.root).encode() + b"/")
            done = subprocess.run([str(HOP), "-import", "zoxide", "-"], input=text,
                                  env=clock_env(hop.env, cut), cwd=str(hop.root),
                                  capture_output=True, timeout=120)
            if done.returncode != 0:
                fail(f"{month}: hop -import zoxide: {done.stderr!r}", "import")
            results["report"] = done.stdout.decode().strip()
        tries = hop.month(following)
        results[name] = tries
        if hop.errors:
            results.setdefault("errors", []).extend(hop.errors)
        shutil.rmtree(hop.root, ignore_errors=True)
    results["zoxide"] = zoxide.month(following)
    results["listed"] = listed.count(b"\n")
    shutil.rmtree(zoxide.root, ignore_errors=True)
    return results


def measure_worth(report: Report) -> dict:
    import concurrent.futures
    jobs = [(month, kind) for kind in ("whole", "typed") for month in MONTHS]
    with concurrent.futures.ProcessPoolExecutor(max_workers=len(jobs)) as pool:
        done = dict(zip(jobs, pool.map(worth_job, *zip(*jobs))))
    report.say(f"### Import worth: the next {NEXT_CHANGES} changes after importing what zoxide knows")
    report.say()
    report.say(f"Each month of the landing bench is cut before its last "
               f"{NEXT_CHANGES} changes; zoxide ({landing.versions().split(',')[0]}) records the "
               f"changes before the cut, a fresh hop imports `zoxide query --list --score` "
               f"there, and both replay the last {NEXT_CHANGES}, with keys as whole names and as "
               f"people type them (keys.py). The share of changes whose first try lands right:")
    report.say()
    tools = ["hop -f after the import", "zoxide", "hop -f from nothing"]
    report.say("| Month | Keys | entries imported | " + " | ".join(tools) + " | target |")
    report.say("|---|---|---|" + "---|" * len(tools) + "---|")
    figures = {}
    for (month, kind), r in done.items():
        shares = {t: first_try_share(r[t]) for t in tools}
        figures[(month, kind)] = shares
        met = shares[tools[0]] >= shares["zoxide"]
        report.say(f"| {month} | {kind} | {r['listed']} | " +
                   " | ".join(f"{100 * shares[t]:.1f}%" for t in tools) +
                   f" | {verdict(met)} |")
    report.say()
    for (month, kind), r in done.items():
        report.say(f"- {month}, {kind}: {r.get('report', '')}")
        for error in r.get("errors", [])[:5]:
            report.say(f"  - {error}")
    report.say()
    return figures


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--only", default="speed,worth")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args(argv[1:])
    parts = args.only.split(",")
    if not HOP.exists():
        fail("build/hop is missing (make build/hop)", "import")
    if not shutil.which("zoxide"):
        fail("zoxide is missing (scripts/ensure-deps.sh bench)", "import")
    OUT.mkdir(parents=True, exist_ok=True)
    report = Report()
    report.say("## Import: from zoxide, autojump, z or fasd")
    report.say()
    if "speed" in parts:
        measure_speed(report, args.rounds, args.runs)
    if "worth" in parts:
        landing.faketime_lib()
        measure_worth(report)
    text = report.text()
    (OUT.parent / "import.md").write_text(text)
    into_report(OUT.parent / "report.md", text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
