#!/usr/bin/python3
"""Generates large directory trees and TreeFiles for the benchmarks.

  gentree.py treefile LINES OUT [--drive C]   a TreeFile of LINES lines
  gentree.py tree DIRS ROOT                    DIRS real directories under ROOT
  gentree.py posixfile LINES OUT ROOT          build/hop's TreeFile of LINES lines
                                               ("ROOT/a/b", LF) for a tree at ROOT
  gentree.py mixed DIRS ROOT [--seed N]        DIRS real directories under ROOT in
                                               the mixed shape (below)

Both use the same deterministic shape, so a TreeFile of N lines lists what a
tree of N directories would give, in the same depth-first order: below the
root, each directory is a leaf with probability LEAF_SHARE and otherwise has
2 to MAX_FANOUT subdirectories, down to MAX_DEPTH levels; the root gets as
many subdirectories as it takes to reach the count. Names are short words,
some with a number, distinct among siblings ignoring case; a line averages
about 32 bytes with its CR LF (1,000,000 lines make 32.4 MB, 31 MiB), and
no line is longer than 48 characters, so every line also fits the DOS build.

The mixed shape is a tree as a user's disk holds one, for the walk's
benchmarks: below the root, subtrees whose depth limit is drawn from 3 to 12,
fan-outs drawn from a log-normal distribution, 2% long names (60 to 120
characters), 0.5% hidden names (beginning with '.'), a file in every third
directory, and one link to a directory for every thousand directories (to an
earlier directory of the tree, half of them by absolute path). Seeded: the
same arguments make the same tree.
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


MIXED_LONG_SHARE = 0.02
MIXED_HIDDEN_SHARE = 0.005
MIXED_LINK_EVERY = 1000
MIXED_FILE_EVERY = 3


def mixed_name(rng, taken):
    """A name for a new directory of the mixed shape, not in taken."""
    while True:
        roll = rng.random()
        word = rng.choice(WORDS) + str(rng.randrange(1000))
        if roll < MIXED_LONG_SHARE:
            word = (word + "-" + "-".join(rng.choice(WORDS) for _ in range(30)))[:rng.randrange(60, 121)]
        elif roll < MIXED_LONG_SHARE + MIXED_HIDDEN_SHARE:
            word = "." + word
        if word not in taken:
            taken.add(word)
            return word


def mixed_walk(count, seed):
    """Yields relative paths (lists of names) of the mixed shape in
    depth-first pre-order, count of them."""
    rng = random.Random(seed)
    made = 0
    root_taken = set()
    while made < count:
        limit = rng.randrange(3, 13)
        stack = [[mixed_name(rng, root_taken)]]
        while stack and made < count:
            path = stack.pop()
            made += 1
            yield path
            if len(path) < limit:
                fanout = int(rng.lognormvariate(0.15, 1.1))
                taken = set()
                children = [path + [mixed_name(rng, taken)] for _ in range(min(fanout, 60))]
                stack.extend(reversed(children))


def make_mixed(count, root, seed):
    rng = random.Random(seed + 1)
    os.makedirs(root, exist_ok=True)
    made = []
    for index, path in enumerate(mixed_walk(count, seed)):
        full = os.path.join(root, *path)
        os.mkdir(full)
        if index % MIXED_FILE_EVERY == 0:
            with open(os.path.join(full, "notes.txt"), "w") as f:
                f.write("x\n")
        made.append(full)
        if index % MIXED_LINK_EVERY == MIXED_LINK_EVERY - 1:
            target = made[rng.randrange(len(made))]
            where = made[rng.randrange(len(made))]
            name = os.path.join(where, "link" + str(index))
            os.symlink(target if index % 2 else os.path.relpath(target, where), name)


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
    if len(argv) in (4, 6) and argv[1] == "mixed":
        seed = 1
        if len(argv) == 6:
            if argv[4] != "--seed" or not argv[5].isdigit():
                print(__doc__, file=sys.stderr)
                return 2
            seed = int(argv[5])
        make_mixed(int(argv[2]), argv[3], seed)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
