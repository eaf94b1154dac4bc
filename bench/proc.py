"""Running and timing the benchmarks' processes: quietly, with the output in
files (a Wine process's output is never read from a pipe), by hyperfine, in
pairs of a run and its empty run, and under /usr/bin/time -v for the wall
time and the peak memory."""
from __future__ import annotations

import json
import os
import random
import re
import shlex
import subprocess
import sys
import time
from pathlib import Path

LOGS = Path(__file__).resolve().parents[1] / "build" / "bench" / "logs"
MEMORY_RUNS = 9  # peak memories of each search


def fail(message: str, who: str = "bench") -> None:
    print(f"{who}: {message}", file=sys.stderr)
    sys.exit(1)


def quiet(argv, env=None, cwd=None, timeout=600) -> int:
    """Runs argv with every stream on /dev/null (a Wine process's output is
    never read from a pipe)."""
    return subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout).returncode


def to_files(argv, name: str, env=None, cwd=None, timeout=600) -> tuple[int, str, str]:
    """Runs argv with stdout and stderr sent to files under build/bench/logs;
    returns the status and both texts."""
    LOGS.mkdir(parents=True, exist_ok=True)
    out, err = LOGS / f"{name}.out", LOGS / f"{name}.err"
    with open(out, "wb") as o, open(err, "wb") as e:
        status = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=o, stderr=e, timeout=timeout).returncode
    return (status, out.read_bytes().decode("latin-1"), err.read_bytes().decode("latin-1"))


def hyperfine(name: str, commands: list[list[str]], runs: int, warmup: int = 0,
              env=None, cwd=None, names: list[str] | None = None,
              output: str | None = None) -> list[dict]:
    """Times each command (argv lists, run without a shell) with hyperfine;
    one result per command: median, min, max, mean in seconds. output is
    hyperfine's --output (its default sends the output to /dev/null, where
    GNU grep stops at the first match; "pipe" makes it read on)."""
    export = LOGS.parent / f"{name}.json"
    argv = ["hyperfine", "-N", "-i", "--style", "basic", "--runs", str(runs),
            "--warmup", str(warmup), "--export-json", str(export)]
    if output:
        argv += ["--output", output]
    for i, command in enumerate(commands):
        if names:
            argv += ["-n", names[i]]
        argv.append(shlex.join(command))
    status, out, err = to_files(argv, f"hyperfine-{name}", env=env, cwd=cwd, timeout=3600)
    if status != 0:
        fail(f"hyperfine {name} failed ({status}): see {LOGS}")
    return json.loads(export.read_text())["results"]


def sampled(name: str, groups: list[tuple[dict, list[tuple[str, list[str]]]]], rounds: int,
            runs: int, cwd=None, output: str | None = None) -> dict[str, list[float]]:
    """Times the commands of every group (env, [(name, argv)]) with hyperfine,
    runs at a time, over rounds rounds that take the groups in turn, so that
    a slow moment of the machine falls on all of them alike. For each name:
    the times of all its runs, in seconds."""
    times: dict[str, list[float]] = {}
    for round_ in range(rounds):
        for index, (env, commands) in enumerate(groups):
            results = hyperfine(f"{name}-{index}", [argv for _, argv in commands], runs=runs,
                                warmup=1 if round_ == 0 else 0, env=env, cwd=cwd,
                                names=[label for label, _ in commands], output=output)
            for (label, _), result in zip(commands, results):
                times.setdefault(label, []).extend(result["times"])
    return times


def paired(pairs: list[tuple[str, list[str], list[str]]], rounds: int, env=None,
           cwd=None, warm: bool = True, seed: int = 1) -> dict[str, dict[str, list[float]]]:
    """Runs each pair (name, argv, empty_argv), the run and its empty run
    back to back in a random order, once a round, the pairs in a new random
    order every round. Wine's start-up moves by tens of milliseconds from
    run to run and drifts over seconds; a run less the empty run beside it
    loses the drift, and as the two start-ups are alike the difference
    spreads evenly round the pass. For each name: "pass" (the differences),
    "whole" and "empty" (the runs), in seconds."""
    def timed(argv) -> float:
        # No timeout: with one, the wait polls in sleeps of up to 50 ms.
        started = time.perf_counter()
        subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - started
    times = {name: {"pass": [], "whole": [], "empty": []} for name, _, _ in pairs}
    for _, argv, empty in pairs if warm else []:  # once unmeasured: caches warm
        quiet(argv, env=env, cwd=cwd)
        quiet(empty, env=env, cwd=cwd)
    shuffle = random.Random(seed)  # the same orders in every run of the benchmark
    for _ in range(rounds):
        order = list(pairs)
        shuffle.shuffle(order)
        for name, argv, empty in order:
            if shuffle.random() < 0.5:
                whole, start = timed(argv), timed(empty)
            else:
                start, whole = timed(empty), timed(argv)
            times[name]["whole"].append(whole)
            times[name]["empty"].append(start)
            times[name]["pass"].append(whole - start)
    return times


def merge(into: dict[str, dict[str, list[float]]], done: dict[str, dict[str, list[float]]]) -> None:
    """Adds the runs of one call of paired to those gathered in into."""
    for name, runs in done.items():
        for part, values in runs.items():
            into.setdefault(name, {}).setdefault(part, []).extend(values)


def grep_and_pairs(name: str, greps: list[tuple[str, list[str]]], runs: int,
                   pairs: list[tuple[str, list[str], list[str]]], rounds: int, per_round: int,
                   env=None, cwd=None, seed=lambda round_: round_, output: str | None = None):
    """rounds rounds of grep's runs (runs at a time by hyperfine, in the C
    locale, grep's fastest: bytes, ASCII letters folded, as hop folds them)
    and per_round of hop's pairs, in turn, so that a slow moment of the
    shared machine falls on both alike. Returns grep's times by name and the
    pairs' runs by name (as paired gives them). output: grep's, as hyperfine
    takes it."""
    grep_env = dict(os.environ, LC_ALL="C", LANG="C")
    times: dict[str, list[float]] = {}
    hops: dict[str, dict[str, list[float]]] = {}
    for round_ in range(rounds):
        for label, values in sampled(name, [(grep_env, greps)], rounds=1, runs=runs,
                                     output=output).items():
            times.setdefault(label, []).extend(values)
        merge(hops, paired(pairs, rounds=per_round, env=env, cwd=cwd, warm=round_ == 0,
                           seed=seed(round_)))
    return times, hops


def timed_runs(argv, runs: int, env=None, cwd=None, timeout=3600) -> list[tuple[float, int]]:
    """Runs argv runs times under /usr/bin/time -v: (wall seconds, peak KB)
    of each run."""
    LOGS.mkdir(parents=True, exist_ok=True)
    record = LOGS / "time-v.txt"
    out = []
    for _ in range(runs):
        quiet(["/usr/bin/time", "-v", "-o", str(record), *argv], env=env, cwd=cwd,
              timeout=timeout)
        text = record.read_text()
        wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", text)
        peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
        if not wall or not peak:
            fail(f"no time or peak memory from /usr/bin/time for {argv}")
        seconds = 0.0
        for part in wall.group(1).split(":"):
            seconds = seconds * 60 + float(part)
        out.append((seconds, int(peak.group(1))))
    return out


def peak_rss_kb(argv, env=None, cwd=None, runs: int = MEMORY_RUNS) -> list[int]:
    """The peak memories of runs runs of argv."""
    return [kb for _, kb in timed_runs(argv, runs, env=env, cwd=cwd)]


def prepared_rounds(name: str, commands: list[tuple[str, list[str], list[str]]], rounds: int,
                    runs: int, env=None, cwd=None) -> tuple[dict, dict]:
    """Times commands (name, prepare, command) by hyperfine, each command
    after its prepare on every run, runs runs of each a round, rounds rounds
    that take them in turn (so a busy moment falls on all alike). Returns the
    wall times of all runs by name and the process time (user plus system)
    of each round's mean by name, in seconds."""
    times: dict[str, list[float]] = {}
    process: dict[str, list[float]] = {}
    export = LOGS.parent / f"{name}.json"
    for _ in range(rounds):
        argv = ["hyperfine", "-N", "--style", "basic", "--runs", str(runs),
                "--warmup", "3", "--export-json", str(export)]
        for label, prepare, command in commands:
            argv += ["--prepare", shlex.join(prepare), "-n", label, shlex.join(command)]
        status, _, err = to_files(argv, f"hyperfine-{name}", env=env, cwd=cwd)
        if status != 0:
            fail(f"hyperfine of the adds failed ({status}): {err[-400:]!r}")
        for r in json.loads(export.read_text())["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
            process.setdefault(r["command"], []).append(r["user"] + r["system"])
    return times, process
