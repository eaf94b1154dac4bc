"""The section "hop.exe in DOSBox": a search on a 5,000-line TreeFile
(cycles=max), from one launch that runs 20 searches, less an empty launch.
measure() writes the section and returns the time of one search."""
from __future__ import annotations

import os
import shutil
from pathlib import Path

from data import HOP_DOS, KEY, OUT, place, tree_file
from proc import fail, hyperfine, quiet
from report import Report
from stats import figure, ms

DOS_SEARCHES = 20  # searches in the timed DOSBox launch
HEAD = "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\n"


def dosbox_conf(path: Path, drive: Path, lines: list[str]) -> Path:
    """A DOSBox configuration that mounts drive as C: and runs lines."""
    path.write_text(HEAD + "\n".join([f'mount c "{drive}"', "c:", "cd \\", *lines]) + "\n",
                    encoding="latin-1")
    return path


def measure(wine, report: Report) -> dict:
    say = report.say
    base = OUT / "dos"
    drive = base / "c"
    (drive / "TOOLS").mkdir(parents=True, exist_ok=True)
    (base / "home").mkdir(exist_ok=True)
    shutil.copyfile(HOP_DOS, drive / "TOOLS" / "HOP.EXE")
    place(tree_file(5_000, "C"), drive / "TOOLS" / "DIRTREE.C")
    env = dict(os.environ, HOME=str(base / "home"), SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")
    search = f"C:\\TOOLS\\HOP.EXE /n {KEY} >NUL"

    # One launch that checks what a search does: status 3, no match.
    (drive / "STATUS.TXT").unlink(missing_ok=True)
    check = dosbox_conf(base / "check.conf", drive, [
        search, "if errorlevel 3 if not errorlevel 4 echo 3 >C:\\STATUS.TXT", "exit"])
    quiet(["dosbox", "-conf", str(check)], env=env, timeout=120)
    if not (drive / "STATUS.TXT").exists():
        fail("hop.exe /n in DOSBox did not end with status 3 (no match)")

    empty = dosbox_conf(base / "empty.conf", drive, ["exit"])
    full = dosbox_conf(base / f"search{DOS_SEARCHES}.conf", drive,
                       [search] * DOS_SEARCHES + ["exit"])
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
    say(f"One search on a 5,000-line TreeFile (the line-at-a-time pass): {ms(each)} ms "
        f"({ms(low)}–{ms(high)}), the batch less the empty launch, over {DOS_SEARCHES}")
    say()
    return {"each": each}
