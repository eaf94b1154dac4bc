"""-import against the real programs' own files: Debian's zoxide (`zoxide
add`, then `zoxide query --list --score` piped in), autojump (`autojump -a`,
its autojump.txt), fasd (`fasd -A`, its data file) and a .z file in z's
documented format (path|rank|time). Each tool records the same visits of a
tree; after the import, hop's entries are the tool's by README's rule, a
second import changes nothing, and for a table of keys and standing points
`hop KEY` (build/hop, run as the shell function runs it) lands where the
tool's own query sends the user."""

import math
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from posixbed import HOP, Bed
from usefile import UseFile

TREE = ["work/alpha/src", "work/alpha/docs", "work/beta/src", "work/beta/docs",
        "work/gamma/src", "notes/docs", "music", "music/live", "gone"]
# Visits of each directory, the same for every tool, in rounds so that the
# last visits come in no one tool's favour.
VISITS = {"work/beta/src": 6, "work/alpha/src": 3, "work/gamma/src": 1, "notes/docs": 5,
          "work/beta/docs": 2, "work/alpha/docs": 1, "music": 4, "music/live": 2, "gone": 3}
# Keys and where the user stands when typing them: points from which no
# match is nearer than another, so hop's nearness does not decide, and use
# (what was imported) does.
LANDINGS = [("src", "."), ("src", "music"), ("src", "notes"), ("docs", "."),
            ("docs", "music"), ("live", "."), ("live", "work"), ("music", "work/alpha")]


class Tools(Bed):
    """A POSIX bed whose private home the tools keep their data in; hop and
    the tools run from that home."""

    def __init__(self, base: Path):
        super().__init__(base, TREE)
        self.env.update({
            "_ZO_DATA_DIR": str(self.home / "zoxide"), "_FASD_DATA": str(self.home / "fasd-data"),
            "AUTOJUMP_SOURCED": "1",
        })
        (self.home / "zoxide").mkdir()

    def run(self, argv, cwd=None, stdin=None, env=None):
        return subprocess.run(argv, cwd=cwd or self.home, env={**self.env, **(env or {})},
                              input=stdin, capture_output=True, timeout=60)

    def hop(self, *words, cwd=None, stdin=None):
        return self.run([str(HOP), *words], cwd=cwd, stdin=stdin)

    def visit_all(self, add):
        """Runs add(path) for every visit, round by round."""
        left = dict(VISITS)
        while any(left.values()):
            for d, n in left.items():
                if n:
                    add(str(self.root / d))
                    left[d] = n - 1

    def use_file(self):
        return UseFile((self.data / "use.hop").read_bytes())


def needs(program=None):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    if program and shutil.which(program) is None:
        pytest.skip(f"{program} is not installed (scripts/ensure-deps.sh import)")


@pytest.fixture
def tools(tmp_path):
    t = Tools(tmp_path)
    yield t


def lands(tools: Tools, key: str, stand: str) -> str:
    """Where `hop KEY` from stand sends the user (standard output without the
    function's descriptor), with the UseFile put back afterwards, so that
    each case starts from the import alone."""
    saved = (tools.data / "use.hop").read_bytes()
    r = tools.hop(key, cwd=tools.root / stand)
    (tools.data / "use.hop").write_bytes(saved)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode().strip()


def check_landings(tools: Tools, query):
    """hop and the tool's query (query(key, cwd) -> path) agree on every case."""
    assert tools.hop("-q", "-r").returncode == 0
    expected = {(k, s): query(k, tools.root / s) for k, s in LANDINGS}
    got = {(k, s): lands(tools, k, s) for k, s in LANDINGS}
    assert got == expected
    # The tool's choices are not all the same directory: the cases tell apart.
    assert len(set(expected.values())) >= 3


def imported_twice(tools: Tools, *words, stdin=None):
    """Imports, checks the report, imports again: the file stays as it was."""
    first = tools.hop("-import", *words, stdin=stdin)
    assert first.returncode == 0, first.stderr
    before = (tools.data / "use.hop").read_bytes()
    second = tools.hop("-import", *words, stdin=stdin)
    assert second.returncode == 0, second.stderr
    assert (tools.data / "use.hop").read_bytes() == before
    assert b" 0 new, 0 raised, " in second.stdout, second.stdout
    return first


def test_zoxide_list_piped_in(tools):
    needs("zoxide")
    tools.visit_all(lambda d: tools.run(["zoxide", "add", d]).check_returncode())
    listed = tools.run(["zoxide", "query", "--list", "--score"]).stdout
    shutil.rmtree(tools.root / "gone")  # after zoxide listed it (its listing leaves out what is gone)
    scores = {}
    for line in listed.decode().splitlines():
        score, path = line.strip().split(" ", 1)
        scores[path] = float(score)
    assert len(scores) == len(VISITS)
    assert listed.startswith(b" ")  # 0.4.3: whole scores right-aligned
    first = imported_twice(tools, "zoxide", "-", stdin=listed)
    assert b"1 that no longer exist left out" in first.stdout, first.stdout
    entries = {path: float(score) for path, score, _t in tools.use_file().entries}
    # The rule: four times zoxide's score, its visit just over a week old.
    assert entries == {p: 4 * s for p, s in scores.items() if not p.endswith("/gone")}

    def query(key, cwd):
        return tools.run(["zoxide", "query", key], cwd=cwd).stdout.decode().strip()
    check_landings(tools, query)


def test_autojump_txt_from_its_default_place(tools):
    needs("autojump")
    tools.visit_all(lambda d: tools.run(["autojump", "-a", d]).check_returncode())
    data = tools.home / ".local/share/autojump/autojump.txt"
    weights = {}
    for line in data.read_text().splitlines():
        weight, path = line.split("\t", 1)
        weights[path] = float(weight)
    assert len(weights) == len(VISITS)
    first = imported_twice(tools, "autojump")
    assert str(data).encode() not in first.stderr
    entries = {path: float(score) for path, score, _t in tools.use_file().entries}
    assert set(entries) == set(weights)
    for path, weight in weights.items():  # the weight kept to hundredths, times four
        assert round(entries[path] * 100) == 4 * math.floor(weight * 100 + 1e-6)

    def query(key, cwd):
        return tools.run(["autojump", key], cwd=cwd).stdout.decode().strip()
    check_landings(tools, query)


def test_fasd_data_file(tools):
    needs("fasd")
    tools.visit_all(lambda d: tools.run(["fasd", "-A", d]).check_returncode())
    ranks = {}
    for line in (tools.home / "fasd-data").read_text().splitlines():
        path, rank, stamp = line.rsplit("|", 2)
        ranks[path] = (float(rank), int(stamp))
    assert set(ranks) >= {str(tools.root / d) for d in VISITS}
    imported_twice(tools, "fasd")
    entries = {path: (round(float(score) * 100), int(t)) for path, score, t in tools.use_file().entries}
    # The rule: the rank is the score (to hundredths, at least one visit),
    # its time the last visit.
    assert entries == {p: (max(math.floor(r * 100 + 1e-6), 100), t) for p, (r, t) in ranks.items()}

    def query(key, cwd):
        return tools.run(["fasd", "-d", key], cwd=cwd).stdout.decode().strip()
    check_landings(tools, query)


def test_z_file_in_its_documented_format_and_foreign_files_refused(tools):
    needs()
    now = int(time.time())
    # A rank for each visit, the visits of the last hour: z's own weighing
    # (rank x4 within an hour) then orders them as the ranks do.
    lines = [f"{tools.root / d}|{n}|{now - 600}" for d, n in VISITS.items()]
    (tools.home / ".z").write_text("\n".join(lines) + "\n")
    first = imported_twice(tools, "z")
    assert b"1 that no longer exist left out" not in first.stdout  # gone is still there
    entries = {path: float(score) for path, score, _t in tools.use_file().entries}
    assert entries == {str(tools.root / d): float(n) for d, n in VISITS.items()}
    assert tools.hop("-q", "-r").returncode == 0
    assert lands(tools, "src", "music") == str(tools.root / "work/beta/src")
    assert lands(tools, "docs", ".") == str(tools.root / "notes/docs")

    # Files of another format, or none: their own status, nothing changed.
    before = (tools.data / "use.hop").read_bytes()
    (tools.home / "other.txt").write_text(f"10.0\t{tools.root / 'music'}\n")
    cases = [(("z", str(tools.home / "other.txt")), 46), (("fasd", str(tools.home / ".z") + "x"), 45),
             (("autojump", str(tools.home / ".z")), 46), (("zed",), 44), (("zoxide",), 44)]
    for words, status in cases:
        r = tools.hop("-import", *words)
        assert r.returncode == status, (words, r.stderr)
        assert r.stderr.startswith(b"hop: "), r.stderr
        assert (tools.data / "use.hop").read_bytes() == before
    binary = subprocess.run([str(HOP), "-import", "zoxide", "-"], input=bytes(range(256)) * 4,
                            env=tools.env, capture_output=True, timeout=60)
    assert binary.returncode == 46, binary.stderr
    assert b"Line 1 of \"standard input\"" in binary.stderr
    assert (tools.data / "use.hop").read_bytes() == before
    # A lone "-" stays the unknown option it was, but for import.
    assert tools.hop("-").returncode == 101
