"""The POSIX test bed: build/hop on a tree of its own ($HOPROOT), with its
data files in $HOPDATADIR, a home, and hop.sh and hop.fish installed for
bash, zsh and fish to source."""

import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
HOP = REPO / "build" / "hop"
SHELLS = ["bash", "zsh", "fish"]

TREE = ["src/hop", "src/hopper", "tools/hop", "tmp", "users/anna/hops"]


class Bed:
    """A tree (TREE unless given), a data directory, a home and the installed
    hop.sh and hop.fish."""

    def __init__(self, base: Path, tree=TREE):
        self.base = base
        self.root = base / "root"
        self.data = base / "data"
        self.home = base / "home"
        self.inst = base / "inst"
        for d in tree:
            (self.root / d).mkdir(parents=True, exist_ok=True)
        for d in (self.data, self.home, self.inst):
            d.mkdir()
        self.env = {
            "PATH": "/usr/bin:/bin",
            "HOME": str(self.home),
            "LANG": "C.UTF-8",
            "HOPROOT": str(self.root),
            "HOPDATADIR": str(self.data),
            "TERM": "dumb",
        }

    def hop(self, *words, cwd=None, env=None):
        return subprocess.run([str(HOP), *words], cwd=cwd or self.root, env={**self.env, **(env or {})},
                              capture_output=True, timeout=60)

    def install(self, *words):
        result = self.hop("-install", *words, cwd=self.inst)
        assert result.returncode == 0, result.stderr
        return result

    def shell(self, shell, body, cwd=None):
        """Runs body in shell after sourcing the installed file; returns
        (status, stdout, stderr) as text."""
        if shell == "fish":
            script = f"source '{self.inst}/hop.fish'\n{body}\n"
            argv = ["fish", "--no-config", "-c", script]
        else:
            script = f". '{self.inst}/hop.sh'\n{body}\n"
            argv = ["bash", "--norc", "--noprofile", "-c", script] if shell == "bash" else \
                   ["zsh", "-f", "-c", script]
        result = subprocess.run(argv, cwd=cwd or self.root, env=self.env, capture_output=True,
                                timeout=120)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def tree_lines(self):
        return (self.data / "dirtree").read_bytes().decode().splitlines()

    def whole_name_matches(self, name):
        """The TreeFile's lines named name, in its order (the walk lists each
        directory's children in byte order of their names)."""
        if not (self.data / "dirtree").exists():
            assert self.hop("-q", "-r").returncode == 0
        return [line for line in self.tree_lines() if line.rsplit("/", 1)[-1] == name]


def status_of(shell):
    return "$status" if shell == "fish" else "$?"


def show_pwd(shell):
    return "printf '%s\\n' $PWD" if shell == "fish" else "printf '%s\\n' \"$PWD\""


def new_bed(base: Path, tree=TREE, install=("-q",)):
    """A Bed on base, skipping the test when build/hop is not built; with
    install, hop -install is run with those words."""
    if not HOP.exists():
        pytest.skip("build/hop not built")
    b = Bed(base, tree)
    if install is not None:
        b.install(*install)
    return b
