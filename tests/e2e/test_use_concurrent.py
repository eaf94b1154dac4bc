"""Recording visits from many consoles at once: 8 processes record 30
different directories each into one UseFile (use.hop) at the same time, with
build/hop on POSIX and with hopi386.exe under Wine, and every one of the 240
visits must be kept, each exactly once. 8 processes that each land twice
and then move on end every landing: each of the 16 stays is counted, none
lost. And hop.exe, alone under DOSBox, records with DOS's clock."""

import calendar
import subprocess
import time

from posixbed import HOP, new_bed
from usefile import UseFile
WORKERS = 8
VISITS = 30


def recorded(raw: bytes) -> dict:
    """The UseFile's entries: path -> score as written (the landing's lines
    and what was learned left out)."""
    entries = {}
    for path, score, _time in UseFile(raw).entries:
        assert path not in entries, f"{path} recorded twice"
        entries[path] = score
    return entries


def test_posix_runs_at_once_lose_no_visit(tmp_path):
    bed = new_bed(tmp_path, tree=(), install=None)
    root = bed.root
    data = bed.data / "hop"  # not there yet: the runs make it
    dirs = [[root / f"w{w}" / f"d {i:02d}" for i in range(VISITS)] for w in range(WORKERS)]
    for group in dirs:
        for d in group:
            d.mkdir(parents=True)
    env = {**bed.env, "HOPDATADIR": str(data)}
    loop = 'for d in "$@"; do "$HOP" -q -add "$d" || echo "failed: $d" >&2; done'
    workers = [subprocess.Popen(["bash", "--norc", "-c", loop, "loop", *map(str, group)],
                                env={**env, "HOP": str(HOP)}, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
               for group in dirs]
    outputs = [w.communicate(timeout=120) for w in workers]
    assert [w.returncode for w in workers] == [0] * WORKERS
    assert outputs == [(b"", b"")] * WORKERS
    entries = recorded((data / "use.hop").read_bytes())
    assert entries == {str(d): "1.00" for group in dirs for d in group}
    # Only the programs' own files stay: no temporary file is left.
    assert sorted(p.name for p in data.iterdir()) == ["use.hop", "use.lck"]


def learned_lines(raw: bytes) -> list:
    return [line for line in raw.decode("utf-8").splitlines()
            if line.startswith(("stays ", "landing ", "from ", "offer "))]


# Each worker lands twice, each time on a directory its key alone holds (the
# only match offered), and records a visit elsewhere after each landing.
# Whatever comes next in the file, another's landing or a visit, ends a
# landing: the 16 landings are 16 stays.
LANDINGS = 2


def test_posix_runs_at_once_lose_no_stay(tmp_path):
    bed = new_bed(tmp_path, tree=(), install=None)
    root, data = bed.root, bed.data
    targets = [[root / f"w{w}" / f"key-{w}-{i}" for i in range(LANDINGS)] for w in range(WORKERS)]
    visits = [[root / f"w{w}" / f"visit {i}" for i in range(LANDINGS)] for w in range(WORKERS)]
    for d in (*sum(targets, []), *sum(visits, [])):
        d.mkdir(parents=True)
    env = {**bed.env, "HOP": str(HOP)}
    assert bed.hop("-q", "-r").returncode == 0
    loop = ('while [ $# -gt 0 ]; do key=$1 visit=$2; shift 2; '
            '"$HOP" -q "$key" >/dev/null || echo "failed: $key" >&2; '
            '"$HOP" -q -add "$visit" || echo "failed: $visit" >&2; done')
    workers = [subprocess.Popen(["bash", "--norc", "-c", loop, "loop",
                                 *[str(x) for i in range(LANDINGS)
                                   for x in (targets[w][i].name, visits[w][i])]],
                                env=env, cwd=root, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
               for w in range(WORKERS)]
    outputs = [w.communicate(timeout=120) for w in workers]
    assert [w.returncode for w in workers] == [0] * WORKERS
    assert outputs == [(b"", b"")] * WORKERS
    raw = (data / "use.hop").read_bytes()
    assert learned_lines(raw) == [f"stays {WORKERS * LANDINGS}"]
    assert recorded(raw) == {str(d): "1.00" for d in (*sum(targets, []), *sum(visits, []))}


def test_wine_consoles_at_once_lose_no_stay(wine):
    from test_concurrent_wine import with_temp

    wine.tree({**{f"W{w}/KEY{w}X{i}/": None for w in range(WORKERS) for i in range(LANDINGS)},
               **{f"W{w}/V{i}/": None for w in range(WORKERS) for i in range(LANDINGS)},
               "TMP/": None})
    r = wine.run("/install", "/q", "/f", cwd="TOOLS")
    assert r.status == 127, r.stderr
    assert wine.run("/q", "/r").status == 127
    hop = r"call M:\TOOLS\hop.bat"
    # A landing ends hop.bat with 0. (/add ends with 127, which Wine's
    # `call` turns into 1: what it recorded is checked below.)
    shells = [wine.start_shell(with_temp([line for i in range(LANDINGS) for line in (
        f"{hop} key{w}x{i}", f"if errorlevel 1 echo landing {i} failed",
        f"{hop} /add M:\\W{w}\\V{i}")]), f"stay{w}") for w in range(WORKERS)]
    results = [s.finish(timeout=300) for s in shells]
    assert [(r.out, r.err) for r in results] == [(b"", b"")] * WORKERS
    raw = wine.read("TOOLS\\use.hop")
    assert learned_lines(raw) == [f"stays {WORKERS * LANDINGS}"]
    assert recorded(raw) == {f"M:\\W{w}\\{name}{i}": "1.00" for w in range(WORKERS)
                             for i in range(LANDINGS) for name in (f"KEY{w}X", "V")}


def test_wine_consoles_at_once_lose_no_visit(wine):
    wine.tree({f"W{w}/D{i}/": None for w in range(WORKERS) for i in range(10, 10 + VISITS)})
    shells = [wine.start_shell([f"for /l %%i in (10,1,{9 + VISITS}) do "
                                f"{wine.program} /q /add M:\\W{w}\\D%%i"], f"add{w}")
              for w in range(WORKERS)]
    results = [s.finish(timeout=300) for s in shells]
    assert [(r.status, r.out, r.err) for r in results] == [(127, b"", b"")] * WORKERS
    raw = wine.read("TOOLS\\use.hop")
    # Every line ended as the system ends lines; one an entry, and the moves
    # between the visits, which each console made one after another.
    assert raw.count(b"\n") == raw.count(b"\r\n")
    use = UseFile(raw)
    assert len(use.entries) == WORKERS * VISITS
    assert 0 < len(use.moves) <= WORKERS * VISITS
    entries = recorded(raw)
    assert entries == {f"M:\\W{w}\\D{i}": "1.00"
                       for w in range(WORKERS) for i in range(10, 10 + VISITS)}
    left = sorted(p.name for p in wine.path("TOOLS").iterdir())
    assert left == ["dohop.bat", "hopi386.exe", "use.hop", "use.lck"]


def test_dos_records_a_visit_at_dos_s_time(dos_bed):
    """hop.exe runs alone, so its lock is no file; its clock is DOS's date
    and time (the host's local time in DOSBox), read as UTC."""
    from dosbed import HOP_EXE, DosCase

    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, "TWO/": None})
    before = calendar.timegm(time.localtime())
    results = dos_bed.run([DosCase(r"C:\TOOLS\HOP.EXE", r"/q /add C:\WORK", cwd="C:\\"),
                           DosCase(r"C:\TOOLS\HOP.EXE", r"/q /add WORK", cwd="C:\\"),
                           DosCase(r"C:\TOOLS\HOP.EXE", r"/q /add C:\TWO", cwd="C:\\")])
    after = calendar.timegm(time.localtime())
    assert [(r.status, r.out, r.err) for r in results] == [(127, b"", b"")] * 3
    raw = dos_bed.read("C", r"TOOLS\USE.HOP")
    lines = raw.decode("latin-1").split("\r\n")
    assert lines[-1] == "" and len(lines) == 3, raw
    scores, times, paths = zip(*(line.split(" ", 2) for line in lines[:-1]))
    assert (scores, paths) == (("2.00", "1.00"), ("C:\\WORK", "C:\\TWO"))
    for t in times:
        assert before - 2 <= int(t) <= after + 2
    assert not dos_bed.exists("C", r"TOOLS\USE.LCK")
