#!/usr/bin/python3
"""Landing quality: how often each tool lands where the user means, on a
generated developer's machine over generated months of use, with keys as
whole names and as people type them. Run by `make bench` (after bench.py,
adding its section to build/bench/report.md) and alone by `make
bench-landing` (build/bench/landing.md).

The machine (machine.py): about 3,000 real directories under
build/bench/landing: 40 repositories in five shapes whose parts repeat the
same names, their dependency trees, home folders, downloads, notes and a few
system folders, and some 80 more made during the month, after hop's one scan.
The months (months.py): a working set that drifts across repositories (about
1,030 changes) and one repository at a time, moving among its parts (about
1,200 changes). The keys: the target's last name in lower case ("whole
names"), or a key as people type it (keys.py: the whole name, its first few
letters, a piece from inside it, or two words). Everything is drawn from
seeded generators: the same months and keys on every run.

Each change: the user stands somewhere (where the last change took them, or
the home folder when a new terminal is opened), wants a target T and types
the key. Every tool replays each month with each kind of key on its own copy
of the machine (the same names, so the file system lists them alike), with
its own data, and records every visit as its shell hook would; each process
runs on the simulated clock (libfaketime), so that the tools that weigh a
score by the time of the last visit see a month and not a few minutes. The
replays run side by side, each in a process of its own. The tools:

  hop -f           build/hop run for real with -f, `hop -f W1 .. Wn` (the
                   key's words as separate words) again and again from where
                   the previous try landed, as a user cycles, until it lands
                   on T or 60 tries pass; after each landing the hook's `hop
                   -add` of the directory landed on (a no-op for hop's own
                   landing). A run that lands nowhere (status 3: nothing
                   holds the key; or any other refusal) ends the cycling: T
                   is not reached, and the user goes there by hand (the
                   hook's `hop -add T`). hop scans the tree once at the start
                   (`hop -r`) and by itself when it decides to; since the
                   kernel stamps files with the real time, the TreeFile's
                   modification time is set to the simulated time whenever a
                   run writes it, so that its age is a simulated age.
                   Before the first try, `hop -f -l KEY` from the same place
                   gives T's place in the list (for the pick list's figures).
  hop -f before    the same with the build of commit LANDING_BEFORE (made by
                   mk/bench.mk under build/bench/before-COMMIT).
  hop -t           build/hop with -t, cycling the same way.
  zoxide           `zoxide query -l W1 .. Wn` from where the user stands: the
                   tries are T's position in that list, as `z` takes the
                   first entry (Debian's zoxide does not leave out the
                   current directory: `z KEY` from the first entry stays
                   there, so that entry costs a try); a target it does not
                   list, or lists below 60, is not reached. Then the hook's
                   `zoxide add T`.
  autojump         `autojump --complete "W1 .. Wn"`: the entries that tab
                   completion offers (`KEY__N__` picks the N-th; at most 9
                   distinct, the current directory left out by autojump
                   itself); T's position in it, or not reached. autojump's
                   completion takes one needle (given two, it completes the
                   first alone) and its jump joins its words with a blank, so
                   a key of several words is passed as one word holding them.
                   Then `autojump -a T`.

Figures: the share of changes whose first try lands right, the mean number
of tries over the changes reached, the share not reached in 60 tries, and
the first try's share on first visits and on revisits; the targets beside
them (landing_report.py).

  landing.py [--changes N] [--tools hop-f,hop-f-before,hop-t,zoxide,autojump]
             [--months drifting,one-repo] [--keys whole,typed] [--jobs N]
"""
from __future__ import annotations

import argparse
import concurrent.futures
import datetime as dt
import json
import os
import re
import shutil
import subprocess
import sys
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import keys  # noqa: E402
import landing_report  # noqa: E402
from report import into_report  # noqa: E402
from machine import Machine, build_machine, make_tree  # noqa: E402
from months import MONTHS, START, Change  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
OUT = REPO / "build" / "bench" / "landing"
HOP = REPO / "build" / "hop"
# The build before this one's matching (mk/bench.mk exports and builds it).
BEFORE = os.environ.get("LANDING_BEFORE", "656a404")
BEFORE_DIR = Path(os.environ.get("LANDING_BEFORE_DIR",
                                 str(REPO / "build" / "bench" / f"before-{BEFORE}")))
if not BEFORE_DIR.is_absolute():
    BEFORE_DIR = REPO / BEFORE_DIR
HOP_BEFORE = BEFORE_DIR / "build" / "hop"
FAKETIME_LIBS = (Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
                 Path("/usr/lib/faketime/libfaketime.so.1"))
MAX_TRIES = 60
TRY_SECONDS = 4  # simulated time between two tries of one change

TOOLS = ("hop-f", "hop-f-before", "hop-t", "zoxide", "autojump")
KEY_KINDS = ("whole", "typed")

# ---- running the tools on the simulated clock --------------------------------------------


def faketime_lib() -> Path:
    for lib in FAKETIME_LIBS:
        if lib.exists():
            return lib
    print("landing.py: libfaketime is missing (scripts/ensure-deps.sh bench)", file=sys.stderr)
    sys.exit(1)


def clock_env(base: dict, when: int) -> dict:
    stamp = dt.datetime.fromtimestamp(when, dt.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
    return dict(base, LD_PRELOAD=str(faketime_lib()), FAKETIME=f"@{stamp}", TZ="UTC",
                DONT_FAKE_MONOTONIC="1")


def words_of(change: Change, kind: str) -> list[str]:
    """The key of change as the words the user types."""
    return (change.typed if kind == "typed" else change.key).split(" ")


class Replay:
    """One tool's month on its own copy of the machine."""

    name = ""

    def __init__(self, machine: Machine, work: Path, kind: str):
        self.work = work
        self.kind = kind
        if work.exists():
            shutil.rmtree(work)
        work.mkdir(parents=True)
        self.root = (work / "root").resolve()
        make_tree(machine, self.root)
        self.root = self.root.resolve()
        self.calls = 0
        self.errors: list[str] = []
        self.statuses: Counter = Counter()  # the status of each change's first try
        self.listed: list[int | None] = []  # T's place in the pick list (hop -f only)

    def path(self, relative: str) -> str:
        return str(self.root / relative)

    def run(self, argv, env, cwd, **kw) -> subprocess.CompletedProcess:
        self.calls += 1
        return subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120, **kw)

    def change(self, change: Change) -> int | None:
        """The tries to T (None: not reached in MAX_TRIES); the user ends in
        T either way, and the hook has recorded it."""
        raise NotImplementedError

    def month(self, changes: list[Change]) -> list[int | None]:
        out = []
        for index, change in enumerate(changes):
            for d in change.make:
                (self.root / d).mkdir(exist_ok=True)
            out.append(self.change(change))
            if index % 50 == 0:  # for a look from outside at a long run
                (self.work / "progress").write_text(f"{index + 1} of {len(changes)}\n")
        return out


class HopReplay(Replay):
    def __init__(self, machine: Machine, work: Path, kind: str, program: Path, mode: str,
                 name: str, with_list: bool):
        super().__init__(machine, work, kind)
        self.program = program
        self.mode = mode
        self.name = name
        self.with_list = with_list
        self.data = work / "data"
        self.data.mkdir()
        self.tree_file = self.data / "dirtree"
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(work),
                    "LANG": "C.UTF-8", "HOPROOT": str(self.root), "HOPDATADIR": str(self.data)}
        status = self.run_hop(["-r"], str(self.root), int(START.timestamp()))
        if not self.tree_file.exists():
            fail(f"{name}: hop -r wrote no TreeFile (status {status.returncode}): "
                 f"{status.stderr.decode()[-300:]}")

    def run_hop(self, args: list[str], cwd: str, when: int,
                **kw) -> subprocess.CompletedProcess:
        """build/hop -q args from cwd at the simulated time when; a TreeFile
        that the run wrote gets when as its modification time."""
        before = self.tree_file.stat().st_mtime_ns if self.tree_file.exists() else None
        result = self.run([str(self.program), "-q", *args], clock_env(self.env, when), cwd,
                          **kw)
        if self.tree_file.exists() and self.tree_file.stat().st_mtime_ns != before:
            os.utime(self.tree_file, (when, when))
        return result

    def hop(self, args: list[str], cwd: str, when: int) -> tuple[int, str]:
        """Runs build/hop with args from cwd as the shell function does: the
        status and the directory it chose ('' for none)."""
        read, write = os.pipe()
        try:
            self.env["HOP_RESULT_FD"] = str(write)
            result = self.run_hop(args, cwd, when, pass_fds=(write,))
        finally:
            del self.env["HOP_RESULT_FD"]
            os.close(write)
        with os.fdopen(read, "rb") as f:
            landed = f.read().decode("utf-8", "surrogateescape").rstrip("\n")
        if result.returncode not in (0, 3, 102) and len(self.errors) < 20:
            self.errors.append(f"hop {' '.join(args)} from {cwd}: status {result.returncode}: "
                               f"{result.stderr.decode('utf-8', 'replace').strip()[-200:]}")
        return result.returncode, landed

    def listing(self, words: list[str], cwd: str, when: int) -> list[str]:
        """`hop -f -l KEY` from cwd: the matches in landing order."""
        result = self.run_hop([self.mode, "-l", *words], cwd, when)
        if result.returncode != 0:
            return []
        return result.stdout.decode("utf-8", "surrogateescape").splitlines()

    def add(self, path: str, when: int) -> None:
        """The shell's hook after a change of directory to path."""
        self.hop(["-add", path], path, when)

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        here = self.path(change.stand)
        when = change.when
        words = words_of(change, self.kind)
        if self.with_list:
            shown = self.listing(words, here, when)
            self.listed.append(shown.index(target) + 1 if target in shown else None)
        for attempt in range(1, MAX_TRIES + 1):
            status, landed = self.hop([self.mode, *words], here, when)
            if attempt == 1:
                self.statuses[status] += 1
            if status == 3 or not landed:
                break  # nothing holds the key, or no landing: the user goes by hand
            if landed != here:
                self.add(landed, when)  # the hook, after the shell's cd
                here = landed
            if landed == target:
                return attempt
            when += TRY_SECONDS
        self.add(target, when)  # by hand: cd and the hook
        return None


class ZoxideReplay(Replay):
    name = "zoxide"

    def __init__(self, machine: Machine, work: Path, kind: str):
        super().__init__(machine, work, kind)
        self.data = work / "zoxide"
        self.data.mkdir()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(work),
                    "LANG": "C.UTF-8", "_ZO_DATA_DIR": str(self.data)}

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        env = clock_env(self.env, change.when)
        done = self.run(["zoxide", "query", "-l", *words_of(change, self.kind)], env,
                        self.path(change.stand))
        self.statuses[done.returncode] += 1
        listed = done.stdout.decode().splitlines()
        tries = listed.index(target) + 1 if target in listed else None
        if tries is not None and tries > MAX_TRIES:
            tries = None
        self.run(["zoxide", "add", target], env, target)  # the hook, after the cd
        return tries


class AutojumpReplay(Replay):
    name = "autojump"

    def __init__(self, machine: Machine, work: Path, kind: str):
        super().__init__(machine, work, kind)
        home = work / "home"
        (home / ".local" / "share").mkdir(parents=True)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
                    "XDG_DATA_HOME": str(home / ".local" / "share"), "LANG": "C.UTF-8",
                    "AUTOJUMP_SOURCED": "1"}  # what sourcing autojump's shell file sets

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        env = clock_env(self.env, change.when)
        needle = " ".join(words_of(change, self.kind))
        done = self.run(["autojump", "--complete", needle], env, self.path(change.stand))
        self.statuses[done.returncode] += 1
        listed: list[str] = []
        for line in done.stdout.decode().splitlines():
            # NEEDLE__N__PATH, the same entries again for each kind of match
            found = re.match(r".*?__\d+__(.*)$", line)
            if found and found.group(1) and found.group(1) not in listed:
                listed.append(found.group(1))
        tries = listed.index(target) + 1 if target in listed else None
        self.run(["autojump", "-a", target], env, target)  # the hook
        return tries


def fail(message: str) -> None:
    print(f"landing.py: {message}", file=sys.stderr)
    sys.exit(1)


# ---- the months and their replays --------------------------------------------------------

def month_of(name: str, count: int | None) -> tuple[Machine, list[Change]]:
    """A fresh machine and the month name on it, with every change's typed
    key; count cuts the month short (for a quick look)."""
    machine = build_machine()
    changes = MONTHS[name](machine)
    if count is not None:
        changes = changes[:count]
    roots = [p.root for p in machine.projects] + [p.root for p in machine.late_projects.values()]
    keys.add_typed_keys(changes, roots)
    return machine, changes


def replay_job(month: str, kind: str, tool: str, count: int | None) -> dict:
    """One tool's replay of one month with one kind of key, in a process of
    its own: its tries and what else the report shows."""
    started = time.monotonic()
    machine, changes = month_of(month, count)
    work = OUT / month / kind / tool
    if tool == "hop-f":
        replay = HopReplay(machine, work, kind, OUT / "hop", "-f", "hop -f", True)
    elif tool == "hop-f-before":
        replay = HopReplay(machine, work, kind, OUT / "hop-before", "-f",
                           f"hop -f before ({BEFORE})", True)
    elif tool == "hop-t":
        replay = HopReplay(machine, work, kind, OUT / "hop", "-t", "hop -t", False)
    elif tool == "zoxide":
        replay = ZoxideReplay(machine, work, kind)
    else:
        replay = AutojumpReplay(machine, work, kind)
    tries = replay.month(changes)
    shutil.rmtree(work / "root", ignore_errors=True)
    return {"month": month, "kind": kind, "tool": tool, "name": replay.name, "tries": tries,
            "listed": replay.listed, "calls": replay.calls, "errors": replay.errors,
            "statuses": dict(replay.statuses), "seconds": time.monotonic() - started}


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--changes", type=int, default=None)
    parser.add_argument("--tools", default=",".join(TOOLS))
    parser.add_argument("--months", default=",".join(MONTHS))
    parser.add_argument("--keys", default=",".join(KEY_KINDS))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args(argv[1:])
    tools = [t for t in args.tools.split(",") if t]
    months = [m for m in args.months.split(",") if m]
    kinds = [k for k in args.keys.split(",") if k]
    for given, known in ((tools, TOOLS), (months, tuple(MONTHS)), (kinds, KEY_KINDS)):
        for item in given:
            if item not in known:
                fail(f"unknown {item} (one of {', '.join(known)})")
    for tool in ("zoxide", "autojump"):
        if tool in tools and not shutil.which(tool):
            fail(f"{tool} is missing (scripts/ensure-deps.sh bench)")
    if any(t.startswith("hop") for t in tools) and not HOP.exists():
        fail("build/hop is missing (make build/hop)")
    if "hop-f-before" in tools and not HOP_BEFORE.exists():
        fail(f"{HOP_BEFORE.relative_to(REPO)} is missing (make bench-landing builds it)")
    faketime_lib()
    started = time.monotonic()
    OUT.mkdir(parents=True, exist_ok=True)
    # One build for the whole run, whatever happens to build/hop meanwhile.
    if any(t in tools for t in ("hop-f", "hop-t")):
        shutil.copy2(HOP, OUT / "hop")
    if "hop-f-before" in tools:
        shutil.copy2(HOP_BEFORE, OUT / "hop-before")
    made = {}
    for month in months:
        machine, changes = month_of(month, args.changes)
        made[month] = (machine, changes)
        (OUT / f"month-{month}.json").write_text(
            json.dumps([c.__dict__ for c in changes], indent=0))

    jobs = [(m, k, t) for m in months for k in kinds for t in tools]
    # The slowest first (hop cycles longest with whole names and -t).
    jobs.sort(key=lambda j: (j[2] != "hop-t", j[1] != "whole", not j[2].startswith("hop")))
    results: dict[tuple[str, str, str], dict] = {}
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(replay_job, *job, args.changes): job for job in jobs}
        for future in concurrent.futures.as_completed(futures):
            job = futures[future]
            try:
                results[job] = future.result()
            except BaseException as error:  # reported after the others finish
                fail(f"{'/'.join(job)}: {error!r}")
            print(f"  {'/'.join(job)}: {results[job]['seconds']:.0f} s", flush=True)
    (OUT / "tries.json").write_text(json.dumps({"/".join(j): r for j, r in results.items()}))
    elapsed = time.monotonic() - started

    lines = landing_report.report(made, months, kinds, tools, results, elapsed,
                                  versions(), BEFORE)
    text = "\n".join(lines) + "\n"
    print(text)
    (OUT.parent / "landing.md").write_text(text)
    into_report(OUT.parent / "report.md", text)
    return 0


def versions() -> str:
    """The versions of zoxide and autojump, as they print them."""
    out = []
    for argv in (["zoxide", "--version"], ["autojump", "--version"]):
        if shutil.which(argv[0]):
            done = subprocess.run(argv, capture_output=True, text=True)
            out.append((done.stdout + done.stderr).strip())
    return ", ".join(out) or "neither zoxide nor autojump ran"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
