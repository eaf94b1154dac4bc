"""The benchmarks' places and data: the programs' paths, the generated
TreeFiles and trees (kept under build/bench/data until bench/gentree.py
changes), copies of them, and the UseFiles and zoxide stores made from a
TreeFile's lines."""
from __future__ import annotations

import hashlib
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

from proc import fail, quiet

REPO = Path(__file__).resolve().parents[1]
OUT = REPO / "build" / "bench"
DATA = OUT / "data"
GENTREE = REPO / "bench" / "gentree.py"
HOST_HOP = REPO / "build" / "host" / "hop"
SEARCH_PASS = OUT / "search_pass"
SEARCH_PASS_NT = OUT / "search_pass.exe"
HOPI386 = REPO / "build" / "hopi386.exe"
HOP_DOS = REPO / "build" / "hop.exe"
HOP_POSIX = REPO / "build" / "hop"
# The build the pass is compared with (mk/bench.mk exports and builds it).
BEFORE = os.environ.get("BENCH_BEFORE", "29d62e0")
BEFORE_DIR = Path(os.environ.get("BENCH_BEFORE_DIR", str(OUT / f"before-{BEFORE}")))
if not BEFORE_DIR.is_absolute():
    BEFORE_DIR = REPO / BEFORE_DIR
BEFORE_HOPI386 = BEFORE_DIR / "build" / "hopi386.exe"
BEFORE_HOST_HOP = BEFORE_DIR / "build" / "host" / "hop"
BEFORE_SEARCH_PASS = BEFORE_DIR / "search_pass"
BEFORE_SEARCH_PASS_NT = BEFORE_DIR / "search_pass.exe"

KEY = "zzqx"         # no generated name holds a z: every search reads the whole file
PATH_KEY = "io99\\zz"  # a key with a separator: many lines share its aligned first character
PASS_SIZES = (10_000, 100_000, 1_000_000)
LARGEST = PASS_SIZES[-1]
TREE_SIZES = (10_000, 100_000)


def generator_stamp() -> str:
    return hashlib.sha256(GENTREE.read_bytes()).hexdigest()[:16]


def cached(path: Path, make) -> Path:
    """path, made by make(path) unless it exists from this generator."""
    stamp = path.with_name(path.name + ".stamp")
    if path.exists() and stamp.exists() and stamp.read_text() == generator_stamp():
        return path
    if path.is_dir():
        shutil.rmtree(path)
    elif path.exists():
        path.unlink()
    path.parent.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    make(path)
    stamp.write_text(generator_stamp())
    print(f"  made {path.relative_to(REPO)} in {time.monotonic() - started:.1f} s", flush=True)
    return path


def gentree(*args) -> None:
    subprocess.run([sys.executable, str(GENTREE), *map(str, args)], check=True)


def tree_file(lines: int, drive: str) -> Path:
    return cached(DATA / f"dirtree-{lines}.{drive}",
                  lambda path: gentree("treefile", lines, path, "--drive", drive))


def posix_file(lines: int) -> Path:
    """build/hop's own form of the TreeFile of lines lines (the same tree from /)."""
    return cached(DATA / f"dirtree-{lines}.posix",
                  lambda path: gentree("posixfile", lines, path, "/"))


def real_tree(dirs: int) -> Path:
    return cached(DATA / f"tree-{dirs}", lambda path: gentree("tree", dirs, path))


def place(source: Path, target: Path) -> Path:
    """target as a copy of source (a hard link when possible)."""
    target.parent.mkdir(parents=True, exist_ok=True)
    if target.exists() or target.is_symlink():
        target.unlink()
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
    return target


def use_file_text(paths: list[str], now: int, newline: str) -> bytes:
    """A UseFile as the store writes it: one 'SCORE TIME PATH' line per
    directory, here one visit each (together the most the file keeps before
    it ages: a full file)."""
    return "".join(f"1 {now} {path}{newline}" for path in paths).encode()


def spaced(lines: list[str], count: int) -> list[str]:
    """count of lines, evenly spaced through them."""
    step = max(1, len(lines) // count)
    return lines[::step][:count]


def zoxide_store(folder: Path, paths: list[str], now: int, env: dict) -> Path:
    """A zoxide database of paths (one visit each), made by `zoxide import`
    of a list in its import format; returns the database file."""
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    listing = folder.parent / f"{folder.name}.txt"
    listing.write_text("".join(f"{path}|1|{now}\n" for path in paths))
    quiet(["zoxide", "import", str(listing)], env=dict(env, _ZO_DATA_DIR=str(folder)))
    stores = list(folder.iterdir())
    if len(stores) != 1:
        fail(f"zoxide import made {len(stores)} files in {folder}")
    return stores[0]


class DataDirs:
    """Data directories made for a section's runs, each holding a TreeFile
    and a UseFile, remembered so that changed() can tell afterwards which
    ones the runs changed (rescanned, recorded or dropped anything)."""

    def __init__(self, now: int):
        self.now = now
        self.written: dict[Path, tuple[int, bytes]] = {}

    def make(self, folder: Path, tree: tuple[str, Path | None], entries: list[str],
             newline: str) -> Path:
        """folder holding tree (its TreeFile's name and the file, None for
        an empty one) and a UseFile of entries (none: no UseFile)."""
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        name, source = tree
        if source is None:
            (folder / name).write_bytes(b"")
        else:
            place(source, folder / name)
        if entries:
            (folder / "use.hop").write_bytes(use_file_text(entries, self.now, newline))
        self.written[folder] = (source.stat().st_size if source else 0,
                                (folder / "use.hop").read_bytes() if entries else b"")
        return folder

    def changed(self) -> list[Path]:
        """The folders whose files are no longer those they were given."""
        changed = []
        for folder, (size, use) in self.written.items():
            tree = next((p for p in folder.iterdir() if p.name.startswith("dirtree")), None)
            held = (folder / "use.hop").read_bytes() if (folder / "use.hop").exists() else b""
            if tree is None or tree.stat().st_size != size or held != use:
                changed.append(folder)
        return changed
