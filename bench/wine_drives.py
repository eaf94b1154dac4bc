"""Wine for the benchmarks: a private prefix with a wineserver kept alive
(WinePrefix), the one of bench.py with hopi386.exe and the pass drivers on
drive P: (Wine), the drives that a search reads (SearchDrives), and the pass
of search_pass.exe inside one Windows process."""
from __future__ import annotations

import os
import shlex
import shutil
from pathlib import Path

from data import (BEFORE_HOPI386, BEFORE_HOST_HOP, BEFORE_SEARCH_PASS_NT, HOPI386, HOST_HOP,
                  OUT, SEARCH_PASS_NT, place, tree_file)
from proc import fail, quiet, to_files
from stats import combined

INSIDE_LAUNCHES = 5  # launches of search_pass.exe, 10 passes each
WINE_TREE_FILE = "P:\\dirtree.S"  # drive S's TreeFile as hopi386.exe sees it


class WinePrefix:
    """A private prefix (made once) with a wineserver kept alive and no
    drive Z: (a slip must never scan the host's whole file system)."""

    def __init__(self, prefix: Path):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8", DISPLAY="")
        for name in list(self.env):
            if name.upper() == "HOPDATADIR":
                del self.env[name]
        ready = self.prefix / ".bench-ready"
        if not ready.exists():
            print("  creating the Wine prefix (once)", flush=True)
            if self.prefix.exists():
                shutil.rmtree(self.prefix)
            quiet(["wineboot", "-i"], env=self.env, timeout=300)
            quiet(["wineserver", "-w"], env=self.env, timeout=300)
            ready.touch()
        (self.prefix / "dosdevices" / "z:").unlink(missing_ok=True)
        quiet(["wineserver", "-p60"], env=self.env)
        quiet(["wine", "cmd", "/c", "exit"], env=self.env, timeout=120)  # warm

    def map(self, letter: str, folder: Path) -> None:
        link = self.prefix / "dosdevices" / f"{letter.lower()}:"
        if link.is_symlink() or link.exists():
            link.unlink()
        folder.mkdir(parents=True, exist_ok=True)
        link.symlink_to(folder)

    def stop(self) -> None:
        quiet(["wineserver", "-k"], env=self.env)


class Wine(WinePrefix):
    """The prefix build/bench/wineprefix, with drive P: holding hopi386.exe,
    search_pass.exe and, when they are built, the earlier build's two."""

    def __init__(self):
        super().__init__(OUT / "wineprefix")
        self.prog = OUT / "wine" / "prog"
        self.prog.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(HOPI386, self.prog / "hopi386.exe")
        self.map("P", self.prog)
        self.program = "P:\\hopi386.exe"
        shutil.copyfile(SEARCH_PASS_NT, self.prog / "search_pass.exe")
        self.inside = "P:\\search_pass.exe"
        # The earlier build beside it reads the same data files.
        self.before = None
        if BEFORE_HOPI386.exists():
            shutil.copyfile(BEFORE_HOPI386, self.prog / "hopold.exe")
            self.before = "P:\\hopold.exe"
        self.inside_before = None
        if BEFORE_SEARCH_PASS_NT.exists():
            shutil.copyfile(BEFORE_SEARCH_PASS_NT, self.prog / "passold.exe")
            self.inside_before = "P:\\passold.exe"


def inside_wine(wine: Wine, program: str, key: str, name: str) -> dict:
    """The pass of search_pass.exe (program, a Windows path) over drive S's
    TreeFile inside one Windows process: INSIDE_LAUNCHES launches of 10
    passes, combined, in seconds."""
    cells = []
    for launch in range(INSIDE_LAUNCHES):
        status, out, err = to_files(["wine", program, WINE_TREE_FILE, key, "10"],
                                    f"{name}-{launch}", env=wine.env)
        parts = out.split()
        if status != 0 or len(parts) != 4 or parts[0] != "pass":
            fail(f"{program} {WINE_TREE_FILE} {key} failed ({status}): {err!r}")
        low, mid, high = (int(v) / 1e6 for v in parts[1:])
        cells.append({"median": mid, "min": low, "max": high})
    return combined(cells)


class SearchDrives:
    """Drive S holds nothing but is searched through the TreeFile
    dirtree.S, one of the generated ones; drive E's TreeFile is empty, so
    that a run with the key e:KEY costs the same start-up and no pass. The
    same for hopi386.exe (its data files on P:) and the native build (its
    data files on C:)."""

    def __init__(self, wine: Wine):
        self.wine = wine
        self.native_root = OUT / "native" / "c"
        (OUT / "native" / "s").mkdir(parents=True, exist_ok=True)
        (OUT / "native" / "e").mkdir(parents=True, exist_ok=True)
        self.native_root.mkdir(parents=True, exist_ok=True)
        (self.native_root / "dirtree.E").write_bytes(b"")
        (wine.prog / "dirtree.E").write_bytes(b"")
        self.wine_folder = OUT / "wine" / "s"
        wine.map("S", self.wine_folder)
        wine.map("E", OUT / "wine" / "e")
        self.env = dict(wine.env, HOP_HOST_ROOT=str(self.native_root),
                        HOP_HOST_DRIVE_S=str(OUT / "native" / "s"),
                        HOP_HOST_DRIVE_E=str(OUT / "native" / "e"),
                        HOP_HOST_CWD="S:\\", HOP_HOST_PROGRAM="C:\\hopi386.exe")

    def use(self, lines: int) -> Path:
        source = tree_file(lines, "S")
        place(source, self.native_root / "dirtree.S")
        place(source, self.wine.prog / "dirtree.S")
        return source

    def native(self, key: str) -> list[str]:
        return [str(HOST_HOP), "/n", key]

    def hopi386(self, key: str) -> list[str]:
        return ["wine", self.wine.program, "/n", key]

    def native_before(self, key: str) -> list[str]:
        return [str(BEFORE_HOST_HOP), "/n", key]

    def hopi386_before(self, key: str) -> list[str]:
        return ["wine", self.wine.before, "/n", key]

    def check(self, argv: list[str], status: int, message: str, name: str) -> None:
        got, out, err = to_files(argv, name, env=self.env, cwd=self.wine_folder)
        if got != status or message not in err:
            fail(f"{shlex.join(argv)} should end with status {status} ({message}); "
                 f"got {got}: {err!r}")
