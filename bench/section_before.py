"""The section "ASCII keys' pass against the build of BEFORE": the pass of
these builds against the same builds of commit BENCH_BEFORE (made by
mk/bench.mk under BENCH_BEFORE_DIR), side by side on the 1,000,000-line
TreeFile, in whole runs and inside one process. measure() writes the section
and returns its rows, draw() the panel from them."""
from __future__ import annotations

from data import (BEFORE, BEFORE_DIR, BEFORE_HOST_HOP, BEFORE_SEARCH_PASS, KEY, LARGEST,
                  PATH_KEY, REPO, SEARCH_PASS)
from picture import COLOURS
from proc import fail, paired, to_files
from report import Report
from stats import combined, figure, pass_of, verdict
from wine_drives import INSIDE_LAUNCHES, SearchDrives, Wine, inside_wine

BEFORE_ROUNDS = 8  # in-process: rounds of 10 passes, the two drivers in turn
BEFORE_RUNS = 150  # pairs of a run and its empty run of each program


def measure(wine: Wine, report: Report) -> dict:
    """The rows by (program, key): each build's pass."""
    say = report.say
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
    return rows


def draw(ax, rows: dict) -> None:
    groups = [(f"{label}\n{key}", who, key)
              for who, label in (("wine", "hopi386.exe"), ("native", "native"))
              for key in (KEY, PATH_KEY)]
    groups.append((f"native inside\none process\n{KEY}", "inside", KEY))
    groups += [(f"hopi386.exe in\none process\n{key}", "wine inside", key)
               for key in (KEY, PATH_KEY) if ("wine inside", key) in rows]
    width = 0.38
    for offset, when, tint in ((-width / 2, "now", COLOURS["native"]),
                               (width / 2, "before", COLOURS["grep"])):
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
