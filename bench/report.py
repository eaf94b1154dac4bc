"""A benchmark's report: the lines of a section, printed as they come, then
written to a file or put into build/bench/report.md; and the peak memory
table that several sections share."""
from __future__ import annotations

from pathlib import Path

from stats import median, verdict


class Report:
    """The lines written so far, each printed when it is said."""

    def __init__(self):
        self.lines: list[str] = []

    def say(self, line: str = "") -> None:
        print(line, flush=True)
        self.lines.append(line)

    def text(self) -> str:
        return "\n".join(self.lines) + "\n"


def into_report(path: Path, text: str) -> None:
    """Puts the section text into the report at path (when it exists) in
    place of an earlier one of the same title, or at its end."""
    if not path.exists():
        return
    old = path.read_text()
    title = text.split("\n", 1)[0].split(":")[0]
    at = old.find("\n" + title)
    if at < 0:
        path.write_text(old.rstrip("\n") + "\n\n" + text)
        return
    after = old.find("\n## ", at + 1)
    rest = old[after:] if after >= 0 else "\n"
    path.write_text(old[:at] + "\n" + text.rstrip("\n") + "\n" + rest)


def memory_table(report: Report, rows: dict[str, dict[str, list[int]]]) -> None:
    """The peak memory table of rows (program -> two sizes -> peaks) and its
    verdict: the same at both sizes when the growth of the median is within
    the smaller size's spread, 1% or 256 KB."""
    say = report.say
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
