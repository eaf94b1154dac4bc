#!/usr/bin/python3
"""Generates large directory trees and TreeFiles for the benchmarks.

  gentree.py treefile LINES OUT [--drive C]   a TreeFile of LINES lines
  gentree.py tree DIRS ROOT                    DIRS real directories under ROOT
  gentree.py posixfile LINES OUT ROOT          build/hop's TreeFile of LINES lines
                                               ("ROOT/a/b", LF) for a tree at ROOT

Both use the same deterministic shape, so a TreeFile of N lines lists what a
tree of N directories would give, in the same depth-first order: below the
root, each directory is a leaf with probability LEAF_SHARE and otherwise has
2 to MAX_FANOUT subdirectories, down to MAX_DEPTH levels; the root gets as
many subdirectories as it takes to reach the count. Names are short words,
some with a number, distinct among siblings ignoring case; a line averages
about 32 bytes with its CR LF (1,000,000 lines make 32.4 MB, 31 MiB), and
no line is longer than 48 characters, so every line also fits the DOS build.
"""
import os
import random
import sys

MAX_DEPTH = 4
LEAF_SHARE = 0.3
MAX_FANOUT = 20
NUMBERED_SHARE = 0.25
WORDS = ["src", "lib", "include", "build", "docs", "test", "tools", "data",
         "assets", "config", "modules", "package", "release", "debug", "util",
         "common", "backup", "archive", "project", "images", "scripts", "temp"]


def names(rng, count):
    """count distinct directory names (count well below the 2,222 that the
    words and their numbers give)."""
    seen = set()
    out = []
    while len(out) < count:
        word = rng.choice(WORDS)
        name = word + (str(rng.randrange(100)) if rng.random() < NUMBERED_SHARE else "")
        if name.upper() not in seen:
            seen.add(name.upper())
            out.append(name)
    return out


def root_names(rng):
    """An endless run of distinct names for the root's subdirectories: the
    words, then the words numbered 1, 2, ..."""
    words = list(WORDS)
    rng.shuffle(words)
    serial = 0
    while True:
        for word in words:
            yield word if serial == 0 else word + str(serial)
        serial += 1


def walk(count, seed=1):
    """Yields relative paths (lists of names) in depth-first pre-order."""
    rng = random.Random(seed)
    made = 0
    stack = [([], root_names(rng))]
    while stack and made < count:
        parent, pending = stack[-1]
        name = next(pending, None)
        if name is None:
            stack.pop()
            continue
        path = parent + [name]
        made += 1
        yield path
        if len(path) < MAX_DEPTH and rng.random() >= LEAF_SHARE:
            stack.append((path, iter(names(rng, rng.randrange(2, MAX_FANOUT + 1)))))


def main(argv):
    if len(argv) in (4, 6) and argv[1] == "treefile":
        count, out = int(argv[2]), argv[3]
        drive = "C"
        if len(argv) == 6:
            if argv[4] != "--drive" or len(argv[5]) != 1 or not argv[5].isalpha():
                print(__doc__, file=sys.stderr)
                return 2
            drive = argv[5].upper()
        with open(out, "wb") as f:
            for path in walk(count):
                f.write((drive + ":\\" + "\\".join(path) + "\r\n").encode())
        return 0
    if len(argv) == 5 and argv[1] == "posixfile":
        count, out, root = int(argv[2]), argv[3], argv[4].rstrip("/")
        with open(out, "wb") as f:
            for path in walk(count):
                f.write((root + "/" + "/".join(path) + "\n").encode())
        return 0
    if len(argv) == 4 and argv[1] == "tree":
        count, root = int(argv[2]), argv[3]
        os.makedirs(root, exist_ok=True)
        for path in walk(count):  # pre-order: a parent is always made first
            try:
                os.mkdir(os.path.join(root, *path))
            except FileExistsError:
                pass
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
