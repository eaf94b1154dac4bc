#!/usr/bin/python3
"""The benchmarks of hop, run by `make bench` after the builds: every figure
on this machine in one run, side by side, written to build/bench/report.md
and drawn in build/bench/report.png.

  pass      the search pass against the TreeFile's size (10,000 to
            1,000,000 lines): hopi386.exe under Wine and the native build
            (build/host/hop), each a whole run less a run on an empty
            TreeFile taken beside it, against grep -c -F -i on the same
            file; a key that matches nothing, so the whole file is read, and
            the path key io99\\zz; hopi386.exe's pass inside one Windows
            process (build/bench/search_pass.exe) and the native pass split
            up inside one process (build/bench/search_pass)
  before    the ASCII keys' pass against the builds of commit BENCH_BEFORE
            (made by mk/bench.mk under BENCH_BEFORE_DIR)
  rescan    hopi386.exe /r under Wine on real trees of 10,000 and 100,000
            directories against Wine's cmd /c dir /s /b /ad on the larger
  dos       hop.exe searching a 5,000-line TreeFile in DOSBox
  memory    peak memory of the searches at 10,000 and 1,000,000 lines and of
            the rescans at 10,000 and 100,000 directories
  use       the search with -f (ranked by use) over the 1,000,000-line TreeFile
            and a full UseFile on hopi386.exe, build/hop and the native build
            against grep; build/hop -add against zoxide add; the peak memory
            of both at UseFiles of 100 and 1,000 entries

Each part is a function in SECTIONS that writes its lines of the report and
leaves its figures in FIGURES for the picture; a part of its own is added the
same way. grep's timings come from hyperfine (medians, with its minimum and
maximum), hop's passes from pairs of a run and an empty run beside it
(medians of the differences, with their quartiles) and from search_pass.exe
inside one Windows process, the tree walks and every peak memory from
/usr/bin/time -v. The generated TreeFiles and trees are kept under
build/bench/data and made again only when bench/gentree.py changes.

Environment: BENCH_RESCAN_RUNS (default 2) and BENCH_DIR_RUNS (default 1,
about 50 to 100 s each) set the runs of the two walks of the large tree;
BENCH_ONLY=pass,before,rescan,dos,memory,use picks parts.
"""
from __future__ import annotations

import hashlib
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
OUT = REPO / "build" / "bench"
DATA = OUT / "data"
GENTREE = REPO / "bench" / "gentree.py"
HOST_HOP = REPO / "build" / "host" / "hop"
SEARCH_PASS = OUT / "search_pass"
SEARCH_PASS_NT = OUT / "search_pass.exe"
HOPI386 = REPO / "build" / "hopi386.exe"
HOP_DOS = REPO / "build" / "hop.exe"
HOP_POSIX = REPO / "build" / "hop"
# The build the pass is compared with (mk/bench.mk exports and builds it).
BEFORE = os.environ.get("BENCH_BEFORE", "29d62e0")
BEFORE_DIR = Path(os.environ.get("BENCH_BEFORE_DIR", str(OUT / f"before-{BEFORE}")))
if not BEFORE_DIR.is_absolute():
    BEFORE_DIR = REPO / BEFORE_DIR
BEFORE_HOPI386 = BEFORE_DIR / "build" / "hopi386.exe"
BEFORE_HOST_HOP = BEFORE_DIR / "build" / "host" / "hop"
BEFORE_SEARCH_PASS = BEFORE_DIR / "search_pass"
BEFORE_SEARCH_PASS_NT = BEFORE_DIR / "search_pass.exe"
BEFORE_ROUNDS = 8  # in-process: rounds of 10 passes, the two drivers in turn
BEFORE_RUNS = 150  # pairs of a run and its empty run of each program

KEY = "zzqx"         # no generated name holds a z: every search reads the whole file
PATH_KEY = "io99\\zz"  # a key with a separator: many lines share its aligned first character
PASS_SIZES = (10_000, 100_000, 1_000_000)
LARGEST = PASS_SIZES[-1]
PASS_ROUNDS = 10     # grep: rounds of ...
LARGEST_ROUNDS = 30  # (at the largest size) ...
PASS_RUNS = 5        # ... this many runs: 50 (150) runs each
PASS_PAIRS = 60      # hop: pairs of a run and its empty run, 6 a round (180 at the largest)
INSIDE_LAUNCHES = 5  # launches of search_pass.exe, 10 passes each
WINE_TREE_FILE = "P:\\dirtree.S"  # drive S's TreeFile as hopi386.exe sees it
TREE_SIZES = (10_000, 100_000)
RESCAN_RUNS = max(1, int(os.environ.get("BENCH_RESCAN_RUNS", "2")))
DIR_RUNS = max(1, int(os.environ.get("BENCH_DIR_RUNS", "1")))
DOS_SEARCHES = 20  # searches in the timed DOSBox launch
ONLY = set(filter(None, os.environ.get("BENCH_ONLY",
                                        "pass,before,rescan,dos,memory,use").split(",")))

# Targets of the figures, as ratios.
WINE_PASS_TARGET = 1.5   # hopi386.exe's pass against grep
NATIVE_PASS_TARGET = 1.2  # the native pass against grep

WINE_ENV = {
    "WINEPREFIX": str(OUT / "wineprefix"),
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "LANG": "C.UTF-8",
    "LC_ALL": "C.UTF-8",
    "DISPLAY": "",
}

report: list[str] = []
FIGURES: dict = {}  # what each part measured, for the picture


def say(line: str = "") -> None:
    print(line, flush=True)
    report.append(line)


def fail(message: str) -> None:
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def quiet(argv, env=None, cwd=None, timeout=600) -> int:
    """Runs argv with every stream on /dev/null (a Wine process's output is
    never read from a pipe)."""
    return subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout).returncode


def to_files(argv, name: str, env=None, cwd=None, timeout=600) -> tuple[int, str, str]:
    """Runs argv with stdout and stderr sent to files under OUT/logs; returns
    the status and both texts."""
    logs = OUT / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    out, err = logs / f"{name}.out", logs / f"{name}.err"
    with open(out, "wb") as o, open(err, "wb") as e:
        status = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=o, stderr=e, timeout=timeout).returncode
    return (status, out.read_bytes().decode("latin-1"), err.read_bytes().decode("latin-1"))


# ---- data ------------------------------------------------------------------------

def generator_stamp() -> str:
    return hashlib.sha256(GENTREE.read_bytes()).hexdigest()[:16]


def cached(path: Path, make) -> Path:
    """path, made by make(path) unless it exists from this generator."""
    stamp = path.with_name(path.name + ".stamp")
    if path.exists() and stamp.exists() and stamp.read_text() == generator_stamp():
        return path
    if path.is_dir():
        shutil.rmtree(path)
    elif path.exists():
        path.unlink()
    path.parent.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    make(path)
    stamp.write_text(generator_stamp())
    print(f"  made {path.relative_to(REPO)} in {time.monotonic() - started:.1f} s", flush=True)
    return path


def tree_file(lines: int, drive: str) -> Path:
    def make(path):
        subprocess.run([sys.executable, str(GENTREE), "treefile", str(lines), str(path),
                        "--drive", drive], check=True)
    return cached(DATA / f"dirtree-{lines}.{drive}", make)


def real_tree(dirs: int) -> Path:
    def make(path):
        subprocess.run([sys.executable, str(GENTREE), "tree", str(dirs), str(path)], check=True)
    return cached(DATA / f"tree-{dirs}", make)


def place(source: Path, target: Path) -> Path:
    """target as a copy of source (a hard link when possible)."""
    target.parent.mkdir(parents=True, exist_ok=True)
    if target.exists() or target.is_symlink():
        target.unlink()
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
    return target


# ---- measuring ---------------------------------------------------------------------

def hyperfine(name: str, commands: list[list[str]], runs: int, warmup: int = 0,
              env=None, cwd=None, names: list[str] | None = None) -> list[dict]:
    """Times each command (argv lists, run without a shell) with hyperfine;
    one result per command: median, min, max, mean in seconds."""
    export = OUT / f"{name}.json"
    argv = ["hyperfine", "-N", "-i", "--style", "basic", "--runs", str(runs),
            "--warmup", str(warmup), "--export-json", str(export)]
    for i, command in enumerate(commands):
        if names:
            argv += ["-n", names[i]]
        argv.append(shlex.join(command))
    status, out, err = to_files(argv, f"hyperfine-{name}", env=env, cwd=cwd, timeout=3600)
    if status != 0:
        fail(f"hyperfine {name} failed ({status}): see {OUT / 'logs'}")
    return json.loads(export.read_text())["results"]


def sampled(name: str, groups: list[tuple[dict, list[tuple[str, list[str]]]]], rounds: int,
            runs: int, cwd=None) -> dict[str, dict]:
    """Times the commands of every group (env, [(name, argv)]) with hyperfine,
    runs at a time, over rounds rounds that take the groups in turn, so that
    a slow moment of the machine falls on all of them alike. For each name:
    the times of all its runs, in seconds."""
    times: dict[str, list[float]] = {}
    for round_ in range(rounds):
        for index, (env, commands) in enumerate(groups):
            results = hyperfine(f"{name}-{index}", [argv for _, argv in commands], runs=runs,
                                warmup=1 if round_ == 0 else 0, env=env, cwd=cwd,
                                names=[label for label, _ in commands])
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


def quartile(values: list[float], q: int) -> float:
    values = sorted(values)
    return values[min(len(values) - 1, (len(values) * q) // 4)]


def pass_of(times: dict[str, list[float]]) -> dict:
    """The pass of paired runs: the median of the differences, with their
    quartiles as its range (the extremes are those of two start-ups)."""
    diffs = times["pass"]
    return {"median": median(diffs), "min": quartile(diffs, 1), "max": quartile(diffs, 3),
            "whole": median(times["whole"]), "start": median(times["empty"])}


def combined(cells: list[dict]) -> dict:
    """Figures of several batches of passes as one: the median of their
    medians, the least and most of all passes."""
    return {"median": median([c["median"] for c in cells]),
            "min": min(c["min"] for c in cells), "max": max(c["max"] for c in cells)}


def inside_wine(wine: "Wine", program: str, key: str, name: str) -> dict:
    """The pass of search_pass.exe (program, a Windows path) over drive S's
    TreeFile inside one Windows process: INSIDE_LAUNCHES launches of 10
    passes, combined, in seconds."""
    cells = []
    for launch in range(INSIDE_LAUNCHES):
        status, out, err = to_files(["wine", program, WINE_TREE_FILE, key, "10"],
                                    f"{name}-{launch}", env=wine.env)
        parts = out.split()
        if status != 0 or len(parts) != 4 or parts[0] != "pass":
            fail(f"{program} {WINE_TREE_FILE} {key} failed ({status}): {err!r}")
        low, mid, high = (int(v) / 1e6 for v in parts[1:])
        cells.append({"median": mid, "min": low, "max": high})
    return combined(cells)


def timed_runs(argv, runs: int, env=None, cwd=None, timeout=3600) -> list[tuple[float, int]]:
    """Runs argv runs times under /usr/bin/time -v: (wall seconds, peak KB)
    of each run."""
    logs = OUT / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    record = logs / "time-v.txt"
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


MEMORY_RUNS = 9  # peak memories of each search


def peak_rss_kb(argv, env=None, cwd=None, runs: int = MEMORY_RUNS) -> list[int]:
    """The peak memories of runs runs of argv."""
    return [kb for _, kb in timed_runs(argv, runs, env=env, cwd=cwd)]


def median(values: list[float]) -> float:
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def spread(values: list[float]) -> dict:
    return {"median": median(values), "min": min(values), "max": max(values)}


def ms(seconds: float) -> str:
    value = seconds * 1000
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.1f}"


def figure(result: dict, unit: str = "ms") -> str:
    if unit == "s":
        return f"{result['median']:.1f} s ({result['min']:.1f}–{result['max']:.1f})"
    return f"{ms(result['median'])} ms ({ms(result['min'])}–{ms(result['max'])})"


def verdict(met: bool) -> str:
    return "met" if met else "missed"


def pass_verdict(pass_seconds: float, limit_seconds: float) -> str:
    """A pass at no more than its limit is met, but only while it is seen at
    all: a median of no more than zero says the start-ups' noise hid it."""
    if pass_seconds <= 0:
        return "not resolved (the pass is lost in the start-up's noise)"
    return verdict(pass_seconds <= limit_seconds)


# ---- the programs and their drives -----------------------------------------------------

class Wine:
    """A private prefix under build/bench with a wineserver kept alive."""

    def __init__(self):
        self.env = dict(os.environ, **WINE_ENV)
        for name in list(self.env):
            if name.upper() == "HOPDATADIR":
                del self.env[name]
        self.prefix = Path(WINE_ENV["WINEPREFIX"])
        ready = self.prefix / ".bench-ready"
        if not ready.exists():
            print("  creating the Wine prefix (once)", flush=True)
            if self.prefix.exists():
                shutil.rmtree(self.prefix)
            quiet(["wineboot", "-i"], env=self.env, timeout=300)
            quiet(["wineserver", "-w"], env=self.env, timeout=300)
            ready.touch()
        # No Z: -> "/": a slip must never scan the host's whole file system.
        (self.prefix / "dosdevices" / "z:").unlink(missing_ok=True)
        quiet(["wineserver", "-p60"], env=self.env)
        quiet(["wine", "cmd", "/c", "exit"], env=self.env, timeout=120)  # warm
        # P: holds the program and its data files.
        self.prog = OUT / "wine" / "prog"
        self.prog.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(HOPI386, self.prog / "hopi386.exe")
        self.map("P", self.prog)
        self.program = "P:\\hopi386.exe"
        shutil.copyfile(SEARCH_PASS_NT, self.prog / "search_pass.exe")
        self.inside = "P:\\search_pass.exe"
        # The earlier build beside it reads the same data files.
        self.before = None
        if BEFORE_HOPI386.exists():
            shutil.copyfile(BEFORE_HOPI386, self.prog / "hopold.exe")
            self.before = "P:\\hopold.exe"
        self.inside_before = None
        if BEFORE_SEARCH_PASS_NT.exists():
            shutil.copyfile(BEFORE_SEARCH_PASS_NT, self.prog / "passold.exe")
            self.inside_before = "P:\\passold.exe"

    def map(self, letter: str, folder: Path) -> None:
        link = self.prefix / "dosdevices" / f"{letter.lower()}:"
        if link.is_symlink() or link.exists():
            link.unlink()
        folder.mkdir(parents=True, exist_ok=True)
        link.symlink_to(folder)

    def stop(self) -> None:
        quiet(["wineserver", "-k"], env=self.env)


class SearchDrives:
    """Drive S holds nothing but is searched through the TreeFile
    dirtree.S, one of the generated ones; drive E's TreeFile is empty, so
    that a run with the key e:KEY costs the same start-up and no pass. The
    same for hopi386.exe (its data files on P:) and the native build (its
    data files on C:)."""

    def __init__(self, wine: Wine):
        self.wine = wine
        self.native_root = OUT / "native" / "c"
        (OUT / "native" / "s").mkdir(parents=True, exist_ok=True)
        (OUT / "native" / "e").mkdir(parents=True, exist_ok=True)
        self.native_root.mkdir(parents=True, exist_ok=True)
        (self.native_root / "dirtree.E").write_bytes(b"")
        (wine.prog / "dirtree.E").write_bytes(b"")
        self.wine_folder = OUT / "wine" / "s"
        wine.map("S", self.wine_folder)
        wine.map("E", OUT / "wine" / "e")
        self.env = dict(wine.env, HOP_HOST_ROOT=str(self.native_root),
                        HOP_HOST_DRIVE_S=str(OUT / "native" / "s"),
                        HOP_HOST_DRIVE_E=str(OUT / "native" / "e"),
                        HOP_HOST_CWD="S:\\", HOP_HOST_PROGRAM="C:\\hopi386.exe")

    def use(self, lines: int) -> Path:
        source = tree_file(lines, "S")
        place(source, self.native_root / "dirtree.S")
        place(source, self.wine.prog / "dirtree.S")
        return source

    def native(self, key: str) -> list[str]:
        return [str(HOST_HOP), "/n", key]

    def hopi386(self, key: str) -> list[str]:
        return ["wine", self.wine.program, "/n", key]

    def native_before(self, key: str) -> list[str]:
        return [str(BEFORE_HOST_HOP), "/n", key]

    def hopi386_before(self, key: str) -> list[str]:
        return ["wine", self.wine.before, "/n", key]

    def check(self, argv: list[str], status: int, message: str, name: str) -> None:
        got, out, err = to_files(argv, name, env=self.env, cwd=self.wine_folder)
        if got != status or message not in err:
            fail(f"{shlex.join(argv)} should end with status {status} ({message}); "
                 f"got {got}: {err!r}")


# ---- the search pass against the TreeFile's size ---------------------------------------

def bench_pass(wine: Wine) -> None:
    drives = SearchDrives(wine)
    say("## Search pass against the TreeFile's size")
    say()
    rows = {}
    for lines in PASS_SIZES:
        file = drives.use(lines)
        keys = [KEY, PATH_KEY] if lines == LARGEST else [KEY]
        pairs, greps = [], []
        for key in keys:
            # A key that matches nothing ends with status 3; the path key
            # finds partial matches, none of which is a directory of drive S.
            status, message = (3, "No match found") if key == KEY else (10, "Unable to change")
            for who, argv in (("native", drives.native), ("wine", drives.hopi386)):
                drives.check(argv(key), status, message, f"check-{who}-{lines}")
                drives.check(argv("e:" + key), 3, "No match found", f"check-{who}-empty")
                pairs.append((f"{who} {key}", argv(key), argv("e:" + key)))
            greps.append((f"grep {key}", ["grep", "-c", "-F", "-i", key, str(file)]))
        # grep in the C locale, its fastest: bytes, ASCII letters folded, as hop folds them.
        grep_env = dict(os.environ, LC_ALL="C", LANG="C")
        # Rounds of grep's runs and hop's pairs in turn, so that a slow
        # moment of the shared machine falls on both alike.
        rounds = LARGEST_ROUNDS if lines == LARGEST else PASS_ROUNDS
        times: dict[str, list[float]] = {}
        hops: dict[str, dict[str, list[float]]] = {}
        for round_ in range(rounds):
            grepped = sampled(f"pass-{lines}", [(grep_env, greps)], rounds=1, runs=PASS_RUNS)
            for name, values in grepped.items():
                times.setdefault(name, []).extend(values)
            done = paired(pairs, rounds=PASS_PAIRS // PASS_ROUNDS, env=drives.env,
                          cwd=drives.wine_folder, warm=round_ == 0, seed=round_)
            for name, runs in done.items():
                for part, values in runs.items():
                    hops.setdefault(name, {}).setdefault(part, []).extend(values)
        for key in keys:
            rows[(lines, key)] = {
                "native": pass_of(hops[f"native {key}"]),
                "wine": pass_of(hops[f"wine {key}"]),
                "inside": inside_wine(wine, wine.inside, key, f"inside-{lines}"),
                "grep": spread(times[f"grep {key}"]),
                "megabytes": file.stat().st_size / 1e6,
                "runs": len(hops[f"wine {key}"]["pass"]),
            }
    FIGURES["pass"] = rows

    pairs_small = rows[(PASS_SIZES[0], KEY)]["runs"]
    pairs_large = rows[(LARGEST, KEY)]["runs"]
    say(f"Key `{KEY}` matches nothing, so every run reads the whole TreeFile; `{PATH_KEY}` "
        "has a separator. A pass of hopi386.exe or the native hop is a whole run less the "
        f"same program's run on an empty TreeFile (the key `e:{KEY}`, drive E) taken just "
        f"before or after it, in a random order: the median of {pairs_small} such differences "
        f"({pairs_large} at {LARGEST:,} lines), the pairs of every program in a new random "
        "order each round, with the quartiles of the differences as its range. "
        f"\"In one process\" is hopi386.exe's own pass inside one Windows process under Wine "
        "(build/bench/search_pass.exe: the objects of hopi386.exe with a driver that runs the "
        f"search 10 times and times each by the performance counter; median of "
        f"{INSIDE_LAUNCHES} launches' medians, least–most of all passes), free of Wine's "
        "start-up. grep is its whole run, in the C locale: medians of "
        f"{PASS_ROUNDS * PASS_RUNS} runs ({LARGEST_ROUNDS * PASS_RUNS} at {LARGEST:,} lines; "
        f"min–max), {PASS_RUNS} at a time.")
    say()
    say("| TreeFile | key | hopi386.exe (Wine) pass | in one process | native pass | "
        "grep -c -F -i | Wine / grep | in one process / grep | native / grep |")
    say("|---|---|---|---|---|---|---|---|---|")
    for (lines, key), row in rows.items():
        grep = row["grep"]["median"]
        say(f"| {lines:,} lines, {row['megabytes']:.1f} MB | `{key}` | {figure(row['wine'])} | "
            f"{figure(row['inside'])} | {figure(row['native'])} | {figure(row['grep'])} | "
            f"{row['wine']['median'] / grep:.2f}x | {row['inside']['median'] / grep:.2f}x | "
            f"{row['native']['median'] / grep:.2f}x |")
    say()
    say("Whole runs behind the passes (medians): "
        + "; ".join(f"{lines:,} `{key}`: Wine {ms(row['wine']['whole'])} and "
                    f"{ms(row['wine']['start'])} ms empty, native {ms(row['native']['whole'])} "
                    f"and {ms(row['native']['start'])} ms empty"
                    for (lines, key), row in rows.items()) + ".")
    say()
    plain = rows[(LARGEST, KEY)]
    grep = plain["grep"]["median"]
    wine_pass, inside_pass = plain["wine"]["median"], plain["inside"]["median"]
    native_pass = plain["native"]["median"]
    say(f"At {LARGEST:,} lines: hopi386.exe's pass {wine_pass / grep:.2f}x grep (target at "
        f"most {WINE_PASS_TARGET}x: {pass_verdict(wine_pass, WINE_PASS_TARGET * grep)}), "
        f"{inside_pass / grep:.2f}x in one process "
        f"({pass_verdict(inside_pass, WINE_PASS_TARGET * grep)}); the native pass "
        f"{native_pass / grep:.2f}x (target at most {NATIVE_PASS_TARGET}x: "
        f"{pass_verdict(native_pass, NATIVE_PASS_TARGET * grep)}).")
    path = rows[(LARGEST, PATH_KEY)]
    path_grep = path["grep"]["median"]
    verdicts = []
    for label, cell in (("", path["wine"]), (" in one process", path["inside"])):
        value = cell["median"]
        verdicts.append(f"{value / path_grep:.2f}x grep with the same key and "
                        f"{value / grep:.2f}x grep with `{KEY}`{label} (target at most "
                        f"{WINE_PASS_TARGET}x: {pass_verdict(value, WINE_PASS_TARGET * grep)} "
                        f"against `{KEY}`, "
                        f"{pass_verdict(value, WINE_PASS_TARGET * path_grep)} against the "
                        "same key)")
    say(f"The path key `{PATH_KEY}` under Wine: " + "; ".join(verdicts) + ".")
    say()
    bench_pass_parts(tree_file(LARGEST, "S"))


def bench_pass_parts(file: Path) -> None:
    status, out, err = to_files([str(SEARCH_PASS), str(file), KEY, "10"], "search-pass")
    if status != 0:
        fail(f"search_pass failed: {err}")
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4:
            rows[parts[0]] = [float(p) for p in parts[1:]]
    say(f"The native pass inside one process at {LARGEST:,} lines, key `{KEY}` "
        "(10 passes each, median (min–max)):")
    say()
    say("| part | ms | what it is |")
    say("|---|---|---|")
    meaning = {
        "pass": "runSearch from the root with /n: the whole-buffer pass",
        "plain": "the line-at-a-time pass over the same file (the DOS build's)",
        "view": "viewTextLines alone: the reading under the whole-buffer pass",
        "read": "readTextLine alone: the reading under the line-at-a-time pass",
    }
    for name, text in meaning.items():
        if name in rows:
            low, mid, high = rows[name]
            say(f"| {name} | {mid:.1f} ({low:.1f}–{high:.1f}) | {text} |")
    say()


# ---- the pass against the earlier build ----------------------------------------------------

def bench_before(wine: Wine) -> None:
    """The ASCII keys' pass of these builds against the same builds of
    commit BEFORE, side by side on the 1,000,000-line TreeFile."""
    if not wine.before or not BEFORE_HOST_HOP.exists() or not BEFORE_SEARCH_PASS.exists():
        fail(f"the builds of {BEFORE} are missing under {BEFORE_DIR}: run make bench")
    drives = SearchDrives(wine)
    file = drives.use(LARGEST)
    keys = [KEY, PATH_KEY]
    commands = []
    for key in keys:
        status, message = (3, "No match found") if key == KEY else (10, "Unable to change")
        for who, argv in (("native now", drives.native), ("native before", drives.native_before),
                          ("wine now", drives.hopi386), ("wine before", drives.hopi386_before)):
            drives.check(argv(key), status, message, f"check-{who.replace(' ', '-')}")
            drives.check(argv("e:" + key), 3, "No match found", f"check-{who.replace(' ', '-')}-e")
            commands.append((f"{who} {key}", argv(key), argv("e:" + key)))
    times = paired(commands, BEFORE_RUNS, env=drives.env, cwd=drives.wine_folder)
    rows = {}
    for who in ("native now", "native before", "wine now", "wine before"):
        for key in keys:
            rows[(who, key)] = pass_of(times[f"{who} {key}"])
    FIGURES["before"] = rows

    say(f"## ASCII keys' pass against the build of {BEFORE}")
    say()
    say(f"The same {LARGEST:,}-line TreeFile and keys, these builds against those of commit "
        f"`{BEFORE}` (the last before names were matched by characters, exported and built by "
        f"make bench under {BEFORE_DIR.relative_to(REPO)}), each pass a whole run less the "
        f"same program's run on the empty TreeFile beside it: the median of {BEFORE_RUNS} "
        "such differences (their quartiles), every program's pair in a new random order each "
        "round, timed from Python around each process (the same small overhead in the run and "
        "in the empty run it is taken from).")
    say()
    say("| program | key | now | before | now / before |")
    say("|---|---|---|---|---|")
    verdicts = []

    def compare(label: str, key: str, now: dict, then: dict) -> None:
        """A row of the table, and its verdict: Wine's runs spread over tens
        of milliseconds, so a pass counts as no slower while its median is
        within a millisecond or 10%."""
        ratio = now["median"] / then["median"] if then["median"] > 0 else float("inf")
        say(f"| {label} | `{key}` | {figure(now)} | {figure(then)} | {ratio:.2f}x |")
        slower = now["median"] - then["median"] > max(0.001, 0.10 * then["median"])
        verdicts.append(f"{label} `{key}`: {verdict(not slower)}")

    for who, label in (("wine", "hopi386.exe (Wine)"), ("native", "native hop")):
        for key in keys:
            compare(label, key, rows[(f"{who} now", key)], rows[(f"{who} before", key)])
    say()
    # Inside one process, without start-up and with little noise: the
    # driver over this core and over that one, in turn.
    inside: dict[str, list[dict]] = {"now": [], "before": []}
    for round_ in range(BEFORE_ROUNDS):
        for name, driver in (("now", SEARCH_PASS), ("before", BEFORE_SEARCH_PASS)):
            status, out, err = to_files([str(driver), str(file), KEY, "10"],
                                        f"search-pass-{name}")
            if status != 0:
                fail(f"{driver} failed: {err}")
            for line in out.splitlines():
                parts = line.split()
                if parts and parts[0] == "pass":
                    low, mid, high = (float(v) / 1000 for v in parts[1:])
                    inside[name].append({"median": mid, "min": low, "max": high})
    cells = {name: combined(batches) for name, batches in inside.items()}
    rows[("inside", KEY)] = cells
    compare("native pass inside one process (search_pass)", KEY, cells["now"], cells["before"])
    # hopi386.exe's pass inside one Windows process, over each build's
    # objects, launches of the two in turn.
    if wine.inside_before:
        wine_inside: dict[tuple[str, str], list[dict]] = {}
        for round_ in range(BEFORE_ROUNDS):
            for name, program in (("now", wine.inside), ("before", wine.inside_before)):
                for key in keys:
                    wine_inside.setdefault((name, key), []).append(
                        inside_wine(wine, program, key, f"inside-{name}-{round_}"))
        for key in keys:
            pair = {name: combined(wine_inside[(name, key)]) for name in ("now", "before")}
            rows[("wine inside", key)] = pair
            compare("hopi386.exe's pass in one process (Wine)", key, pair["now"], pair["before"])
    say()
    say(f"The rows inside one process: `search_pass` (native) and `search_pass.exe` (Wine) "
        f"built over each core, {BEFORE_ROUNDS} rounds, each of 10 passes (for Wine "
        f"{INSIDE_LAUNCHES} launches of 10 passes), the two builds in turn; median of the "
        "rounds' medians (least–most of all passes).")
    say()
    say("Target no slower than before (within 1 ms or 10% of the median): "
        + "; ".join(verdicts) + ".")
    say()


# ---- rescan -----------------------------------------------------------------------------

def bench_rescan(wine: Wine) -> None:
    # T: is a generated tree; its TreeFile goes to P:.
    say("## Rescan under Wine")
    say()
    rows = {}
    for dirs in TREE_SIZES:
        tree = real_tree(dirs)
        wine.map("T", tree)
        (wine.prog / "dirtree.T").unlink(missing_ok=True)
        runs = RESCAN_RUNS if dirs == TREE_SIZES[-1] else max(RESCAN_RUNS, 3)
        hop = timed_runs(["wine", wine.program, "/r"], runs, env=wine.env, cwd=tree)
        written = (wine.prog / "dirtree.T").read_bytes().count(b"\r\n")
        rows[dirs] = {"hop": spread([s for s, _ in hop]), "hop_kb": [k for _, k in hop],
                      "written": written}
    dirs = TREE_SIZES[-1]
    tree = real_tree(dirs)
    wine.map("T", tree)
    listing = timed_runs(["wine", "cmd", "/c", "dir", "/s", "/b", "/ad", "T:\\", ">P:\\dirs.txt"],
                         DIR_RUNS, env=wine.env, cwd=tree)
    listed = (wine.prog / "dirs.txt").read_bytes().count(b"\n")
    rows[dirs]["dir"] = spread([s for s, _ in listing])
    rows[dirs]["listed"] = listed
    FIGURES["rescan"] = rows

    say(f"Generated trees of real directories; {RESCAN_RUNS} runs of `hopi386.exe /r` on the "
        f"larger one (3 on the smaller), {DIR_RUNS} of dir; wall times from /usr/bin/time, "
        "median (min–max).")
    say()
    say("| tree | hopi386.exe /r | TreeFile lines | cmd /c dir /s /b /ad | lines listed |")
    say("|---|---|---|---|---|")
    for dirs, row in rows.items():
        listing_cell = figure(row["dir"], "s") if "dir" in row else "–"
        listed_cell = f"{row['listed']:,}" if "listed" in row else "–"
        say(f"| {dirs:,} directories | {figure(row['hop'], 's')} | {row['written']:,} | "
            f"{listing_cell} | {listed_cell} |")
    say()
    big = rows[TREE_SIZES[-1]]
    ratio = big["hop"]["median"] / big["dir"]["median"]
    say(f"Rescan against dir at {TREE_SIZES[-1]:,} directories: {ratio:.2f}x "
        f"(target at most 0.30x: {verdict(ratio <= 0.30)})")
    say()


# ---- DOSBox ----------------------------------------------------------------------------

def dosbox_conf(path: Path, drive: Path, searches: int) -> Path:
    lines = [f'mount c "{drive}"', "c:", "cd \\"]
    lines += [f"C:\\TOOLS\\HOP.EXE /n {KEY} >NUL"] * searches
    lines.append("exit")
    path.write_text("[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                    "[autoexec]\n" + "\n".join(lines) + "\n", encoding="latin-1")
    return path


def bench_dos(wine: Wine | None = None) -> None:
    base = OUT / "dos"
    drive = base / "c"
    (drive / "TOOLS").mkdir(parents=True, exist_ok=True)
    (base / "home").mkdir(exist_ok=True)
    shutil.copyfile(HOP_DOS, drive / "TOOLS" / "HOP.EXE")
    place(tree_file(5_000, "C"), drive / "TOOLS" / "DIRTREE.C")
    env = dict(os.environ, HOME=str(base / "home"), SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")

    # One launch that checks what a search does: status 3, no match.
    check = base / "check.conf"
    (drive / "STATUS.TXT").unlink(missing_ok=True)
    check.write_text("[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                     f'[autoexec]\nmount c "{drive}"\nc:\ncd \\\n'
                     f"C:\\TOOLS\\HOP.EXE /n {KEY} >NUL\n"
                     "if errorlevel 3 if not errorlevel 4 echo 3 >C:\\STATUS.TXT\nexit\n",
                     encoding="latin-1")
    quiet(["dosbox", "-conf", str(check)], env=env, timeout=120)
    if not (drive / "STATUS.TXT").exists():
        fail("hop.exe /n in DOSBox did not end with status 3 (no match)")

    empty = dosbox_conf(base / "empty.conf", drive, 0)
    full = dosbox_conf(base / f"search{DOS_SEARCHES}.conf", drive, DOS_SEARCHES)
    launch, batch = hyperfine("dosbox", [
        ["dosbox", "-conf", str(empty)],
        ["dosbox", "-conf", str(full)],
    ], runs=5, warmup=1, env=env, names=["empty launch", f"{DOS_SEARCHES} searches"])
    each = (batch["median"] - launch["median"]) / DOS_SEARCHES
    low = (batch["min"] - launch["median"]) / DOS_SEARCHES
    high = (batch["max"] - launch["median"]) / DOS_SEARCHES
    FIGURES["dos"] = {"each": each}
    say("## hop.exe in DOSBox (cycles=max)")
    say()
    say("| launch | median (min–max) |")
    say("|---|---|")
    say(f"| DOSBox, empty batch | {figure(launch)} |")
    say(f"| DOSBox, {DOS_SEARCHES} x hop.exe /n {KEY} on 5,000 lines | {figure(batch)} |")
    say()
    say(f"One search on a 5,000-line TreeFile (the line-at-a-time pass): {ms(each)} ms "
        f"({ms(low)}–{ms(high)}), the batch less the empty launch, over {DOS_SEARCHES}")
    say()


# ---- peak memory ---------------------------------------------------------------------------

def bench_memory(wine: Wine) -> None:
    drives = SearchDrives(wine)
    rows: dict[str, dict[str, list[int]]] = {}
    small, large = PASS_SIZES[0], PASS_SIZES[-1]
    for lines in (small, large):
        drives.use(lines)
        for who, argv in (("native hop search", drives.native(KEY)),
                          ("hopi386.exe search (the whole Wine process)", drives.hopi386(KEY))):
            rows.setdefault(who, {})[f"{lines:,} lines"] = peak_rss_kb(
                argv, env=drives.env, cwd=drives.wine_folder)
    rescans = FIGURES.get("rescan")
    if rescans:  # measured with the rescan's own runs
        rows["hopi386.exe /r (the whole Wine process)"] = {
            f"{dirs:,} directories": row["hop_kb"] for dirs, row in rescans.items()}
    FIGURES["memory"] = {program: {size: int(median(kbs)) for size, kbs in sizes.items()}
                         for program, sizes in rows.items()}
    say("## Peak memory (maximum resident set size, median (least–most) of the runs)")
    say()
    say(f"{MEMORY_RUNS} runs of each search; the rescans' are those timed above.")
    say()
    memory_table(rows)


# ---- ranking by use: the search with f, add, their memory ----------------------------------

USE_FULL = 1000   # entries of a full UseFile (every build but hop.exe holds 1000)
USE_SMALL = 100   # the smaller UseFile of the memory figures
USE_PAIRS = 150   # pairs of a run and its empty run of each program, 10 a round
USE_ROUNDS = 15
BATCH_SEARCHES = 10  # hopi386.exe's searches in one batch file under Wine ...
BATCH_PAIRS = 30     # ... and pairs of such a batch and its empty batch
USE_PROBE = "vvbench"  # a recorded directory whose name no line of the TreeFile shares
ADD_RUNS = 400    # hyperfine runs of each add ...
ADD_ROUNDS = 10   # ... in rounds that take the commands in turn
USE_PASS_TARGET = 1.5  # a search with f against grep, on every build


def use_file_text(paths: list[str], now: int, newline: str) -> bytes:
    """A UseFile as the store writes it: one 'SCORE TIME PATH' line per
    directory, here one visit each (together the most the file keeps before
    it ages: a full file)."""
    return "".join(f"1 {now} {path}{newline}" for path in paths).encode()


def spaced(lines: list[str], count: int) -> list[str]:
    """count of lines, evenly spaced through them."""
    step = max(1, len(lines) // count)
    return lines[::step][:count]


def zoxide_store(folder: Path, paths: list[str], now: int, env: dict) -> Path:
    """A zoxide database of paths (one visit each), made by `zoxide import`
    of a list in its import format; returns the database file."""
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    listing = folder.parent / f"{folder.name}.txt"
    listing.write_text("".join(f"{path}|1|{now}\n" for path in paths))
    quiet(["zoxide", "import", str(listing)], env=dict(env, _ZO_DATA_DIR=str(folder)))
    stores = list(folder.iterdir())
    if len(stores) != 1:
        fail(f"zoxide import made {len(stores)} files in {folder}")
    return stores[0]


def bench_use(wine: Wine) -> None:
    """The search with f over the 1,000,000-line TreeFile and a full
    UseFile on the three programs against grep, `hop -add` against `zoxide
    add`, and the peak memory of both at two UseFile sizes."""
    if not shutil.which("zoxide"):
        fail("zoxide is missing (scripts/ensure-deps.sh bench)")
    drives = SearchDrives(wine)
    dos_file = drives.use(LARGEST)
    now = int(time.time()) - 3600
    base = OUT / "use"
    # build/hop's TreeFile of the same shape as the machine's whole tree
    # from "/" (its default root), so its lines are as long as drive S's;
    # every run is -n, so none ever rescans. A search runs from "/" (the
    # root: where it stands is found without reading the TreeFile for it).
    posix_root = (base / "posix" / "root")
    (posix_root / "addhere").mkdir(parents=True, exist_ok=True)
    posix_root = posix_root.resolve()
    posix_file = cached(DATA / f"dirtree-{LARGEST}.posix", lambda path: subprocess.run(
        [sys.executable, str(GENTREE), "posixfile", str(LARGEST), str(path), "/"], check=True))
    dos_lines = dos_file.read_bytes().decode("latin-1").splitlines()
    posix_lines = posix_file.read_bytes().decode("latin-1").splitlines()

    # The last entry of each full UseFile is a real directory named
    # USE_PROBE, which only the UseFile holds: `-f -l USE_PROBE` lists it
    # when the program has read the file.
    probes = {"wine": ("S:\\" + USE_PROBE, drives.wine_folder / USE_PROBE),
              "native": ("S:\\" + USE_PROBE, OUT / "native" / "s" / USE_PROBE),
              "posix": (str(posix_root / USE_PROBE), posix_root / USE_PROBE)}
    for _, folder in probes.values():
        folder.mkdir(parents=True, exist_ok=True)

    def with_probe(lines: list[str], who: str) -> list[str]:
        return spaced(lines, USE_FULL - 1) + [probes[who][0]]

    written: dict[Path, tuple[int, bytes]] = {}

    def data_folder(folder: Path, tree: tuple[str, Path] | None, entries: list[str],
                    newline: str) -> Path:
        """A data directory holding tree (its TreeFile's name and the file)
        and a UseFile of entries (none: no UseFile); what it holds is kept
        in written, to be checked after the runs."""
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        if tree:
            name, source = tree
            if source is None:
                (folder / name).write_bytes(b"")
            else:
                place(source, folder / name)
        if entries:
            (folder / "use.hop").write_bytes(use_file_text(entries, now, newline))
        written[folder] = (tree[1].stat().st_size if tree and tree[1] else 0,
                           (folder / "use.hop").read_bytes() if entries else b"")
        return folder

    def unchanged() -> None:
        """Fails unless every data directory still holds what it was given:
        no run rescanned, recorded or dropped anything."""
        for folder, (size, use) in written.items():
            name = next((p for p in folder.iterdir() if p.name.startswith("dirtree")), None)
            held = (folder / "use.hop").read_bytes() if (folder / "use.hop").exists() else b""
            if name is None or name.stat().st_size != size or held != use:
                fail(f"the runs changed the data files in {folder}")

    # Each program's data: the full one (the large TreeFile, a full
    # UseFile) and the empty one (an empty TreeFile of drive E, no UseFile).
    data_folder(wine.prog / "use-full", ("dirtree.S", dos_file),
                with_probe(dos_lines, "wine"), "\r\n")
    data_folder(wine.prog / "use-empty", ("dirtree.E", None), [], "\r\n")
    data_folder(drives.native_root / "use-full", ("dirtree.S", dos_file),
                with_probe(dos_lines, "native"), "\r\n")
    data_folder(drives.native_root / "use-empty", ("dirtree.E", None), [], "\r\n")
    posix_full = data_folder(base / "posix" / "use-full", ("dirtree", posix_file),
                             with_probe(posix_lines, "posix"), "\n")
    posix_empty = data_folder(base / "posix" / "use-empty", ("dirtree", None), [], "\n")
    posix_env = dict(drives.env)
    for name in ("HOPROOT", "HOPDATADIR"):
        posix_env.pop(name, None)

    def wine_run(mode: str, data: str, key: str) -> list[str]:
        return ["env", f"HOPDATADIR=P:\\{data}", "wine", wine.program, mode, "/n", key]

    def native_run(mode: str, data: str, key: str) -> list[str]:
        return ["env", f"HOPDATADIR=C:\\{data}", str(HOST_HOP), mode, "/n", key]

    def posix_run(mode: str, data: Path, key: str) -> list[str]:
        return ["env", "-C", "/", f"HOPDATADIR={data}", str(HOP_POSIX), mode, "-n", key]

    programs = [
        ("hopi386.exe (Wine) -f", wine_run("/f", "use-full", KEY),
         wine_run("/f", "use-empty", "e:" + KEY)),
        ("hopi386.exe (Wine) -t", wine_run("/t", "use-full", KEY),
         wine_run("/t", "use-empty", "e:" + KEY)),
        ("build/hop -f", posix_run("-f", posix_full, KEY), posix_run("-f", posix_empty, KEY)),
        ("build/hop -t", posix_run("-t", posix_full, KEY), posix_run("-t", posix_empty, KEY)),
        ("native hop -f", native_run("/f", "use-full", KEY),
         native_run("/f", "use-empty", "e:" + KEY)),
    ]
    for name, argv, empty in programs:
        for words in (argv, empty):
            status, out, err = to_files(words, "check-use", env=posix_env,
                                        cwd=drives.wine_folder)
            if status != 3 or "No match found" not in err:
                fail(f"{shlex.join(words)} should end with status 3 (No match found); "
                     f"got {status}: {err!r}")
        # With -f the same run lists the probe, which only its UseFile holds
        # (still with -n: a rescan would walk the whole machine).
        if " -f" not in name:
            continue
        who = "wine" if "Wine" in name else "posix" if name.startswith("build/hop") else "native"
        listing = argv[:-1] + ["/l" if who != "posix" else "-l", USE_PROBE]
        status, out, err = to_files(listing, "check-use-probe", env=posix_env,
                                    cwd=drives.wine_folder)
        if status != 0 or probes[who][0] not in out:
            fail(f"{shlex.join(listing)} should list {probes[who][0]}; got {status}: "
                 f"{out[-300:]!r} {err[-300:]!r}")
    grep_env = dict(os.environ, LC_ALL="C", LANG="C")
    greps = [("grep TreeFile", ["grep", "-c", "-F", "-i", KEY, str(dos_file)]),
             ("grep POSIX TreeFile", ["grep", "-c", "-F", "-i", KEY, str(posix_file)])]
    grep_times: dict[str, list[float]] = {}
    hops: dict[str, dict[str, list[float]]] = {}
    for round_ in range(USE_ROUNDS):
        for name, values in sampled("use-grep", [(grep_env, greps)], rounds=1,
                                    runs=PASS_RUNS).items():
            grep_times.setdefault(name, []).extend(values)
        done = paired(programs, rounds=USE_PAIRS // USE_ROUNDS, env=posix_env,
                      cwd=drives.wine_folder, warm=round_ == 0, seed=100 + round_)
        for name, runs in done.items():
            for part, values in runs.items():
                hops.setdefault(name, {}).setdefault(part, []).extend(values)
    passes = {name: pass_of(hops[name]) for name, _, _ in programs}
    # Under Wine a launch's start-up spreads over tens of milliseconds, more
    # than the pass; searches run by cmd.exe from a batch file, BATCH_SEARCHES
    # to a batch, less a batch of as many empty runs, give the pass of one
    # with a tenth of that spread.
    batches = []
    for mode in ("/f", "/t"):
        for data, key, name in (("use-full", KEY, f"use{mode[1]}.bat"),
                                ("use-empty", "e:" + KEY, "use-e.bat")):
            (wine.prog / name).write_bytes(
                ("@echo off\r\n" + f"set HOPDATADIR=P:\\{data}\r\n"
                 + f"P:\\hopi386.exe {mode} /n {key} >NUL 2>NUL\r\n" * BATCH_SEARCHES)
                .encode())
        batches.append((f"hopi386.exe (Wine) {mode.replace('/', '-')}, {BATCH_SEARCHES} a batch",
                        ["wine", "cmd", "/c", f"P:\\use{mode[1]}.bat"],
                        ["wine", "cmd", "/c", "P:\\use-e.bat"]))
    done = paired(batches, rounds=BATCH_PAIRS, env=posix_env, cwd=drives.wine_folder, seed=7)
    for name, _, _ in batches:
        cell = pass_of(done[name])
        passes[name] = {part: value / BATCH_SEARCHES for part, value in cell.items()}
    unchanged()
    grep_dos = spread(grep_times["grep TreeFile"])
    grep_posix = spread(grep_times["grep POSIX TreeFile"])

    say("## Ranking by use: the search with -f, add, and their memory")
    say()
    say(f"The {LARGEST:,}-line TreeFile ({dos_file.stat().st_size / 1e6:.1f} MB; build/hop's "
        f"own form of it, the same tree from `/`, {posix_file.stat().st_size / 1e6:.1f}"
        f" MB) and a full UseFile of {USE_FULL:,} entries, one visit each (the most it holds: "
        f"{USE_FULL - 1:,} of the TreeFile's directories and `{USE_PROBE}`, a directory that "
        f"only the UseFile holds, which `-f -l {USE_PROBE}` is checked to list, so the file is "
        f"read). Key `{KEY}` matches nothing, so the whole TreeFile and the UseFile are read. A pass is a whole run less the same program's run with an empty "
        "data directory (an empty TreeFile, no UseFile) taken beside it in random order, so "
        f"that reading the UseFile counts: the median of {USE_PAIRS} such differences "
        "(quartiles); `-t` is the same run without the ranking, for comparison. grep is its "
        f"whole run on the same file, in the C locale, {USE_ROUNDS * PASS_RUNS} runs.")
    say()
    say(f"The rows \"{BATCH_SEARCHES} a batch\" are searches that cmd.exe runs from a batch "
        f"file, {BATCH_SEARCHES} to a batch, less a batch of as many empty runs taken beside "
        f"it (the median of {BATCH_PAIRS} such differences, divided by {BATCH_SEARCHES}), "
        "which spreads Wine's start-up over the batch.")
    say()
    say("| program | pass | grep -c -F -i on its file | / grep | target at most "
        f"{USE_PASS_TARGET}x |")
    say("|---|---|---|---|---|")
    verdicts = []
    for name in passes:
        grep = grep_posix if name.startswith("build/hop") else grep_dos
        cell = passes[name]
        ratio = cell["median"] / grep["median"]
        ranked = " -f" in name
        judged = pass_verdict(cell["median"], USE_PASS_TARGET * grep["median"]) if ranked else "–"
        if ranked:
            verdicts.append(f"{name} {ratio:.2f}x: {judged}")
        say(f"| {name} | {figure(cell)} | {figure(grep)} | {ratio:.2f}x | {judged} |")
    say()
    say("Whole runs behind the passes (medians): " + "; ".join(
        f"{name} {ms(cell['whole'])} ms, {ms(cell['start'])} ms empty"
        for name, cell in passes.items() if "batch" not in name) + ".")
    say()
    say(f"A search with -f at {LARGEST:,} lines and a full UseFile, against grep (target at "
        f"most {USE_PASS_TARGET}x): " + "; ".join(verdicts) + ".")
    say()
    FIGURES["use"] = {"passes": passes, "grep": grep_dos, "grep posix": grep_posix}

    # ---- add against zoxide add, on stores put back before every run
    add_dir = str(posix_root / "addhere")
    add_store = base / "posix" / "add"
    add_store.mkdir(parents=True, exist_ok=True)
    (add_store / "dirtree").write_bytes(b"")
    zoxide_data = base / "zoxide"
    zoxide_data.mkdir(exist_ok=True)
    add_env = dict(posix_env, HOPDATADIR=str(add_store), _ZO_DATA_DIR=str(zoxide_data))
    stores, commands = {}, []
    for size in (USE_SMALL, USE_FULL):
        kept = spaced(posix_lines, size)
        stores[size] = base / "posix" / f"use-{size}.hop"
        stores[size].write_bytes(use_file_text(kept, now, "\n"))
        zoxide_kept = zoxide_store(base / f"zoxide-{size}", kept, now, posix_env)
        zoxide_live = zoxide_data / zoxide_kept.name
        commands.append((f"build/hop -add, {size:,} entries",
                         ["cp", str(stores[size]), str(add_store / "use.hop")],
                         [str(HOP_POSIX), "-q", "-add", add_dir]))
        commands.append((f"zoxide add, {size:,} entries",
                         ["cp", str(zoxide_kept), str(zoxide_live)],
                         ["zoxide", "add", add_dir]))
    for argv in (["cp", str(stores[USE_FULL]), str(add_store / "use.hop")],
                 [str(HOP_POSIX), "-q", "-add", add_dir]):
        if quiet(argv, env=add_env, cwd=add_dir) != 0:
            fail(f"{shlex.join(argv)} failed")
    if add_dir not in (add_store / "use.hop").read_text():
        fail(f"build/hop -add {add_dir} did not record it")
    times: dict[str, list[float]] = {}
    process: dict[str, list[float]] = {}
    for round_ in range(ADD_ROUNDS):  # in turn, so a busy moment falls on all alike
        export = OUT / "use-add.json"
        argv = ["hyperfine", "-N", "--style", "basic", "--runs", str(ADD_RUNS // ADD_ROUNDS),
                "--warmup", "3", "--export-json", str(export)]
        for name, prepare, command in commands:
            argv += ["--prepare", shlex.join(prepare), "-n", name, shlex.join(command)]
        status, _, err = to_files(argv, "hyperfine-use-add", env=add_env, cwd=add_dir)
        if status != 0:
            fail(f"hyperfine of the adds failed ({status}): {err[-400:]!r}")
        for r in json.loads(export.read_text())["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
            process.setdefault(r["command"], []).append(r["user"] + r["system"])
    say(f"`add` of one directory against `zoxide add` of it, each on a store of {USE_SMALL:,} "
        f"or {USE_FULL:,} entries of one visit put back before every run ({USE_FULL:,} is "
        "the most hop's store holds, so its add of a directory not in it first drops the "
        "lowest-ranked entry; zoxide's store passes its limit and ages), "
        f"{ADD_RUNS} runs of each by hyperfine in {ADD_ROUNDS} rounds that take them in turn; "
        "process time is user plus system time, the median of the rounds' means.")
    say()
    say("| command | wall, median (min–max) | process time |")
    say("|---|---|---|")
    adds = {}
    for name, _, _ in commands:
        adds[name] = {**spread(times[name]), "process": median(process[name])}
        say(f"| {name} | {figure(adds[name])} | {ms(adds[name]['process'])} ms |")
    say()
    verdicts = []
    for size in (USE_SMALL, USE_FULL):
        h, z = adds[f"build/hop -add, {size:,} entries"], adds[f"zoxide add, {size:,} entries"]
        verdicts.append(f"at {size:,} entries wall {h['median'] / z['median']:.2f}x "
                        f"({verdict(h['median'] <= z['median'])}), process time "
                        f"{h['process'] / z['process']:.2f}x "
                        f"({verdict(h['process'] <= z['process'])})")
    say("build/hop -add against zoxide add (target no slower): " + "; ".join(verdicts) + ".")
    say()
    FIGURES["use"]["add"] = {name: cell["median"] for name, cell in adds.items()}

    # ---- peak memory at two UseFile sizes
    rows: dict[str, dict[str, list[int]]] = {}
    wine_add = wine.prog / "use-add"
    wine_add_dir = drives.wine_folder / "addhere"
    wine_add_dir.mkdir(exist_ok=True)
    for size in (USE_SMALL, USE_FULL):
        label = f"{size:,} entries"
        data_folder(base / "posix" / "use-search", ("dirtree", posix_file),
                    spaced(posix_lines, size), "\n")
        data_folder(wine.prog / "use-search", ("dirtree.S", dos_file),
                    spaced(dos_lines, size), "\r\n")
        for who, argv in (
                ("build/hop -f search", ["env", "-C", "/",
                                         f"HOPDATADIR={base / 'posix' / 'use-search'}",
                                         str(HOP_POSIX), "-f", "-n", KEY]),
                ("hopi386.exe /f search (the whole Wine process)",
                 ["env", "HOPDATADIR=P:\\use-search", "wine", wine.program, "/f", "/n", KEY])):
            rows.setdefault(who, {})[label] = peak_rss_kb(argv, env=posix_env,
                                                          cwd=drives.wine_folder)
        # An add, on the store of that size put back before every run.
        peaks_posix, peaks_wine = [], []
        wine_lines = [f"S:\\addhere{i}" for i in range(size)]
        for _ in range(MEMORY_RUNS):
            shutil.copyfile(stores[size], add_store / "use.hop")
            peaks_posix += peak_rss_kb([str(HOP_POSIX), "-q", "-add", add_dir], env=add_env,
                                       cwd=add_dir, runs=1)
            data_folder(wine_add, ("dirtree.S", None), wine_lines, "\r\n")
            peaks_wine += peak_rss_kb(["env", "HOPDATADIR=P:\\use-add", "wine", wine.program,
                                       "/q", "/add", "S:\\addhere"], env=posix_env,
                                      cwd=wine_add_dir, runs=1)
        if "S:\\addhere\r\n" not in (wine_add / "use.hop").read_text(encoding="latin-1") and \
                "S:\\addhere\n" not in (wine_add / "use.hop").read_text(encoding="latin-1"):
            fail("hopi386.exe /add S:\\addhere did not record it")
        rows.setdefault("build/hop -add", {})[label] = peaks_posix
        rows.setdefault("hopi386.exe /add (the whole Wine process)", {})[label] = peaks_wine
    say(f"Peak memory (maximum resident set size) at UseFiles of {USE_SMALL:,} and "
        f"{USE_FULL:,} entries, {MEMORY_RUNS} runs each; the searches over the "
        f"{LARGEST:,}-line TreeFile, each add on its store put back before the run.")
    say()
    memory_table(rows)
    FIGURES["use"]["memory"] = {program: {size: int(median(kbs)) for size, kbs in sizes.items()}
                                for program, sizes in rows.items()}


def memory_table(rows: dict[str, dict[str, list[int]]]) -> None:
    """The peak memory table of rows (program -> two sizes -> peaks) and its
    verdict: the same at both sizes when the growth of the median is within
    the smaller size's spread, 1% or 256 KB."""
    say("| program | smaller | larger | growth of the median | spread at the smaller |")
    say("|---|---|---|---|---|")
    verdicts = []
    for program, sizes in rows.items():
        (low_name, lows), (high_name, highs) = list(sizes.items())
        low, high = int(median(lows)), int(median(highs))
        grown = high - low
        noise = max(lows) - min(lows)
        # The same: within what the smaller size's own runs spread over (a
        # Wine process's resident memory moves by some hundred KB from run
        # to run), 1% or 256 KB.
        same = abs(grown) <= max(256, low // 100, noise)
        say(f"| {program} | {low:,} KB ({min(lows):,}–{max(lows):,}) at {low_name} | "
            f"{high:,} KB ({min(highs):,}–{max(highs):,}) at {high_name} | {grown:+,} KB | "
            f"{noise:,} KB |")
        verdicts.append(f"{program}: {verdict(same)}")
    say()
    say("Target the same at both sizes (a growth within the spread, 1% or 256 KB): "
        + "; ".join(verdicts) + ".")
    say()


# ---- the picture ------------------------------------------------------------------------------

def draw(path: Path) -> None:
    """The figures side by side in one picture: pass time against TreeFile
    size, the rescan against dir, peak memory."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    panels = [name for name in ("pass", "before", "rescan", "memory", "use") if name in FIGURES]
    if not panels:
        return
    columns = min(2, len(panels))
    lines_of = (len(panels) + columns - 1) // columns
    fig, axes = plt.subplots(lines_of, columns, figsize=(6.8 * columns, 5.2 * lines_of),
                             squeeze=False)
    axes = [ax for line in axes for ax in line]
    for ax in axes[len(panels):]:
        ax.axis("off")
    colours = {"wine": "#c0392b", "inside": "#e67e22", "native": "#2471a3", "grep": "#7f8c8d",
               "dir": "#7f8c8d"}
    for ax, name in zip(axes, panels):
        if name == "pass":
            rows = FIGURES["pass"]
            sizes = sorted({lines for lines, key in rows if key == KEY})
            for who, label in (("wine", "hopi386.exe under Wine (pass, quartiles)"),
                               ("inside", "hopi386.exe in one Wine process (pass)"),
                               ("native", "native hop (pass, quartiles)"),
                               ("grep", "grep -c -F -i (whole run)")):
                medians = [rows[(n, KEY)][who]["median"] * 1000 for n in sizes]
                lows = [m - rows[(n, KEY)][who]["min"] * 1000 for n, m in zip(sizes, medians)]
                highs = [rows[(n, KEY)][who]["max"] * 1000 - m for n, m in zip(sizes, medians)]
                ax.errorbar(sizes, medians, yerr=[lows, highs], marker="o", capsize=3,
                            color=colours[who], label=label)
            if (LARGEST, PATH_KEY) in rows:
                row = rows[(LARGEST, PATH_KEY)]
                for who in ("wine", "inside", "native", "grep"):
                    ax.plot([LARGEST * 1.08], [row[who]["median"] * 1000], marker="D",
                            linestyle="none", markerfacecolor="none", color=colours[who])
                ax.plot([], [], marker="D", linestyle="none", markerfacecolor="none",
                        color="black", label=f"key {PATH_KEY} (same colours)")
            ax.set_xscale("log")
            ax.set_ylim(bottom=min(0, ax.get_ylim()[0]))
            ax.axhline(0, color="black", linewidth=0.6)
            ax.set_xlabel("TreeFile lines")
            ax.set_ylabel("ms (median and range)")
            ax.set_title(f"Search pass, key {KEY} (whole file read)")
            ax.grid(True, which="both", alpha=0.3)
            ax.legend(fontsize=8, loc="upper left")
        elif name == "before":
            rows = FIGURES["before"]
            groups = [(f"{label}\n{key}", who, key)
                      for who, label in (("wine", "hopi386.exe"), ("native", "native"))
                      for key in (KEY, PATH_KEY)]
            groups.append((f"native inside\none process\n{KEY}", "inside", KEY))
            groups += [(f"hopi386.exe in\none process\n{key}", "wine inside", key)
                       for key in (KEY, PATH_KEY) if ("wine inside", key) in rows]
            width = 0.38
            for offset, when, tint in ((-width / 2, "now", colours["native"]),
                                       (width / 2, "before", colours["grep"])):
                values, errors = [], []
                for _, who, key in groups:
                    inside = who in ("inside", "wine inside")
                    cell = rows[(who, key)][when] if inside else rows[(f"{who} {when}", key)]
                    values.append(cell["median"] * 1000)
                    errors.append((max(0.0, cell["median"] - cell["min"]) * 1000,
                                   max(0.0, cell["max"] - cell["median"]) * 1000))
                ax.bar([i + offset for i in range(len(groups))], values, width, color=tint,
                       yerr=list(zip(*errors)), capsize=3,
                       label="now" if when == "now" else f"before ({BEFORE})")
            ax.set_xticks(range(len(groups)), [g[0] for g in groups], fontsize=7)
            ax.set_ylabel("pass ms at 1,000,000 lines (median and range)")
            ax.set_title(f"Pass against the build of {BEFORE}")
            ax.grid(True, axis="y", alpha=0.3)
            ax.legend(fontsize=8, loc="upper right")
        elif name == "rescan":
            rows = FIGURES["rescan"]
            labels, values, errors, tints = [], [], [], []
            for dirs, row in rows.items():
                labels.append(f"hopi386 /r\n{dirs:,} dirs")
                values.append(row["hop"]["median"])
                errors.append((row["hop"]["median"] - row["hop"]["min"],
                               row["hop"]["max"] - row["hop"]["median"]))
                tints.append(colours["wine"])
                if "dir" in row:
                    labels.append(f"cmd dir /s /b /ad\n{dirs:,} dirs")
                    values.append(row["dir"]["median"])
                    errors.append((row["dir"]["median"] - row["dir"]["min"],
                                   row["dir"]["max"] - row["dir"]["median"]))
                    tints.append(colours["dir"])
            bars = ax.bar(range(len(values)), values, color=tints,
                          yerr=list(zip(*errors)), capsize=4)
            for bar, value in zip(bars, values):
                ax.annotate(f"{value:.1f} s", (bar.get_x() + bar.get_width() / 2, value),
                            ha="center", va="bottom", fontsize=9, xytext=(0, 3),
                            textcoords="offset points")
            ax.set_xticks(range(len(values)), labels, fontsize=8)
            ax.set_ylabel("seconds (median, min–max)")
            big = rows[max(rows)]
            title = "Rescan under Wine against dir"
            if "dir" in big:
                title += f" ({big['hop']['median'] / big['dir']['median']:.2f}x)"
            ax.set_title(title)
            ax.grid(True, axis="y", alpha=0.3)
        elif name == "use":
            rows = FIGURES["use"]["passes"]
            labels = [label.replace(" (Wine)", "").replace(", ", "\n") for label in rows]
            values = [cell["median"] * 1000 for cell in rows.values()]
            errors = [(max(0.0, cell["median"] - cell["min"]) * 1000,
                       max(0.0, cell["max"] - cell["median"]) * 1000) for cell in rows.values()]
            tints = [colours["native"] if label.startswith(("native", "build/hop"))
                     else colours["wine"] for label in labels]
            ax.bar(range(len(values)), values, color=tints, yerr=list(zip(*errors)), capsize=3)
            for who, style in (("grep", "-"), ("grep posix", "--")):
                grep = FIGURES["use"][who]["median"] * 1000
                ax.axhline(grep, color=colours["grep"], linestyle=style,
                           label=f"grep -c -F -i ({'build/hop' if 'posix' in who else 'S:'} file)")
                ax.axhline(grep * USE_PASS_TARGET, color=colours["grep"], linestyle=style,
                           linewidth=0.6)
            ax.set_xticks(range(len(values)), labels, fontsize=7)
            ax.set_ylabel("pass ms at 1,000,000 lines (median, quartiles)")
            ax.set_title("Search with -f and a full UseFile (thin lines: 1.5x grep)")
            ax.grid(True, axis="y", alpha=0.3)
            ax.legend(fontsize=8, loc="upper right")
        else:
            rows = FIGURES["memory"]
            labels, values = [], []
            for program, sizes in rows.items():
                short = (program.replace(" (the whole Wine process)", "")
                         .replace(" search", "").replace(" /r", "")
                         .replace("native hop", "native").replace(".exe", ""))
                kind = "search" if "search" in program else "/r"
                for size_name, kb in sizes.items():
                    labels.append(f"{short} {kind}\n{size_name.replace(' ', chr(10), 1)}")
                    values.append(kb / 1024)
            tints = [colours["native"] if label.startswith("native") else colours["wine"]
                     for label in labels]
            bars = ax.bar(range(len(values)), values, color=tints)
            for bar, value in zip(bars, values):
                ax.annotate(f"{value:.1f}", (bar.get_x() + bar.get_width() / 2, value),
                            ha="center", va="bottom", fontsize=8, xytext=(0, 2),
                            textcoords="offset points")
            ax.set_xticks(range(len(values)), labels, fontsize=7)
            ax.set_ylabel("peak resident MiB")
            ax.set_title("Peak memory")
            ax.grid(True, axis="y", alpha=0.3)
    fig.suptitle(f"hop benchmarks, {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


# ---- the run ---------------------------------------------------------------------------------

# The parts in the order they run: name, function (given the Wine session).
SECTIONS = [
    ("pass", bench_pass),
    ("before", bench_before),
    ("rescan", bench_rescan),
    ("dos", bench_dos),
    ("memory", bench_memory),
    ("use", bench_use),
]


def main() -> int:
    for needed in (HOST_HOP, SEARCH_PASS, SEARCH_PASS_NT, HOPI386, HOP_DOS, HOP_POSIX):
        if not needed.exists():
            fail(f"{needed} is missing: run make bench")
    for tool in ("hyperfine", "/usr/bin/time", "wine", "dosbox", "grep"):
        if not shutil.which(tool):
            fail(f"{tool} is missing")
    OUT.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    say(f"# hop benchmarks ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs)")
    say()
    wine = Wine()
    try:
        for name, run in SECTIONS:
            if name in ONLY:
                run(wine)
    finally:
        wine.stop()
    say(f"Whole benchmark: {time.monotonic() - started:.0f} s")
    say()
    picture = OUT / "report.png"
    picture.unlink(missing_ok=True)
    draw(picture)
    if picture.exists():
        say(f"Picture: {picture.name}")
    (OUT / "report.md").write_text("\n".join(report) + "\n")
    print(f"\nreport: {(OUT / 'report.md').relative_to(REPO)}, {picture.relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
