#!/usr/bin/python3
"""The benchmarks of hop, run by `make bench` after the builds: every figure
on this machine in one run, side by side, written to build/bench/report.md
and drawn in build/bench/report.png.

  pass      the search pass against the TreeFile's size (10,000 to
            1,000,000 lines): hopi386.exe under Wine and the native build
            (build/host/hop), each a whole run less a run on an empty
            TreeFile taken beside it, against grep -c -F -i on the same
            file; a key that matches nothing, so the whole file is read, and
            the path key io99\\zz; hopi386.exe's pass inside one Windows
            process (build/bench/search_pass.exe) and the native pass split
            up inside one process (build/bench/search_pass)
  before    the ASCII keys' pass against the builds of commit BENCH_BEFORE
            (made by mk/bench.mk under BENCH_BEFORE_DIR)
  rescan    hopi386.exe /r under Wine on real trees of 10,000 and 100,000
            directories against Wine's cmd /c dir /s /b /ad on the larger
  dos       hop.exe searching a 5,000-line TreeFile in DOSBox
  memory    peak memory of the searches at 10,000 and 1,000,000 lines and of
            the rescans at 10,000 and 100,000 directories
  use       the search with -f (ranked by use) over the 1,000,000-line TreeFile
            and a full UseFile on hopi386.exe, build/hop and the native build
            against grep; build/hop -add against zoxide add; the peak memory
            of both at UseFiles of 100 and 1,000 entries

Each part is a module section_NAME.py in SECTIONS whose measure() writes its
lines of the report and returns its figures, from which its draw() makes its
panel of the picture; a part of its own is added the same way. The helpers
they share: proc.py (processes and timing), stats.py, data.py (the programs
and the generated data), wine_drives.py, report.py and picture.py. grep's timings come from hyperfine (medians, with its minimum and
maximum), hop's passes from pairs of a run and an empty run beside it
(medians of the differences, with their quartiles) and from search_pass.exe
inside one Windows process, the tree walks and every peak memory from
/usr/bin/time -v. The generated TreeFiles and trees are kept under
build/bench/data and made again only when bench/gentree.py changes.

Environment: BENCH_RESCAN_RUNS (default 2) and BENCH_DIR_RUNS (default 1,
about 50 to 100 s each) set the runs of the two walks of the large tree;
BENCH_ONLY=pass,before,rescan,dos,memory,use picks parts.
"""
from __future__ import annotations

import os
import shutil
import sys
import time

import section_before
import section_dos
import section_memory
import section_pass
import section_rescan
import section_use
from data import HOP_DOS, HOP_POSIX, HOPI386, HOST_HOP, OUT, REPO, SEARCH_PASS, SEARCH_PASS_NT
from picture import draw
from proc import fail
from report import Report
from wine_drives import Wine

# The parts in the order they run; the memory part reports the rescan's peaks.
SECTIONS = {"pass": section_pass, "before": section_before, "rescan": section_rescan,
            "dos": section_dos, "memory": section_memory, "use": section_use}
PANELS = ("pass", "before", "rescan", "memory", "use")  # in the picture, in this order
ONLY = set(filter(None, os.environ.get("BENCH_ONLY", ",".join(SECTIONS)).split(",")))


def main() -> int:
    for needed in (HOST_HOP, SEARCH_PASS, SEARCH_PASS_NT, HOPI386, HOP_DOS, HOP_POSIX):
        if not needed.exists():
            fail(f"{needed} is missing: run make bench")
    for tool in ("hyperfine", "/usr/bin/time", "wine", "dosbox", "grep"):
        if not shutil.which(tool):
            fail(f"{tool} is missing")
    OUT.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    report = Report()
    say = report.say
    say(f"# hop benchmarks ({time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs)")
    say()
    wine = Wine()
    results: dict[str, dict] = {}
    try:
        for name, section in SECTIONS.items():
            if name == "memory" and name in ONLY:
                results[name] = section.measure(wine, report, results.get("rescan"))
            elif name in ONLY:
                results[name] = section.measure(wine, report)
    finally:
        wine.stop()
    say(f"Whole benchmark: {time.monotonic() - started:.0f} s")
    say()
    picture = OUT / "report.png"
    picture.unlink(missing_ok=True)
    draw(picture, [(SECTIONS[name].draw, results[name]) for name in PANELS if name in results])
    if picture.exists():
        say(f"Picture: {picture.name}")
    (OUT / "report.md").write_text(report.text())
    print(f"\nreport: {(OUT / 'report.md').relative_to(REPO)}, {picture.relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
