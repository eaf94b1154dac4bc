"""The section "Peak memory": the native hop's and hopi386.exe's searches at
10,000 and 1,000,000 lines, and hopi386.exe /r at the rescan section's two
trees (its own runs, given as that section's result). measure() writes the
section and returns the medians, draw() the panel from them."""
from __future__ import annotations

from data import KEY, PASS_SIZES
from picture import COLOURS, bars_with_values
from proc import MEMORY_RUNS, peak_rss_kb
from report import Report, memory_table
from stats import median
from wine_drives import SearchDrives, Wine


def measure(wine: Wine, report: Report, rescans: dict | None = None) -> dict:
    """The median peak in KB by program and size."""
    say = report.say
    drives = SearchDrives(wine)
    rows: dict[str, dict[str, list[int]]] = {}
    small, large = PASS_SIZES[0], PASS_SIZES[-1]
    for lines in (small, large):
        drives.use(lines)
        for who, argv in (("native hop search", drives.native(KEY)),
                          ("hopi386.exe search (the whole Wine process)", drives.hopi386(KEY))):
            rows.setdefault(who, {})[f"{lines:,} lines"] = peak_rss_kb(
                argv, env=drives.env, cwd=drives.wine_folder)
    if rescans:  # measured with the rescan's own runs
        rows["hopi386.exe /r (the whole Wine process)"] = {
            f"{dirs:,} directories": row["hop_kb"] for dirs, row in rescans.items()}
    say("## Peak memory (maximum resident set size, median (least–most) of the runs)")
    say()
    say(f"{MEMORY_RUNS} runs of each search; the rescans' are those timed above.")
    say()
    memory_table(report, rows)
    return {program: {size: int(median(kbs)) for size, kbs in sizes.items()}
            for program, sizes in rows.items()}


def draw(ax, rows: dict) -> None:
    labels, values = [], []
    for program, sizes in rows.items():
        short = (program.replace(" (the whole Wine process)", "")
                 .replace(" search", "").replace(" /r", "")
                 .replace("native hop", "native").replace(".exe", ""))
        kind = "search" if "search" in program else "/r"
        for size_name, kb in sizes.items():
            labels.append(f"{short} {kind}\n{size_name.replace(' ', chr(10), 1)}")
            values.append(kb / 1024)
    tints = [COLOURS["native"] if label.startswith("native") else COLOURS["wine"]
             for label in labels]
    bars_with_values(ax, values, tints, "{:.1f}", 8, lift=2)
    ax.set_xticks(range(len(values)), labels, fontsize=7)
    ax.set_ylabel("peak resident MiB")
    ax.set_title("Peak memory")
    ax.grid(True, axis="y", alpha=0.3)
