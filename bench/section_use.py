"""The section "Ranking by use": the search with -f over the 1,000,000-line
TreeFile and a full UseFile on hopi386.exe, build/hop and the native hop
against grep; build/hop -add against zoxide add; the peak memory of both at
UseFiles of 100 and 1,000 entries. measure() writes the section and returns
its figures, draw() the panel from them."""
from __future__ import annotations

import shlex
import shutil
import time
from pathlib import Path

from data import (HOP_POSIX, HOST_HOP, KEY, LARGEST, OUT, DataDirs, spaced, use_file_text,
                  zoxide_store)
from data import posix_file as posix_tree_file
from picture import COLOURS
from proc import (MEMORY_RUNS, fail, grep_and_pairs, paired, peak_rss_kb, prepared_rounds,
                  quiet, to_files)
from report import Report, memory_table
from section_pass import PASS_RUNS
from stats import figure, median, ms, pass_of, pass_verdict, spread, verdict
from wine_drives import SearchDrives, Wine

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


def measure(wine: Wine, report: Report) -> dict:
    """The search with f over the 1,000,000-line TreeFile and a full
    UseFile on the three programs against grep, `hop -add` against `zoxide
    add`, and the peak memory of both at two UseFile sizes. Returns the
    passes, grep's runs, the adds' medians and the peak memories."""
    say = report.say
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
    posix_file = posix_tree_file(LARGEST)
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

    # What each data directory holds is kept, to be checked after the runs.
    dirs = DataDirs(now)
    # Each program's data: the full one (the large TreeFile, a full
    # UseFile) and the empty one (an empty TreeFile of drive E, no UseFile).
    dirs.make(wine.prog / "use-full", ("dirtree.S", dos_file),
                with_probe(dos_lines, "wine"), "\r\n")
    dirs.make(wine.prog / "use-empty", ("dirtree.E", None), [], "\r\n")
    dirs.make(drives.native_root / "use-full", ("dirtree.S", dos_file),
                with_probe(dos_lines, "native"), "\r\n")
    dirs.make(drives.native_root / "use-empty", ("dirtree.E", None), [], "\r\n")
    posix_full = dirs.make(base / "posix" / "use-full", ("dirtree", posix_file),
                             with_probe(posix_lines, "posix"), "\n")
    posix_empty = dirs.make(base / "posix" / "use-empty", ("dirtree", None), [], "\n")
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
    greps = [("grep TreeFile", ["grep", "-c", "-F", "-i", KEY, str(dos_file)]),
             ("grep POSIX TreeFile", ["grep", "-c", "-F", "-i", KEY, str(posix_file)])]
    grep_times, hops = grep_and_pairs("use-grep", greps, PASS_RUNS, programs, USE_ROUNDS,
                                      USE_PAIRS // USE_ROUNDS, env=posix_env,
                                      cwd=drives.wine_folder, seed=lambda round_: 100 + round_)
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
    changed = dirs.changed()
    if changed:  # a run rescanned, recorded or dropped anything
        fail(f"the runs changed the data files in {changed[0]}")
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
    result = {"passes": passes, "grep": grep_dos, "grep posix": grep_posix}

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
    times, process = prepared_rounds("use-add", commands, ADD_ROUNDS, ADD_RUNS // ADD_ROUNDS,
                                     env=add_env, cwd=add_dir)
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
    result["add"] = {name: cell["median"] for name, cell in adds.items()}

    # ---- peak memory at two UseFile sizes
    rows: dict[str, dict[str, list[int]]] = {}
    wine_add = wine.prog / "use-add"
    wine_add_dir = drives.wine_folder / "addhere"
    wine_add_dir.mkdir(exist_ok=True)
    for size in (USE_SMALL, USE_FULL):
        label = f"{size:,} entries"
        dirs.make(base / "posix" / "use-search", ("dirtree", posix_file),
                    spaced(posix_lines, size), "\n")
        dirs.make(wine.prog / "use-search", ("dirtree.S", dos_file),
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
            dirs.make(wine_add, ("dirtree.S", None), wine_lines, "\r\n")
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
    memory_table(report, rows)
    result["memory"] = {program: {size: int(median(kbs)) for size, kbs in sizes.items()}
                        for program, sizes in rows.items()}
    return result


def draw(ax, result: dict) -> None:
    rows = result["passes"]
    labels = [label.replace(" (Wine)", "").replace(", ", "\n") for label in rows]
    values = [cell["median"] * 1000 for cell in rows.values()]
    errors = [(max(0.0, cell["median"] - cell["min"]) * 1000,
               max(0.0, cell["max"] - cell["median"]) * 1000) for cell in rows.values()]
    tints = [COLOURS["native"] if label.startswith(("native", "build/hop"))
             else COLOURS["wine"] for label in labels]
    ax.bar(range(len(values)), values, color=tints, yerr=list(zip(*errors)), capsize=3)
    for who, style in (("grep", "-"), ("grep posix", "--")):
        grep = result[who]["median"] * 1000
        ax.axhline(grep, color=COLOURS["grep"], linestyle=style,
                   label=f"grep -c -F -i ({'build/hop' if 'posix' in who else 'S:'} file)")
        ax.axhline(grep * USE_PASS_TARGET, color=COLOURS["grep"], linestyle=style,
                   linewidth=0.6)
    ax.set_xticks(range(len(values)), labels, fontsize=7)
    ax.set_ylabel("pass ms at 1,000,000 lines (median, quartiles)")
    ax.set_title("Search with -f and a full UseFile (thin lines: 1.5x grep)")
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(fontsize=8, loc="upper right")
