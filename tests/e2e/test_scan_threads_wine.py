"""hopi386.exe under Wine: the rescan that lists ahead on worker threads
writes the very TreeFile that the walk alone writes, byte for byte, and an
interrupt still keeps the old TreeFile.

The one-thread walk is the same program built with no worker threads
(build/nt-workers-0/hopi386.exe); the threaded builds run with 1, 2 and 4
workers, and the default build with its own count. Two more builds have
CreateThread fail for every worker (build/nt-starts-0) or for all but the
first (build/nt-starts-1): the first walks alone, the second with one worker.
Each program is its own copy in a folder of M:\\TOOLS, so each writes its
TreeFile beside itself.
"""

import os
import random
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from winebed import REPO, HOPI386_EXE

sys.path.insert(0, str(REPO / "bench"))
import gentree  # noqa: E402

WORKER_COUNTS = [0, 1, 2, 4]


def build(variant: str) -> Path:
    target = f"build/nt-{variant}/hopi386.exe"
    made = subprocess.run(["make", "-s", "-C", str(REPO), target], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        pytest.fail(f"make {target} failed:\n{made.stdout}")
    return REPO / target


@pytest.fixture(scope="module")
def programs():
    """The programs by name: "one" is the walk alone."""
    built = {f"w{n}" if n else "one": build(f"workers-{n}") for n in WORKER_COUNTS}
    built.update({f"s{n}": build(f"starts-{n}") for n in (0, 1)})
    built["default"] = HOPI386_EXE
    return built


def install(wine, programs):
    for name, exe in programs.items():
        wine.tree({f"TOOLS/{name.upper()}/hopi386.exe": exe})


def rescan(wine, name: str, *words: str) -> bytes:
    r = wine.run("/r", *words, program=f"M:\\TOOLS\\{name.upper()}\\hopi386.exe")
    assert (r.status, r.err) == (127, b""), r
    tree = wine.read(f"TOOLS\\{name.upper()}\\dirtree.M")
    assert tree is not None
    return tree


def generated(wine, top: str, dirs: int, seed: int) -> None:
    base = wine.path(top)
    for parts in gentree.walk(dirs, seed=seed):
        os.makedirs(base.joinpath(*parts), exist_ok=True)


def odd_entries(wine) -> dict:
    """Builds the entries a walk must treat with care and returns a few lines
    that the TreeFile must hold."""
    rng = random.Random(7)
    # Hidden directories, with subtrees, at several depths.
    wine.tree({"ODD/HID/IN/DEEP/": None, "ODD/A/HID2/X/": None, "ODD/.cache/SUB/": None})
    wine.hide("ODD\\HID")
    wine.hide("ODD\\A\\HID2")
    # Directories that cannot be listed: a mode that lets nobody in (when not
    # root) and names Windows cannot open (a wildcard, a trailing dot).
    wine.tree({"ODD/LOCKED/IN/": None, "ODD/bad*name/IN/": None, "ODD/trail./IN/": None})
    os.chmod(wine.path("ODD\\LOCKED"), 0)
    # Links: to a directory above (a loop), to itself, to a sibling, dangling.
    wine.tree({"ODD/LINKS/REAL/SUB/": None})
    for name, target in [("UP", ".."), ("SELF", "."), ("SIB", "REAL"), ("GONE", "nowhere")]:
        os.symlink(target, wine.path(f"ODD\\LINKS\\{name}"))
    # Files beside directories, some named like them.
    for i in range(30):
        wine.tree({f"ODD/A/file{i:02d}.txt": "x", f"ODD/A/D{i:02d}/f.dat": "y"})
    # Paths round the longest line (258 characters) and the longest listable
    # directory, built from a long chain.
    chain = "ODD/" + "/".join(["L" * 40] * 5)  # M:\ODD + 5 x 41 = 211 characters
    for extra in range(36, 52):
        wine.tree({f"{chain}/{'n' * extra}/": None, f"{chain}/{'n' * extra}/{'k' * 3}/": None})
    # One directory with more subdirectories than a listing slot holds.
    for i in range(2500):
        wine.tree({f"ODD/WIDE/{'w' * rng.randrange(1, 40)}{i:04d}/": None})
    wine.tree({"ODD/WIDE/zz-last/UNDER/": None})
    return {"M:\\ODD\\HID\\IN\\DEEP", "M:\\ODD\\A\\HID2\\X", "M:\\ODD\\LINKS\\SIB",
            "M:\\ODD\\LINKS\\REAL\\SUB", "M:\\ODD\\WIDE\\zz-last\\UNDER"}


@pytest.fixture
def odd_drive(wine, programs):
    install(wine, programs)
    expected = odd_entries(wine)
    generated(wine, "GEN", 3000, seed=3)
    yield wine, expected
    os.chmod(wine.path("ODD\\LOCKED"), 0o755)


def test_every_worker_count_writes_the_tree_file_of_the_walk_alone(odd_drive, programs):
    wine, expected = odd_drive
    alone = rescan(wine, "one")
    lines = alone.decode("cp1252").split("\r\n")
    assert lines[-1] == "" and len(lines) > 3000 + 2500
    assert expected <= set(lines)
    # Links keep their line and are not entered; names cut at the line limit.
    assert "M:\\ODD\\LINKS\\UP" in lines and not any("LINKS\\UP\\" in x for x in lines)
    assert max(len(x) for x in lines) == 258
    for name in programs:
        if name != "one":
            assert rescan(wine, name) == alone, name


def test_threaded_walks_agree_on_generated_drives(wine, programs):
    install(wine, programs)
    for seed in (11, 12):
        generated(wine, f"G{seed}", 2000, seed=seed)
    wine.hide("G11")
    # A directory far wider than a listing slot, each child with a child,
    # before a deep sibling: the workers run ahead into the sibling while the
    # wide one is listed, and must make room when the walk comes back to it.
    for i in range(1500):
        os.makedirs(wine.path(f"WIDE\\package-{i:04d}\\lib"))
    generated(wine, "XDEEP", 2000, seed=13)
    alone = rescan(wine, "one")
    assert alone.count(b"\r\n") > 9000
    for name in ("w1", "w2", "w4", "default", "s0", "s1"):
        assert rescan(wine, name) == alone, name
    # Skipped subtrees: the workers list nothing the walk leaves out.
    skips = ["/skip", "\\G11", "/skip", "package-1*", "/skip", "src*"]
    alone = rescan(wine, "one", *skips)
    lines = alone.decode("cp1252").split("\r\n")
    assert "M:\\G11" in lines and not any(x.startswith("M:\\G11\\") for x in lines)
    assert not any("\\package-1" in x and x.endswith("\\lib") for x in lines)
    for name in ("w2", "default", "s1"):
        assert rescan(wine, name, *skips) == alone, name


# ---- interrupts ------------------------------------------------------------------------

OLD_TREE = b"M:\\OLD\r\nM:\\OLD\\KEPT\r\n"
FIRST_FLUSH = 65536  # the program writes a file in pieces of this size


@pytest.mark.parametrize("name", ["w4", "default"])
def test_ctrl_c_with_workers_running_keeps_the_old_tree_file_and_ends_with_130(
        wine, programs, name):
    install(wine, programs)
    generated(wine, "BIG", 20000, seed=5)
    folder = f"TOOLS\\{name.upper()}"
    wine.tree({f"{folder.replace(chr(92), '/')}/dirtree.M": OLD_TREE})
    started = wine.start("/r", program=f"M:\\{folder}\\hopi386.exe")

    def temps():  # the temporary TreeFile carries the process id
        return sorted(wine.path(folder).glob("dirtree.~M-*"))

    deadline = time.monotonic() + 60
    while not (temps() and temps()[0].stat().st_size >= FIRST_FLUSH):
        if started.proc.poll() is not None:
            pytest.fail(f"the rescan ended before it could be interrupted: {started.finish()}")
        if time.monotonic() > deadline:
            started.proc.kill()
            pytest.fail("the temporary TreeFile never grew")
        time.sleep(0.005)
    os.kill(started.pid, signal.SIGINT)
    r = started.finish()
    assert (r.status, r.err) == (130, b"")
    assert wine.read(f"{folder}\\dirtree.M") == OLD_TREE
    assert temps() == []
