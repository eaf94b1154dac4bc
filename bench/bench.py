#!/usr/bin/python3
"""The benchmarks of hop, run by `make bench` after the builds: every figure
on this machine in one run, written to build/bench/report.md and printed.

  search pass   the native build (build/host/hop) searching a 1,000,000-line
                TreeFile for a key that matches nothing, so the whole file
                is read, against grep -c -F -i on the same file; and the
                pass alone, without process start-up (build/bench/search_pass)
  rescan        hopi386.exe /r under Wine on a 100,000-directory tree against
                Wine's cmd /c dir /s /b /ad on the same tree
  processes     hopi386.exe searching a 100,000-line TreeFile under Wine, and
                hop.exe searching a 5,000-line TreeFile in DOSBox
  peak memory   maximum resident set size at 10,000 and 1,000,000 lines

Timings come from hyperfine (medians, with its minimum and maximum), peak
memory from /usr/bin/time -v. The generated TreeFiles and the tree are kept
under build/bench/data and made again only when bench/gentree.py changes.

Environment: BENCH_RESCAN_RUNS (default 2) and BENCH_DIR_RUNS (default 1,
about 50 to 100 s each) set the runs of the two tree walks under Wine;
BENCH_ONLY=native,wine,dos,memory picks parts.
"""
from __future__ import annotations

import hashlib
import json
import os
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
HOPI386 = REPO / "build" / "hopi386.exe"
HOP_DOS = REPO / "build" / "hop.exe"

KEY = "zzqx"  # no generated name holds a z: every search reads the whole file
TREE_DIRS = 100_000
RESCAN_RUNS = max(1, int(os.environ.get("BENCH_RESCAN_RUNS", "2")))
DIR_RUNS = max(1, int(os.environ.get("BENCH_DIR_RUNS", "1")))
DOS_SEARCHES = 20  # searches in the timed DOSBox launch
ONLY = set(filter(None, os.environ.get("BENCH_ONLY", "native,wine,dos,memory").split(",")))

WINE_ENV = {
    "WINEPREFIX": str(OUT / "wineprefix"),
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "LANG": "C.UTF-8",
    "LC_ALL": "C.UTF-8",
    "DISPLAY": "",
}

report: list[str] = []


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
    if target.exists():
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


def ms(seconds: float) -> str:
    value = seconds * 1000
    return f"{value:.0f}" if value >= 100 else f"{value:.1f}"


def figure(result: dict, unit: str = "ms") -> str:
    if unit == "s":
        return f"{result['median']:.1f} s ({result['min']:.1f}–{result['max']:.1f})"
    return f"{ms(result['median'])} ms ({ms(result['min'])}–{ms(result['max'])})"


def peak_rss_kb(argv, env=None, cwd=None) -> int:
    logs = OUT / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    record = logs / "time-v.txt"
    quiet(["/usr/bin/time", "-v", "-o", str(record), *argv], env=env, cwd=cwd)
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", record.read_text())
    if not match:
        fail(f"no peak memory from /usr/bin/time for {argv}")
    return int(match.group(1))


def median(values: list[float]) -> float:
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def verdict(met: bool) -> str:
    return "met" if met else "missed"


# ---- native: the search pass against grep --------------------------------------------

def native_env(root: Path) -> dict:
    return dict(os.environ, HOP_HOST_ROOT=str(root), HOP_HOST_CWD="C:\\",
                HOP_HOST_PROGRAM="C:\\hopi386.exe")


def native_drive(lines: int) -> Path:
    """A folder that the native build sees as drive C: with the TreeFile of
    lines lines beside the program (its data directory)."""
    root = OUT / "native" / f"c-{lines}"
    root.mkdir(parents=True, exist_ok=True)
    place(tree_file(lines, "C"), root / "dirtree.C")
    return root


def check_native(root: Path) -> None:
    status, out, err = to_files([str(HOST_HOP), "/n", KEY], "native-check", env=native_env(root))
    if status != 3 or "No match found" not in err:
        fail(f"the native search should end with status 3 and no match; got {status}: {err!r}")


def bench_native() -> None:
    say("## Search pass over a 1,000,000-line TreeFile (native build)")
    say()
    root = native_drive(1_000_000)
    file = root / "dirtree.C"
    check_native(root)
    size_mb = file.stat().st_size / 1e6
    hop, grep = hyperfine("native-search", [
        [str(HOST_HOP), "/n", KEY],
        ["grep", "-c", "-F", "-i", KEY, str(file)],
    ], runs=30, warmup=3, env=native_env(root), names=["hop /n", "grep -c -F -i"])
    ratio = hop["median"] / grep["median"]
    say(f"TreeFile: {size_mb:.1f} MB, key {KEY} (matches nothing: the whole file is read)")
    say()
    say("| process | median (min–max) |")
    say("|---|---|")
    say(f"| native hop /n {KEY} | {figure(hop)} |")
    say(f"| grep -c -F -i {KEY} | {figure(grep)} |")
    say()
    say(f"Whole process against grep: {ratio:.1f}x (target at most 2x: {verdict(ratio <= 2)})")
    say()

    status, out, err = to_files([str(SEARCH_PASS), str(file), KEY, "10"], "search-pass")
    if status != 0:
        fail(f"search_pass failed: {err}")
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4:
            rows[parts[0]] = [float(p) for p in parts[1:]]
    say("The pass alone, inside one process (10 passes each, median (min–max)):")
    say()
    say("| part | ms | what it is |")
    say("|---|---|---|")
    meaning = {
        "pass": "runSearch from C:\\ with /n, through the host platform's reader",
        "read": "the host platform's readTextLine loop alone",
        "match": "the matcher alone, lines already in memory",
        "blockpass": "the matcher fed by a 64 KiB block reader (read, memchr)",
    }
    for name in ("pass", "read", "match", "blockpass"):
        if name in rows:
            low, mid, high = rows[name]
            say(f"| {name} | {mid:.1f} ({low:.1f}–{high:.1f}) | {meaning[name]} |")
    say()
    if "pass" in rows:
        say(f"Pass alone against grep: {rows['pass'][1] / (grep['median'] * 1000):.1f}x; "
            f"matcher with a block reader: "
            f"{rows['blockpass'][1] / (grep['median'] * 1000):.1f}x")
        say()


# ---- Wine ------------------------------------------------------------------------------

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

    def map(self, letter: str, folder: Path) -> None:
        link = self.prefix / "dosdevices" / f"{letter.lower()}:"
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(folder)

    def stop(self) -> None:
        quiet(["wineserver", "-k"], env=self.env)


def bench_wine(wine: Wine) -> None:
    prog = OUT / "wine" / "prog"  # P: the program and its data files
    prog.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(HOPI386, prog / "hopi386.exe")
    wine.map("P", prog)
    program = "P:\\hopi386.exe"

    say("## hopi386.exe under Wine")
    say()
    # Searches: drive S (an empty folder) lists its directories in dirtree.S.
    rows = []
    for lines in (100_000, 1_000_000):
        folder = OUT / "wine" / f"s-{lines}"
        folder.mkdir(parents=True, exist_ok=True)
        place(tree_file(lines, "S"), prog / "dirtree.S")
        wine.map("S", folder)
        status, out, err = to_files(["wine", program, "/n", KEY], f"wine-check-{lines}",
                                    env=wine.env, cwd=folder)
        if status != 3 or "No match found" not in err:
            fail(f"hopi386.exe /n {KEY} should end with status 3; got {status}: {err!r}")
        search, start = hyperfine(f"wine-search-{lines}", [
            ["wine", program, "/n", KEY],
            ["wine", program],
        ], runs=10 if lines == 100_000 else 5, warmup=2, env=wine.env, cwd=folder,
            names=["search", "start-up"])
        rows.append((lines, search, start))
    say("| run | median (min–max) |")
    say("|---|---|")
    for lines, search, start in rows:
        say(f"| hopi386.exe /n {KEY}, {lines:,} lines | {figure(search)} |")
    say(f"| hopi386.exe without words (start-up, prints the directory) | {figure(rows[0][2])} |")
    say()
    for lines, search, start in rows:
        say(f"Search beyond start-up at {lines:,} lines: "
            f"{ms(search['median'] - start['median'])} ms")
    say()

    # Rescan of a real tree: T: is the generated tree, the TreeFile goes to P:.
    tree = real_tree(TREE_DIRS)
    wine.map("T", tree)
    (prog / "dirtree.T").unlink(missing_ok=True)
    (rescan,) = hyperfine("wine-rescan", [["wine", program, "/r"]], runs=RESCAN_RUNS,
                          env=wine.env, cwd=tree, names=["hopi386 /r"])
    (listing,) = hyperfine("wine-dir", [
        ["wine", "cmd", "/c", "dir", "/s", "/b", "/ad", "T:\\", ">P:\\dirs.txt"],
    ], runs=DIR_RUNS, env=wine.env, cwd=tree, names=["cmd dir /s /b /ad"])
    written = (prog / "dirtree.T").read_bytes().count(b"\r\n")
    listed = (prog / "dirs.txt").read_bytes().count(b"\n")
    ratio = rescan["median"] / listing["median"]
    say(f"Rescan of a {TREE_DIRS:,}-directory tree ({RESCAN_RUNS} runs of hopi386.exe /r, "
        f"{DIR_RUNS} of dir):")
    say()
    say("| run | median (min–max) | directories |")
    say("|---|---|---|")
    say(f"| hopi386.exe /r | {figure(rescan, 's')} | {written:,} TreeFile lines |")
    say(f"| cmd /c dir /s /b /ad | {figure(listing, 's')} | {listed:,} lines listed |")
    say()
    say(f"Rescan against dir: {ratio:.2f}x (target at most 0.5x: {verdict(ratio <= 0.5)})")
    say()


def bench_wine_memory(wine: Wine) -> list[tuple[str, int, int]]:
    prog = OUT / "wine" / "prog"
    out = []
    for lines in (10_000, 1_000_000):
        folder = OUT / "wine" / f"s-{lines}"
        folder.mkdir(parents=True, exist_ok=True)
        place(tree_file(lines, "S"), prog / "dirtree.S")
        wine.map("S", folder)
        peaks = [peak_rss_kb(["wine", "P:\\hopi386.exe", "/n", KEY], env=wine.env, cwd=folder)
                 for _ in range(3)]
        out.append(("hopi386.exe under Wine (the whole Wine process)", lines, int(median(peaks))))
    return out


# ---- DOSBox ----------------------------------------------------------------------------

def dosbox_conf(path: Path, drive: Path, searches: int) -> Path:
    lines = [f'mount c "{drive}"', "c:", "cd \\"]
    lines += [f"C:\\TOOLS\\HOP.EXE /n {KEY} >NUL"] * searches
    lines.append("exit")
    path.write_text("[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                    "[autoexec]\n" + "\n".join(lines) + "\n", encoding="latin-1")
    return path


def bench_dos() -> None:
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
    say("## hop.exe in DOSBox (cycles=max)")
    say()
    say("| launch | median (min–max) |")
    say("|---|---|")
    say(f"| DOSBox, empty batch | {figure(launch)} |")
    say(f"| DOSBox, {DOS_SEARCHES} x hop.exe /n {KEY} on 5,000 lines | {figure(batch)} |")
    say()
    say(f"One search on a 5,000-line TreeFile: {ms(each)} ms ({ms(low)}–{ms(high)}), "
        f"the batch less the empty launch, over {DOS_SEARCHES}")
    say()


# ---- peak memory ---------------------------------------------------------------------------

def bench_memory(wine: Wine | None) -> None:
    rows = []
    for lines in (10_000, 1_000_000):
        root = native_drive(lines)
        peaks = [peak_rss_kb([str(HOST_HOP), "/n", KEY], env=native_env(root)) for _ in range(3)]
        rows.append(("native hop", lines, int(median(peaks))))
    if wine is not None:
        rows += bench_wine_memory(wine)
    say("## Peak memory (maximum resident set size, median of 3)")
    say()
    say("| program | 10,000 lines | 1,000,000 lines |")
    say("|---|---|---|")
    by_program: dict[str, dict[int, int]] = {}
    for program, lines, kb in rows:
        by_program.setdefault(program, {})[lines] = kb
    for program, sizes in by_program.items():
        say(f"| {program} | {sizes[10_000]:,} KB | {sizes[1_000_000]:,} KB |")
    say()
    for program, sizes in by_program.items():
        grown = sizes[1_000_000] - sizes[10_000]
        # RSS moves by a few pages from run to run; 1% or 256 KB counts as the same.
        same = abs(grown) <= max(256, sizes[10_000] // 100)
        say(f"{program}: {grown:+,} KB from 10,000 to 1,000,000 lines "
            f"(target the same: {verdict(same)})")
    say()


def main() -> int:
    for needed in (HOST_HOP, SEARCH_PASS, HOPI386, HOP_DOS):
        if not needed.exists():
            fail(f"{needed} is missing: run make bench")
    for tool in ("hyperfine", "/usr/bin/time", "wine", "dosbox"):
        if not shutil.which(tool):
            fail(f"{tool} is missing")
    OUT.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    say(f"# hop benchmarks ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs)")
    say()
    if "native" in ONLY:
        bench_native()
    wine = None
    if ONLY & {"wine", "memory"}:
        wine = Wine()
    try:
        if "wine" in ONLY:
            bench_wine(wine)
        if "dos" in ONLY:
            bench_dos()
        if "memory" in ONLY:
            bench_memory(wine)
    finally:
        if wine is not None:
            wine.stop()
    say(f"Whole benchmark: {time.monotonic() - started:.0f} s")
    (OUT / "report.md").write_text("\n".join(report) + "\n")
    print(f"\nreport: {(OUT / 'report.md').relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
