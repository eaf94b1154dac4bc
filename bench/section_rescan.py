"""The section "Rescan under Wine": hopi386.exe /r on real trees of 10,000
and 100,000 directories against Wine's cmd /c dir /s /b /ad on the larger.
measure() writes the section and returns its rows (with the peak memories of
the runs, which the memory section reports), draw() the panel from them."""
from __future__ import annotations

import os

from data import TREE_SIZES, real_tree
from picture import COLOURS, bars_with_values
from proc import timed_runs
from report import Report
from stats import figure, spread, verdict
from wine_drives import Wine

RESCAN_RUNS = max(1, int(os.environ.get("BENCH_RESCAN_RUNS", "2")))
DIR_RUNS = max(1, int(os.environ.get("BENCH_DIR_RUNS", "1")))


def measure(wine: Wine, report: Report) -> dict:
    """The rows by directories: hop's wall times and peaks, the lines written,
    and at the larger tree dir's times and lines."""
    say = report.say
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
    return rows


def draw(ax, rows: dict) -> None:
    labels, values, errors, tints = [], [], [], []
    for dirs, row in rows.items():
        labels.append(f"hopi386 /r\n{dirs:,} dirs")
        values.append(row["hop"]["median"])
        errors.append((row["hop"]["median"] - row["hop"]["min"],
                       row["hop"]["max"] - row["hop"]["median"]))
        tints.append(COLOURS["wine"])
        if "dir" in row:
            labels.append(f"cmd dir /s /b /ad\n{dirs:,} dirs")
            values.append(row["dir"]["median"])
            errors.append((row["dir"]["median"] - row["dir"]["min"],
                           row["dir"]["max"] - row["dir"]["median"]))
            tints.append(COLOURS["dir"])
    bars_with_values(ax, values, tints, "{:.1f} s", 9, errors=errors)
    ax.set_xticks(range(len(values)), labels, fontsize=8)
    ax.set_ylabel("seconds (median, min–max)")
    big = rows[max(rows)]
    title = "Rescan under Wine against dir"
    if "dir" in big:
        title += f" ({big['hop']['median'] / big['dir']['median']:.2f}x)"
    ax.set_title(title)
    ax.grid(True, axis="y", alpha=0.3)
