#!/usr/bin/env python3
"""Writes platform/case_table.cpp: NT's rule for the case of names as a
table of runs, for the builds whose system has no such rule (POSIX, and the
host build of the tests). The pairs come from scripts/case_table_dump.cpp,
built with mingw and run under Wine (the same rule hopi386.exe builds its
table with at run time).

    scripts/make-case-table.py            # writes platform/case_table.cpp
    scripts/make-case-table.py --pairs F  # from pairs already dumped to F
    scripts/make-case-table.py --check    # exit 1 when the file differs
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "platform", "case_table.cpp")


def dump_pairs():
    with tempfile.TemporaryDirectory() as work:
        exe = os.path.join(work, "case_table_dump.exe")
        subprocess.run(["i686-w64-mingw32-g++", "-O2", "-static", "-o", exe,
                        os.path.join(ROOT, "scripts", "case_table_dump.cpp")], check=True)
        env = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
        env.setdefault("WINEPREFIX", os.path.join(work, "prefix"))
        out = os.path.join(work, "pairs.txt")
        with open(out, "w") as f:
            subprocess.run(["wine", exe], stdout=f, stderr=subprocess.DEVNULL, env=env,
                           check=True, timeout=300)
        return open(out).read()


def runs_of(pairs):
    """Runs of characters a stride apart (1, or 2 for alternating pairs of
    upper and lower case) that all move by the same delta."""
    runs = []
    for c, upper in pairs:
        delta = upper - c
        if runs:
            first, last, d, stride = runs[-1]
            if d == delta and c - last in (1, 2) and (stride == 0 or c - last == stride):
                runs[-1] = (first, c, d, c - last)
                continue
        runs.append((c, c, delta, 0))
    return [(f, l, d, s if s else 1) for f, l, d, s in runs]


def render(runs):
    rows = "\n".join("    {0x%04X, 0x%04X, %d, %d}," % r for r in runs)
    return f"""// The case of names by NT's rule, as a table, for the systems that have no
// such rule of their own: a character from 128 up compares as its upper
// case (never an ASCII one), every other character as it is. Written by
// scripts/make-case-table.py from the rule that hopi386.exe builds its table
// with at run time (platform/nt_text.cpp), as Wine gives it; do not edit.
#if defined(HOP_PLATFORM_POSIX) || defined(HOP_PLATFORM_HOST)

#include "platform/platform.h"

namespace {{

// Runs of characters, stride apart, from first to last, whose upper case
// is delta away.
struct CaseRun {{
    unsigned short first;
    unsigned short last;
    int delta;
    unsigned char stride;
}};

constexpr CaseRun CASE_RUNS[] = {{
{rows}
}};

}} // namespace

unsigned caseFoldOf(unsigned codePoint)
{{
    if (codePoint < 0x80)
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 32 : codePoint;
    int low = 0, high = static_cast<int>(sizeof CASE_RUNS / sizeof CASE_RUNS[0]) - 1;
    while (low <= high) {{
        int middle = (low + high) / 2;
        const CaseRun &run = CASE_RUNS[middle];
        if (codePoint < run.first) {{
            high = middle - 1;
        }} else if (codePoint > run.last) {{
            low = middle + 1;
        }} else {{
            if ((codePoint - run.first) % run.stride != 0)
                return codePoint;
            return static_cast<unsigned>(static_cast<int>(codePoint) + run.delta);
        }}
    }}
    return codePoint;
}}

#endif  // HOP_PLATFORM_POSIX || HOP_PLATFORM_HOST
"""


def main():
    args = sys.argv[1:]
    if "--pairs" in args:
        text = open(args[args.index("--pairs") + 1]).read()
    else:
        text = dump_pairs()
    pairs = [tuple(int(x, 16) for x in line.split()) for line in text.splitlines() if line.strip()]
    if len(pairs) < 500:
        sys.exit("too few pairs from the dump: %d" % len(pairs))
    source = render(runs_of(pairs))
    if "--check" in args:
        sys.exit(0 if open(OUT).read() == source else 1)
    with open(OUT, "w") as f:
        f.write(source)
    print("%s: %d runs for %d characters" % (OUT, len(runs_of(pairs)), len(pairs)))


if __name__ == "__main__":
    main()
