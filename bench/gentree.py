#!/usr/bin/python3
"""Generates large directory trees and TreeFiles for the benchmarks.

  gentree.py treefile LINES OUT [--drive C]   a TreeFile of LINES lines
  gentree.py tree DIRS ROOT                    DIRS real directories under ROOT

Both use the same deterministic shape: every directory has up to FANOUT
subdirectories, down to a depth where the count is reached, with names of
mixed length (about 31 bytes a line on average for a large TreeFile).
"""
import os
import random
import sys

FANOUT = 24
WORDS = ["src", "lib", "include", "build", "docs", "test", "tools", "data",
         "assets", "config", "modules", "package", "release", "debug", "util",
         "common", "backup", "archive", "project", "images", "scripts", "temp"]


def names(rng, count):
    """count distinct directory names."""
    seen = set()
    out = []
    while len(out) < count:
        word = rng.choice(WORDS)
        name = word + (str(rng.randrange(100)) if rng.random() < 0.5 else "")
        if name.upper() not in seen:
            seen.add(name.upper())
            out.append(name)
    return out


def walk(count, seed=1):
    """Yields relative paths (lists of names) in depth-first pre-order."""
    rng = random.Random(seed)
    made = 0
    stack = [([], names(rng, FANOUT))]
    while stack and made < count:
        parent, pending = stack[-1]
        if not pending:
            stack.pop()
            continue
        name = pending.pop(0)
        path = parent + [name]
        made += 1
        yield path
        if len(path) < 5:
            stack.append((path, names(rng, rng.randrange(4, FANOUT + 1))))


def main(argv):
    if len(argv) >= 4 and argv[1] == "treefile":
        count, out = int(argv[2]), argv[3]
        drive = argv[5] if len(argv) > 5 and argv[4] == "--drive" else "C"
        with open(out, "wb") as f:
            for path in walk(count):
                f.write((drive + ":\\" + "\\".join(path) + "\r\n").encode())
        return 0
    if len(argv) == 4 and argv[1] == "tree":
        count, root = int(argv[2]), argv[3]
        for path in walk(count):
            os.makedirs(os.path.join(root, *path), exist_ok=True)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
