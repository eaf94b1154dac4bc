#!/usr/bin/python3
"""Keys as people type them, timed: the search with -f and a piece of a
name, and with two words, over a 1,000,000-line TreeFile and a full UseFile,
against grep -c -F -i; a key that nothing holds (the whole miss and
its near-miss pass alone) against the same grep; the peak memory of the
same runs; build/hop -add
against zoxide add; and the time to the first drawn pick list (hop -i)
against the list that -l prints. Run by `make bench` after landing.py and by
`make bench-keys`; writes build/bench/keys.md and puts it into
build/bench/report.md.

The data: gentree's 1,000,000-line TreeFile (drive S's form for
hopi386.exe and the native hop, build/hop's own form from "/") in which
KEYED directories spread evenly through the file (the first at or after each
1/KEYED of the lines that lies at least two levels down) are renamed to hold
PIECE inside their name (`lib` becomes `libqzv17`; what lies below them
moves with them): PIECE stands inside those names and in no other, never
at a name's start. The keys: PIECE alone (a piece of KEYED names), and two
words, PIECE then LAST (the `src...` directories below a renamed one; their
count is reported). A full UseFile of 1,000 entries: 999 of the TreeFile's
directories, a tenth of them matches of the keys, and a probe directory
that only the UseFile holds (`-f -l` is checked to list it, so the file is
read). None of the matches is a real directory (the tree is only a
TreeFile): every run reads the whole TreeFile and the UseFile, ranks the
matches, and ends without changing anything (the runs' statuses are
reported, and the data files are checked to be unchanged afterwards).

Timing as bench.py's ranking section: a pass is a whole run less the same
program's run with an empty data directory (an empty TreeFile, no UseFile)
taken beside it in random order, the median of such differences with their
quartiles; grep is its whole run on the same file in the C locale
(hyperfine), for the two-word key grep for its last word; the rounds of grep
and the pairs in turn.

  keyspeed.py [--only search,miss,memory,add,pick]
"""
from __future__ import annotations

import argparse
import hashlib
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import fcntl
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data import (DATA, GENTREE, HOP_POSIX, HOPI386, HOST_HOP, LARGEST, OUT, REPO,  # noqa: E402
                  SEARCH_PASS_NT, DataDirs, posix_file, spaced, tree_file, use_file_text,
                  zoxide_store)
from proc import (MEMORY_RUNS, fail, grep_and_pairs, peak_rss_kb, prepared_rounds,  # noqa: E402
                  quiet, to_files)
from report import Report, into_report, memory_table  # noqa: E402
from stats import figure, median, ms, pass_of, pass_verdict, spread, verdict  # noqa: E402
from wine_drives import SearchDrives, Wine  # noqa: E402

PIECE = "qzv"       # stands inside KEYED names, in no other name, never at a start
LAST = "src"        # the two-word key's last word
KEYED = 200         # directories renamed to hold PIECE
SMALL = 10_000      # the small TreeFile of the memory figures' baseline
BASE_KEY = "zzqx"   # the baseline's one word (matches nothing)
USE_FULL = 1000
PROBE = "vvkeys"    # a recorded directory that only the UseFile holds
ROUNDS = 10         # rounds of grep's runs and the pairs in turn ...
PAIRS = 10          # ... each with this many pairs of every program and key
GREP_RUNS = 5       # ... and this many runs of each grep
TARGET = 1.5        # a search against grep
ADD_RUNS = 200      # hyperfine runs of each add, in ADD_ROUNDS rounds
ADD_ROUNDS = 5
PICK_RUNS = 20      # runs of -l and of -i under a pty, in turn
PICK_TARGET = 0.020  # the first drawn list at most this much after -l's
PICK_ROWS, PICK_COLUMNS = 50, 200  # the pty's window: no path shortened
# A match drawn: a renamed name (a letter, the piece, its number), never the
# key alone that a prompt may echo.
SHOWN = rb"[a-z]" + PIECE.encode() + rb"[0-9]"
KEYS_OUT = OUT / "keys"
TITLE = "Keys as people type them: a piece of a name and two words, timed"


# ---- the data -------------------------------------------------------------------------

def stamp() -> str:
    text = GENTREE.read_bytes() + f"{PIECE} {KEYED} 1".encode()
    return hashlib.sha256(text).hexdigest()[:16]


def keyed_file(source: Path, target: Path, separator: str, newline: bytes) -> Path:
    """source with KEYED directories renamed to hold PIECE (see the module's
    text), kept until the generator changes."""
    mark = target.with_name(target.name + ".stamp")
    if target.exists() and mark.exists() and mark.read_text() == stamp():
        return target
    started = time.monotonic()
    lines = source.read_bytes().split(newline)
    if lines and lines[-1] == b"":
        lines.pop()
    sep = separator.encode()
    step = len(lines) // KEYED
    renamed = 0
    index = 0
    while renamed < KEYED and index < len(lines):
        index = max(index, renamed * step)
        line = lines[index]
        if line.count(sep) < 2:  # at least two levels below the root
            index += 1
            continue
        new = line + PIECE.encode() + str(renamed).encode()
        old_prefix = line + sep
        lines[index] = new
        below = index + 1
        while below < len(lines) and lines[below].startswith(old_prefix):
            lines[below] = new + sep + lines[below][len(old_prefix):]
            below += 1
        renamed += 1
        index = below
    if renamed != KEYED:
        fail(f"only {renamed} directories of {source} could be renamed")
    target.write_bytes(newline.join(lines) + newline)
    mark.write_text(stamp())
    print(f"  made {target.relative_to(REPO)} in {time.monotonic() - started:.1f} s", flush=True)
    return target


def matches(lines: list[str], separator: str) -> tuple[list[str], list[str]]:
    """The lines whose last name holds PIECE, and those of the two-word key
    (last name beginning with LAST, below a name that holds PIECE)."""
    one, two = [], []
    for line in lines:
        parent, _, name = line.rpartition(separator)
        if PIECE in name.lower():
            one.append(line)
        elif name.lower().startswith(LAST) and PIECE in parent.lower():
            two.append(line)
    return one, two


def use_entries(lines: list[str], keyed: list[str], pair: list[str], probe: str) -> list[str]:
    """USE_FULL entries: every tenth a match of the keys, the others spread
    through the TreeFile, the probe last. At most every other match of the
    two words is recorded: the recorded ones name no real directory, and a
    search drops them (as it drops a recorded directory that is gone), so
    the rest must still be there to be ranked."""
    picks = (keyed[::max(1, len(keyed) // 50)][:50] + pair[::max(2, len(pair) // 25)][:25])
    spread_out = spaced(lines, USE_FULL - 1 - len(picks))
    return picks + [p for p in spread_out if p not in picks] + [probe]


class Data:
    """The data directories of every program: full (the keyed TreeFile, a
    full UseFile), empty (an empty TreeFile, no UseFile) and small (the
    10,000-line TreeFile and a UseFile of its own lines)."""

    def __init__(self, wine: Wine, report: Report):
        self.wine = wine
        self.report = report
        self.drives = SearchDrives(wine)
        now = int(time.time()) - 3600
        self.dirs = DataDirs(now)
        self.dos_file = keyed_file(tree_file(LARGEST, "S"), DATA / f"keyed-{LARGEST}.S",
                                   "\\", b"\r\n")
        self.posix_file = keyed_file(posix_file(LARGEST), DATA / f"keyed-{LARGEST}.posix", "/",
                                     b"\n")
        dos_small = tree_file(SMALL, "S")
        posix_small = posix_file(SMALL)
        base = KEYS_OUT / "posix"
        self.posix_root = (base / "root")
        self.posix_root.mkdir(parents=True, exist_ok=True)
        self.posix_root = self.posix_root.resolve()
        (self.posix_root / PROBE).mkdir(exist_ok=True)
        (self.drives.wine_folder / PROBE).mkdir(parents=True, exist_ok=True)
        (OUT / "native" / "s" / PROBE).mkdir(parents=True, exist_ok=True)
        self.probe = {"posix": str(self.posix_root / PROBE), "dos": "S:\\" + PROBE}
        dos_lines = self.dos_file.read_bytes().decode("latin-1").splitlines()
        posix_lines = self.posix_file.read_bytes().decode("latin-1").splitlines()
        self.dos_keyed, self.dos_pair = matches(dos_lines, "\\")
        self.posix_keyed, self.posix_pair = matches(posix_lines, "/")
        dos_use = use_entries(dos_lines, self.dos_keyed, self.dos_pair, self.probe["dos"])
        posix_use = use_entries(posix_lines, self.posix_keyed, self.posix_pair,
                                self.probe["posix"])
        both = set(self.posix_keyed) | set(self.posix_pair)
        self.recorded_matches = sum(1 for p in posix_use if p in both)
        small_dos = spaced(dos_small.read_bytes().decode("latin-1").splitlines(), USE_FULL)
        small_posix = spaced(posix_small.read_bytes().decode("latin-1").splitlines(),
                                   USE_FULL)
        for who, folder in (("wine", self.wine.prog), ("native", self.drives.native_root)):
            self.dirs.make(folder / "keys-full", ("dirtree.S", self.dos_file), dos_use, "\r\n")
            self.dirs.make(folder / "keys-empty", ("dirtree.E", None), [], "\r\n")
            self.dirs.make(folder / "keys-small", ("dirtree.S", dos_small), small_dos, "\r\n")
        self.posix_full = self.dirs.make(base / "full", ("dirtree", self.posix_file), posix_use,
                                      "\n")
        self.posix_empty = self.dirs.make(base / "empty", ("dirtree", None), [], "\n")
        self.posix_small = self.dirs.make(base / "small", ("dirtree", posix_small), small_posix,
                                       "\n")
        self.env = dict(self.drives.env)
        for name in ("HOPROOT", "HOPDATADIR"):
            self.env.pop(name, None)
        self.cwd = self.drives.wine_folder

    # The three programs' runs: (name, argv of a search in data, grep's file)
    def runs(self, data: str, words: list[str]) -> list[tuple[str, list[str]]]:
        posix = {"full": self.posix_full, "empty": self.posix_empty,
                 "small": self.posix_small}[data]
        return [
            ("build/hop", ["env", "-C", "/", f"HOPDATADIR={posix}", str(HOP_POSIX), "-f", "-n",
                           *words]),
            ("native hop", ["env", f"HOPDATADIR=C:\\keys-{data}", str(HOST_HOP), "/f", "/n",
                            *words]),
            ("hopi386.exe (Wine)", ["env", f"HOPDATADIR=P:\\keys-{data}", "wine",
                                    self.wine.program, "/f", "/n", *words]),
        ]

    def grep_file(self, program: str) -> Path:
        return self.posix_file if program == "build/hop" else self.dos_file


# ---- the search with a piece and with two words -----------------------------------------

def bench_search(data: Data) -> None:
    say = data.report.say
    keys = {"piece": [PIECE], "two words": [PIECE, LAST]}
    pairs, statuses = [], {}
    empty = {name: argv for name, argv in data.runs("empty", [PIECE])}
    for label, words in keys.items():
        for name, argv in data.runs("full", words):
            status, _, err = to_files(argv, "keys-check", env=data.env, cwd=data.cwd)
            statuses[(name, label)] = (status, err.strip().splitlines()[-1:] or [""])
            pairs.append((f"{name} {label}", argv, empty[name]))
    for name, argv in data.runs("full", [PROBE]):
        listing = argv[:-1] + (["-l"] if name == "build/hop" else ["/l"]) + [PROBE]
        status, out, err = to_files(listing, "keys-probe", env=data.env, cwd=data.cwd)
        probe = data.probe["posix" if name == "build/hop" else "dos"]
        if status != 0 or probe not in out:
            fail(f"{shlex.join(listing)} should list {probe}; got {status}: {err[-300:]!r}")
    grep_env = dict(os.environ, LC_ALL="C", LANG="C")
    greps = []
    for file_label, file in (("POSIX", data.posix_file), ("drive S", data.dos_file)):
        for word in (PIECE, LAST):
            greps.append((f"grep {word} {file_label}", ["grep", "-c", "-F", "-i", word,
                                                        str(file)]))
    # grep's output through a pipe: the keys match, and to /dev/null GNU grep
    # stops at the first match.
    grep_times, hops = grep_and_pairs("keys-grep", greps, GREP_RUNS, pairs, ROUNDS, PAIRS,
                                      env=data.env, cwd=data.cwd,
                                      seed=lambda round_: 300 + round_, output="pipe")
    changed = [str(folder.relative_to(REPO)) for folder in data.dirs.changed()]
    grep_counts = {}
    for name, argv in greps:
        done = subprocess.run(argv, env=grep_env, capture_output=True, text=True)
        grep_counts[name] = done.stdout.strip()

    say(f"The {LARGEST:,}-line TreeFile ({data.dos_file.stat().st_size / 1e6:.1f} MB; "
        f"build/hop's own form from `/`, {data.posix_file.stat().st_size / 1e6:.1f} MB) in "
        f"which {KEYED} directories spread through the file hold `{PIECE}` inside their names "
        f"(`lib` became `lib{PIECE}17`, what lies below moving with it), and a full UseFile of "
        f"{USE_FULL:,} entries ({data.recorded_matches} of them matches of the keys, a probe "
        f"that only the UseFile holds, which `-f -l {PROBE}` is checked to list, and the "
        f"others spread through the TreeFile). Keys: `{PIECE}`, a piece from inside "
        f"{len(data.posix_keyed)} names and at the start of none; `{PIECE} {LAST}`, two words "
        f"({len(data.posix_pair)} directories whose name begins with `{LAST}` below a name "
        f"holding `{PIECE}`). Each program runs with -f and -n from the root (`/`, drive S); "
        "no match is a real directory, so a run reads the whole TreeFile and the UseFile and "
        "ends without a change. A pass is a run less the same program's run with an empty "
        f"data directory beside it in random order: the median of {ROUNDS * PAIRS} such "
        f"differences (quartiles). grep is `grep -c -F -i` of the key on the same file in the "
        f"C locale, {ROUNDS * GREP_RUNS} runs, its output through a pipe (to /dev/null GNU "
        "grep stops at the first match), for the two-word key of its last word "
        f"`{LAST}` "
        "(grep's count of lines: "
        + ", ".join(f"{name.replace('grep ', '')} {count}" for name, count in grep_counts.items())
        + ").")
    say()
    say("| program | key | status | pass | grep -c -F -i | / grep | target at most "
        f"{TARGET}x |")
    say("|---|---|---|---|---|---|---|")
    verdicts = []
    rows = {}
    for label, words in keys.items():
        for name, _ in data.runs("full", words):
            status, message = statuses[(name, label)]
            file_label = "POSIX" if name == "build/hop" else "drive S"
            grep = spread(grep_times[f"grep {words[-1]} {file_label}"])
            cell = pass_of(hops[f"{name} {label}"])
            rows[(name, label)] = cell
            ratio = cell["median"] / grep["median"]
            if status in (0, 10):
                judged = pass_verdict(cell["median"], TARGET * grep["median"])
            elif status == 3:
                judged = "not judged: status 3, the build finds no match"
            else:
                judged = f"not judged: status {status} ({message[0][:60]})"
            verdicts.append(f"{name} `{' '.join(words)}` {ratio:.2f}x: {judged}")
            say(f"| {name} | `{' '.join(words)}` | {status} | {figure(cell)} | {figure(grep)} | "
                f"{ratio:.2f}x | {judged} |")
    say()
    say("Whole runs behind the passes (medians): " + "; ".join(
        f"{name} `{label}` {ms(cell['whole'])} ms, {ms(cell['start'])} ms empty"
        for (name, label), cell in rows.items()) + ".")
    say()
    say(f"A search with -f against grep (target at most {TARGET}x): " + "; ".join(verdicts)
        + ". Every key matches, so a build that takes it ends with status 0 (landed) or 10 "
        "(the match chosen is no real directory); status 3 says that it found no match (a "
        "build that matches only the beginnings of names), another status that it refuses "
        "the key (102: one word only), and its pass is then not the one asked for: not "
        "judged." + (f" The runs changed the data files in {', '.join(changed)}."
                                  if changed else " The data files were unchanged afterwards."))
    say()


# ---- a key that nothing holds: the near misses -----------------------------------------

MISS_KEYS = ["modulse", "documnets"]  # typos: one of a name the tree holds, one of none
MISS_ROUNDS = 5     # rounds of grep's runs and the pairs in turn ...
MISS_PAIRS = 6      # ... each with this many pairs of every program and key


def bench_miss(data: Data) -> None:
    say = data.report.say
    pairs, statuses = [], {}
    for key in MISS_KEYS:
        empty = {name: argv for name, argv in data.runs("empty", [key])}
        for name, argv in data.runs("full", [key]):
            status, _, err = to_files(argv, "keys-miss", env=data.env, cwd=data.cwd)
            said = [line for line in err.splitlines() if "Did you mean" in line]
            statuses[(name, key)] = (status, said[0].strip() if said else "(none named)")
            quiet_argv = argv[:-1] + (["-q"] if name == "build/hop" else ["/q"]) + [key]
            pairs.append((f"{name} {key} miss", argv, empty[name]))
            pairs.append((f"{name} {key} suggestions", argv, quiet_argv))
    greps = []
    for file_label, file in (("POSIX", data.posix_file), ("drive S", data.dos_file)):
        for key in MISS_KEYS:
            greps.append((f"grep {key} {file_label}", ["grep", "-c", "-F", "-i", key, str(file)]))
    grep_times, hops = grep_and_pairs("keys-miss-grep", greps, GREP_RUNS, pairs, MISS_ROUNDS,
                                      MISS_PAIRS, env=data.env, cwd=data.cwd,
                                      seed=lambda round_: 500 + round_, output="pipe")
    changed = [str(folder.relative_to(REPO)) for folder in data.dirs.changed()]
    say(f"A key that nothing holds, over the same {LARGEST:,}-line TreeFile and UseFile, with "
        "-f and -n (no rescan; the TreeFile has no side file, so no refresh comes before the "
        "near misses either): " + ", ".join(f"`{k}`" for k in MISS_KEYS) + " (a typo of a name the "
        "tree holds again and again, and one that comes close to nothing but is as long as "
        "most names, so that most names are weighed). The whole miss is a run less the "
        "empty data directory's run beside it (the search pass, then the near-miss pass); "
        "the suggestions are a run less the same run with q[uiet], which names no near "
        f"misses: the near-miss pass alone. Medians of {MISS_ROUNDS * MISS_PAIRS} "
        f"differences (quartiles); grep as above, `grep -c -F -i` of the key, "
        f"{MISS_ROUNDS * GREP_RUNS} runs.")
    say()
    say(f"| program | key | status | named | whole miss | suggestions | grep -c -F -i | "
        f"miss / grep | suggestions / grep |")
    say("|---|---|---|---|---|---|---|---|---|")
    verdicts = []
    for key in MISS_KEYS:
        for name, _ in data.runs("full", [key]):
            status, named = statuses[(name, key)]
            file_label = "POSIX" if name == "build/hop" else "drive S"
            grep = spread(grep_times[f"grep {key} {file_label}"])
            miss = pass_of(hops[f"{name} {key} miss"])
            alone = pass_of(hops[f"{name} {key} suggestions"])
            ratio, alone_ratio = miss["median"] / grep["median"], alone["median"] / grep["median"]
            verdicts.append(f"{name} `{key}` whole miss {ratio:.2f}x "
                            f"({pass_verdict(miss['median'], TARGET * grep['median'])}), "
                            f"suggestions {alone_ratio:.2f}x "
                            f"({pass_verdict(alone['median'], TARGET * grep['median'])})")
            say(f"| {name} | `{key}` | {status} | {named} | {figure(miss)} | {figure(alone)} | "
                f"{figure(grep)} | {ratio:.2f}x | {alone_ratio:.2f}x |")
    say()
    say(f"A miss against grep (target at most {TARGET}x): " + "; ".join(verdicts) + "."
        + (f" The runs changed the data files in {', '.join(changed)}."
           if changed else " The data files were unchanged afterwards."))
    say()


# ---- peak memory --------------------------------------------------------------------------

def bench_memory(data: Data) -> None:
    say = data.report.say
    rows: dict[str, dict[str, list[int]]] = {}
    small = {name: argv for name, argv in data.runs("small", [BASE_KEY])}
    for label, words in (("piece", [PIECE]), ("two words", [PIECE, LAST])):
        for name, argv in data.runs("full", words):
            row = rows.setdefault(f"{name}, `{' '.join(words)}`", {})
            row[f"`{BASE_KEY}`, {SMALL:,} lines"] = peak_rss_kb(small[name], env=data.env,
                                                                       cwd=data.cwd)
            row[f"{LARGEST:,} lines"] = peak_rss_kb(argv, env=data.env, cwd=data.cwd)
    say(f"Peak memory (maximum resident set size) of the same searches over the "
        f"{LARGEST:,}-line TreeFile and the full UseFile, against the same program's search "
        f"for the one word `{BASE_KEY}` over a {SMALL:,}-line TreeFile and a full UseFile of "
        f"its own lines, {MEMORY_RUNS} runs each (hopi386.exe: the whole Wine process).")
    say()
    memory_table(data.report, rows)


# ---- add against zoxide add ---------------------------------------------------------------

def bench_add(data: Data) -> None:
    say = data.report.say
    if not shutil.which("zoxide"):
        fail("zoxide is missing (scripts/ensure-deps.sh bench)")
    now = int(time.time()) - 3600
    base = KEYS_OUT / "add"
    base.mkdir(parents=True, exist_ok=True)
    add_dir = data.posix_root / "addhere"
    add_dir.mkdir(exist_ok=True)
    store = base / "hop"
    store.mkdir(exist_ok=True)
    (store / "dirtree").write_bytes(b"")
    lines = data.posix_file.read_bytes().decode("latin-1").splitlines()
    kept = spaced(lines, USE_FULL)
    saved = base / "use-full.hop"
    saved.write_bytes(use_file_text(kept, now, "\n"))
    zoxide_dir = base / "zoxide"
    zoxide_dir.mkdir(exist_ok=True)
    zoxide_saved = zoxide_store(base / "zoxide-full", kept, now, data.env)
    env = dict(data.env, HOPDATADIR=str(store), _ZO_DATA_DIR=str(zoxide_dir))
    commands = [
        ("build/hop -add", ["cp", str(saved), str(store / "use.hop")],
         [str(HOP_POSIX), "-q", "-add", str(add_dir)]),
        ("zoxide add", ["cp", str(zoxide_saved), str(zoxide_dir / zoxide_saved.name)],
         ["zoxide", "add", str(add_dir)]),
    ]
    for _, prepare, command in commands:
        for argv in (prepare, command):
            if quiet(argv, env=env, cwd=add_dir) != 0:
                fail(f"{shlex.join(argv)} failed")
    if str(add_dir) not in (store / "use.hop").read_text():
        fail(f"build/hop -add {add_dir} did not record it")
    times, process = prepared_rounds("keys-add", commands, ADD_ROUNDS, ADD_RUNS // ADD_ROUNDS,
                                     env=env, cwd=add_dir)
    hop = {**spread(times["build/hop -add"]), "process": median(process["build/hop -add"])}
    zox = {**spread(times["zoxide add"]), "process": median(process["zoxide add"])}
    say(f"`build/hop -add DIR` against `zoxide add DIR`, each on a store of {USE_FULL:,} "
        f"entries put back before every run, {ADD_RUNS} runs each by hyperfine in "
        f"{ADD_ROUNDS} rounds that take the two in turn: wall {figure(hop)} against "
        f"{figure(zox)}, {hop['median'] / zox['median']:.2f}x (target no slower: "
        f"{verdict(hop['median'] <= zox['median'])}); process time (user and system) "
        f"{ms(hop['process'])} ms against {ms(zox['process'])} ms, "
        f"{hop['process'] / zox['process']:.2f}x "
        f"({verdict(hop['process'] <= zox['process'])}).")
    say()


# ---- the pick list's first drawing --------------------------------------------------------

def under_pty(argv: list[str], env: dict, until: bytes | None, timeout: float = 30.0,
              answer: bytes = b"\x1b", cwd: str = "/") -> tuple[float, float, int, bytes]:
    """Runs argv on a new pty (its controlling terminal) of PICK_ROWS x
    PICK_COLUMNS: the seconds from the start to the first output in which
    the pattern until shows (None: to the end), to the end, the status and
    the output. When until shows, answer is typed (Esc: leave the list)."""
    started = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        try:  # the window's size before the program starts
            fcntl.ioctl(0, termios.TIOCSWINSZ,
                        struct.pack("HHHH", PICK_ROWS, PICK_COLUMNS, 0, 0))
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    out = b""
    shown_at = None
    deadline = started + timeout
    status = None
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        ready, _, _ = select.select([master], [], [], min(left, 0.5))
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the child closed the terminal
                chunk = b""
            if not chunk:
                break
            out += chunk
            if until is not None and shown_at is None and re.search(until, out):
                shown_at = time.perf_counter() - started
                os.write(master, answer)
    _, code = os.waitpid(pid, 0)
    ended = time.perf_counter() - started
    os.close(master)
    status = os.waitstatus_to_exitcode(code)
    return (shown_at if until is not None else ended), ended, status, out


def bench_pick(data: Data) -> None:
    say = data.report.say
    say("### The pick list's first drawing")
    say()
    env = dict(data.env, HOPDATADIR=str(data.posix_full), TERM="xterm", LANG="C.UTF-8")
    env.pop("HOP_RESULT_FD", None)
    base = [str(HOP_POSIX), "-f", "-n"]
    first, _, status, out = under_pty(base + ["-i", PIECE], env, SHOWN, timeout=20)
    text = out.decode("utf-8", "replace")
    if status == 101 or "Unknown option" in text:
        say(f"Skipped: build/hop does not know -i yet (`hop -f -n -i {PIECE}` ended with status "
            f"{status}: {text.strip().splitlines()[-1][:80] if text.strip() else ''}). When it "
            f"does, this times the start to the first drawn list for `{PIECE}` ({len(data.posix_keyed)} "
            f"matches) over the {LARGEST:,}-line TreeFile against `-l` for the same key "
            f"(target within {PICK_TARGET * 1000:.0f} ms).")
        say()
        return
    if first is None:
        say(f"Not measured: `hop -f -n -i {PIECE}` on a pty showed no match within 20 s "
            f"(status {status}; its output ended with {text[-200:]!r}).")
        say()
        return
    listed, shown = [], []
    statuses = set()
    for _ in range(PICK_RUNS):
        _, ended, code, out = under_pty(base + ["-l", PIECE], env, None)
        listed.append(ended)
        statuses.add(("l", code))
        at, _, code, out = under_pty(base + ["-i", PIECE], env, SHOWN)
        statuses.add(("i", code))
        if at is not None:
            shown.append(at)
    if not shown:
        say("Not measured: no run of -i drew a match.")
        say()
        return
    lcell, icell = spread(listed), spread(shown)
    late = icell["median"] - lcell["median"]
    say(f"`build/hop -f -n -i {PIECE}` ({len(data.posix_keyed)} matches over the "
        f"{LARGEST:,}-line TreeFile and the full UseFile) on a pty of {PICK_ROWS} rows and "
        f"{PICK_COLUMNS} columns, from its start to the first output that shows a match "
        f"(a name such as `lib{PIECE}17`; then "
        f"Esc), against `-l {PIECE}` from its start to its end, {PICK_RUNS} runs each in "
        f"turn: {figure(icell)} against {figure(lcell)}: the list {ms(late)} ms after -l's end "
        f"(target at most "
        f"{PICK_TARGET * 1000:.0f} ms: {verdict(late <= PICK_TARGET)}); statuses "
        + ", ".join(f"-{w} {c}" for w, c in sorted(statuses)) + ".")
    say()


SECTIONS = {"search": bench_search, "miss": bench_miss, "memory": bench_memory,
            "add": bench_add, "pick": bench_pick}


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--only", default=",".join(SECTIONS))
    args = parser.parse_args(argv[1:])
    only = [s for s in args.only.split(",") if s]
    for name in only:
        if name not in SECTIONS:
            fail(f"unknown section {name} (one of {', '.join(SECTIONS)})")
    for needed in (HOST_HOP, HOPI386, HOP_POSIX, SEARCH_PASS_NT):
        if not needed.exists():
            fail(f"{needed} is missing: run make bench-keys")
    for tool in ("hyperfine", "/usr/bin/time", "wine", "grep"):
        if not shutil.which(tool):
            fail(f"{tool} is missing")
    started = time.monotonic()
    KEYS_OUT.mkdir(parents=True, exist_ok=True)
    report = Report()
    say = report.say
    wine = Wine()
    try:
        data = Data(wine, report)
        say(f"## {TITLE}")
        say()
        for name in only:
            part = time.monotonic()
            SECTIONS[name](data)
            say(f"({name}: {time.monotonic() - part:.0f} s)")
            say()
    finally:
        wine.stop()
    say(f"Keys section: {time.monotonic() - started:.0f} s in all.")
    say()
    text = report.text()
    (OUT / "keys.md").write_text(text)
    into_report(OUT / "report.md", text)
    print(f"\nreport: {(OUT / 'keys.md').relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
