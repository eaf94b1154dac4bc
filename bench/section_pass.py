"""The section "Search pass against the TreeFile's size": hopi386.exe under
Wine and the native hop, each a whole run less its run on an empty TreeFile
beside it, against grep -c -F -i on the same file, at 10,000 to 1,000,000
lines; hopi386.exe's pass inside one Windows process; the native pass split
up inside one process. measure() writes the section and returns its rows,
draw() the panel from them."""
from __future__ import annotations

from pathlib import Path

from data import KEY, LARGEST, PASS_SIZES, PATH_KEY, SEARCH_PASS, tree_file
from picture import COLOURS
from proc import fail, grep_and_pairs, to_files
from report import Report
from stats import figure, ms, pass_of, pass_verdict, spread
from wine_drives import INSIDE_LAUNCHES, SearchDrives, Wine, inside_wine

PASS_ROUNDS = 10     # grep: rounds of ...
LARGEST_ROUNDS = 30  # (at the largest size) ...
PASS_RUNS = 5        # ... this many runs: 50 (150) runs each
PASS_PAIRS = 60      # hop: pairs of a run and its empty run, 6 a round (180 at the largest)
WINE_PASS_TARGET = 1.5   # hopi386.exe's pass against grep
NATIVE_PASS_TARGET = 1.2  # the native pass against grep


def measure(wine: Wine, report: Report) -> dict:
    """The rows by (lines, key): each program's pass, grep's run, the file's size."""
    say = report.say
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
        rounds = LARGEST_ROUNDS if lines == LARGEST else PASS_ROUNDS
        times, hops = grep_and_pairs(f"pass-{lines}", greps, PASS_RUNS, pairs, rounds,
                                     PASS_PAIRS // PASS_ROUNDS, env=drives.env,
                                     cwd=drives.wine_folder)
        for key in keys:
            rows[(lines, key)] = {
                "native": pass_of(hops[f"native {key}"]),
                "wine": pass_of(hops[f"wine {key}"]),
                "inside": inside_wine(wine, wine.inside, key, f"inside-{lines}"),
                "grep": spread(times[f"grep {key}"]),
                "megabytes": file.stat().st_size / 1e6,
                "runs": len(hops[f"wine {key}"]["pass"]),
            }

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
    pass_parts(report, tree_file(LARGEST, "S"))
    return rows


def pass_parts(report: Report, file: Path) -> None:
    say = report.say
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


def draw(ax, rows: dict) -> None:
    sizes = sorted({lines for lines, key in rows if key == KEY})
    for who, label in (("wine", "hopi386.exe under Wine (pass, quartiles)"),
                       ("inside", "hopi386.exe in one Wine process (pass)"),
                       ("native", "native hop (pass, quartiles)"),
                       ("grep", "grep -c -F -i (whole run)")):
        medians = [rows[(n, KEY)][who]["median"] * 1000 for n in sizes]
        lows = [m - rows[(n, KEY)][who]["min"] * 1000 for n, m in zip(sizes, medians)]
        highs = [rows[(n, KEY)][who]["max"] * 1000 - m for n, m in zip(sizes, medians)]
        ax.errorbar(sizes, medians, yerr=[lows, highs], marker="o", capsize=3,
                    color=COLOURS[who], label=label)
    if (LARGEST, PATH_KEY) in rows:
        row = rows[(LARGEST, PATH_KEY)]
        for who in ("wine", "inside", "native", "grep"):
            ax.plot([LARGEST * 1.08], [row[who]["median"] * 1000], marker="D",
                    linestyle="none", markerfacecolor="none", color=COLOURS[who])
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
