"""hopi386.exe under Wine: many consoles at once on one installation.

Several cmd.exe processes type their own key through one hop.bat for many
rounds while rescans of the same drive run beside them: each must land
where its own key leads, and no run may fail or leave a file behind.
"""

import os
import shutil
import signal
import threading
import time

import pytest

WINDOWS = 6
ROUNDS = 12
RESCANNERS = 2
RESCANS = 6
KEYS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot"][:WINDOWS]
TEMP = "TMP"  # %TEMP% of every shell: M:\TMP


def concurrent_tree(wine):
    """Two whole-name matches per key (M:\\ONE\\KEY, M:\\TWO\\KEY), so that the
    rounds of one window alternate between them, and 1,000 more directories
    that make each rescan take a while."""
    entries = {f"{top}/{key.upper()}/": None for top in ("ONE", "TWO") for key in KEYS}
    entries[TEMP + "/"] = None
    wine.tree(entries)
    for i in range(40):
        for j in range(25):
            os.makedirs(wine.path(f"FILL\\D{i:02d}\\S{j:02d}"))


def window_lines(key, rounds):
    """A console that types "hop KEY" rounds times and shows where it stands
    after each."""
    return ["cd /d M:\\",
            f"for /l %%i in (1,1,{rounds}) do call :round",
            "goto :eof",
            ":round",
            f"call M:\\TOOLS\\hop.bat {key}",
            "cd",
            "goto :eof"]


def rescanner_lines(count):
    return [f"for /l %%i in (1,1,{count}) do M:\\TOOLS\\hopi386.exe /q /r"]


def tree_order(path):
    return [part.upper() for part in path.split("\\") if part]


def wrong_landings(key, landed):
    """How many landings are not where "hop KEY" leads from where the
    window stood before it: the key's next target after that directory in
    the TreeFile's order (a depth-first walk, names sorted), wrapping round."""
    targets = [f"M:\\ONE\\{key.upper()}", f"M:\\TWO\\{key.upper()}"]
    wrong, before = 0, "M:\\"
    for here in landed:
        after = [t for t in targets if tree_order(t) > tree_order(before)]
        if here != (after or targets)[0]:
            wrong += 1
        before = here
    return wrong


class TreeWatcher(threading.Thread):
    """Reads the TreeFile over and over while the runs go on and keeps every
    content that differs from the whole walk."""

    def __init__(self, path, whole):
        super().__init__(daemon=True)
        self.path, self.whole = path, whole
        self.reads, self.torn = 0, []
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            try:
                content = self.path.read_bytes()
            except FileNotFoundError:
                content = b"<missing>"
            self.reads += 1
            if content != self.whole and len(self.torn) < 5:
                self.torn.append(content[:200])
            time.sleep(0.002)


@pytest.fixture
def installed(wine):
    concurrent_tree(wine)
    r = wine.run("/install", "/q", cwd="TOOLS")
    assert r.status == 127, r.stderr
    r = wine.run("/r")
    assert r.status == 127, r.stderr
    return wine


def with_temp(lines, folder=TEMP):
    """A shell's lines with %TEMP% on the test's drive. (Wine sets TEMP and
    TMP from its own settings when a process starts, whatever the Linux
    environment holds.)"""
    folder = folder.replace("%", "%%")
    return [f'set "TEMP=M:\\{folder}"', f'set "TMP=M:\\{folder}"', *lines]


def leftovers(wine):
    """Files that no finished run should leave: anything in %TEMP%, and in
    the data directory anything but the programs' own files."""
    own = {"hopi386.exe", "hop.bat", "hop.cfg", "dirtree.M", "dirinfo.M", "treelck.M", "back.hop",
           "home.hop", "dohop.bat"}
    left = [f"TMP\\{p.name}" for p in wine.path(TEMP).iterdir()]
    left += [f"TOOLS\\{p.name}" for p in wine.path("TOOLS").iterdir() if p.name not in own]
    return left


def test_consoles_at_once_each_land_in_their_own_targets_beside_rescans(installed):
    wine = installed
    whole = wine.read("TOOLS\\dirtree.M")
    watcher = TreeWatcher(wine.path("TOOLS\\dirtree.M"), whole)
    watcher.start()
    started = time.monotonic()
    windows = [wine.start_shell(with_temp(window_lines(key, ROUNDS)), f"win{i}")
               for i, key in enumerate(KEYS)]
    rescanners = [wine.start_shell(with_temp(rescanner_lines(RESCANS)), f"scan{i}")
                  for i in range(RESCANNERS)]
    results = [w.finish(timeout=240) for w in windows]
    scans = [s.finish(timeout=240) for s in rescanners]
    elapsed = time.monotonic() - started
    watcher.stop.set()
    watcher.join()

    wrong = failed = 0
    report = []
    for key, r in zip(KEYS, results):
        landed = r.lines
        # A failed run shows on standard error (hop's message or cmd's).
        misses = wrong_landings(key, landed) + ROUNDS - len(landed)
        errors = [line for line in r.stderr.splitlines() if line.strip()]
        wrong += misses
        failed += len(errors)
        if misses or errors:
            report.append(f"{key}: landed {landed}, errors {errors}")
    scan_errors = [line for s in scans for line in s.stderr.splitlines() if line.strip()]
    print(f"\n{WINDOWS} windows x {ROUNDS} rounds, {RESCANNERS} x {RESCANS} rescans beside "
          f"them: {wrong} wrong landings, {failed} failed runs, {len(scan_errors)} failed "
          f"rescans, {watcher.reads} TreeFile reads, {len(watcher.torn)} not whole; "
          f"{elapsed:.1f} s")
    assert (wrong, failed, scan_errors) == (0, 0, []), "\n".join(report)
    assert watcher.torn == [] and watcher.reads > 0
    assert wine.read("TOOLS\\dirtree.M") == whole
    # back.hop: one whole line, the start of some window's last change.
    starts = {"M:\\"} | {f"M:\\{top}\\{key.upper()}" for top in ("ONE", "TWO") for key in KEYS}
    assert wine.read("TOOLS\\back.hop").decode().removesuffix("\r\n") in starts
    assert leftovers(wine) == []


# ---- each call's own ResultBatch ---------------------------------------------------------

OLD_FORMAT_LAUNCHER = "".join(line + "\r\n" for line in [
    "@echo off",
    'if not "Windows_NT"=="%OS%" goto DOS',
    r"M:\TOOLS\hopi386.exe %1 %2 %3 %4 %5 %6 %7 %8 %9",
    "goto Do",
    ":DOS",
    r"M:\TOOLS\hop.exe %1 %2 %3 %4 %5 %6 %7 %8 %9",
    ":Do",
    r"M:\TOOLS\dohop.bat"])


def test_a_hop_bat_of_the_earlier_format_still_lands_through_dohop_bat(installed):
    wine = installed
    wine.tree({"OLD/hop.bat": OLD_FORMAT_LAUNCHER})
    s = wine.shell(with_temp([r"call M:\OLD\hop.bat alpha", "cd",
                              r"call M:\OLD\hop.bat alpha", "cd"]))
    assert s.lines == ["M:\\ONE\\ALPHA", "M:\\TWO\\ALPHA"], s.stderr
    assert s.stderr == ""
    assert s.result_batch.lines == ["M:", 'cd "M:\\TWO\\ALPHA"']
    assert leftovers(wine) == []


def test_a_name_another_call_holds_ends_the_run_at_once_with_a_status_for_another_try(installed):
    wine = installed
    wine.tree({"TMP/hop~1-0.bat": "M:\r\ncd \"M:\\TWO\\BRAVO\"\r\n"})
    back = wine.read("TOOLS\\back.hop")
    statuses = set()
    for _ in range(3):
        r = wine.run("alpha", env={"HOPRESULT": "M:\\TMP\\hop~1-0.bat"})
        assert 200 <= r.status < 250 and r.out == b"" and r.err == b""
        statuses.add(r.status)
    # Nothing was done: the other call's file, back.hop and dohop.bat stay.
    assert wine.read("TMP\\hop~1-0.bat") == b"M:\r\ncd \"M:\\TWO\\BRAVO\"\r\n"
    assert wine.read("TOOLS\\back.hop") == back
    assert r.result_batch.raw == b""

    r = wine.run("alpha", env={"HOPRESULT": "M:\\TMP\\hop~2-0.bat"})
    assert (r.status, r.err) == (0, b"")
    assert r.file("TMP\\hop~2-0.bat").lines == ["M:", 'cd "M:\\ONE\\ALPHA"']
    assert r.result_batch.raw == b""


def test_a_temp_folder_that_cannot_hold_the_result_batch_is_named_and_hop_bat_stays_put(
        installed):
    wine = installed
    s = wine.shell(with_temp([r"call M:\TOOLS\hop.bat alpha", "cd"], "GONE"))
    assert s.lines == ["M:\\"]
    assert s.stderr.splitlines()[0].startswith("hop: Unable to open M:\\GONE\\hop~")
    assert len(s.stderr.splitlines()) == 1
    assert not wine.exists("GONE")


# Without '%': Wine's cmd.exe expands variables again inside an expanded
# value ("%TEMP%" holding "%OS%"), which Windows' does not.
@pytest.mark.parametrize("folder", ["Temp Files", "R&D ^ (v2) x!"])
def test_a_temp_folder_whose_name_cmd_would_split_still_carries_the_change(installed, folder):
    wine = installed
    wine.tree({folder + "/": None})
    s = wine.shell(with_temp([r"call M:\TOOLS\hop.bat alpha", "cd",
                              r"call M:\TOOLS\hop.bat alpha", "cd"], folder))
    assert s.lines == ["M:\\ONE\\ALPHA", "M:\\TWO\\ALPHA"], s.stderr
    assert s.stderr == ""
    assert list(wine.path(folder).iterdir()) == []


def windows_processes(wine, name):
    """Linux pids of the Wine processes of this bed whose command line
    names name."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if name.encode() in cmdline and \
                f"WINEPREFIX={wine.bed.prefix}".encode() in environ:
            found.append(int(entry))
    return found


def test_a_run_killed_under_hop_bat_leaves_no_file_once_a_normal_run_follows(installed):
    wine = installed
    for i in range(20):
        for j in range(25):
            for k in range(20):
                os.makedirs(wine.path(f"BIG\\D{i:02d}\\S{j:02d}\\L{k:02d}"))
    window = wine.start_shell(with_temp([r"call M:\TOOLS\hop.bat /r", "cd"]), "killed")
    deadline = time.monotonic() + 60
    temps = []
    while not temps and time.monotonic() < deadline:
        temps = list(wine.path("TOOLS").glob("dirtree.~M-*"))
        time.sleep(0.01)
    assert temps, "the rescan never began its TreeFile"
    [pid] = windows_processes(wine, "hopi386.exe")
    os.kill(pid, signal.SIGKILL)
    r = window.finish()
    # hop.bat went on: it ran the empty ResultBatch and deleted it.
    assert r.lines == ["M:\\"]
    assert [p.name for p in wine.path(TEMP).iterdir()] == []
    assert [p.name for p in wine.path("TOOLS").glob("dirtree.~M-*")] == [temps[0].name]

    shutil.rmtree(wine.path("BIG"))
    s = wine.shell(with_temp([r"call M:\TOOLS\hop.bat alpha", "cd"]))
    assert s.lines == ["M:\\ONE\\ALPHA"] and s.stderr == ""
    assert leftovers(wine) == []


def test_runs_writing_home_hop_and_hop_cfg_at_once_never_fail_and_the_last_one_wins(installed):
    wine = installed
    homes = [f"M:\\ONE\\{key.upper()}" for key in KEYS[:4]]
    configs = {"/q": b"/q \r\n", "/ex": b"/q \r\n/ex \r\n"}
    for i in range(2):
        wine.tree({f"INST{i}/": None})
    shells = [wine.start_shell(
        [f"for /l %%i in (1,1,10) do M:\\TOOLS\\hopi386.exe /q /define home {home}"], f"home{i}")
        for i, home in enumerate(homes)]
    shells += [wine.start_shell(
        [f"cd /d M:\\INST{i}", f"for /l %%i in (1,1,10) do M:\\TOOLS\\hopi386.exe /install {words}"],
        f"inst{i}") for i, words in enumerate(["/q", "/q /ex"])]
    results = [s.finish(timeout=120) for s in shells]
    assert [r.stderr for r in results] == [""] * len(shells)
    assert [r.stdout for r in results] == [""] * len(shells)
    assert wine.read("TOOLS\\home.hop").decode().removesuffix("\r\n") in homes
    assert wine.read("TOOLS\\hop.cfg") in configs.values()
    assert leftovers(wine) == []


def test_result_batches_left_a_day_ago_by_stopped_calls_are_removed_and_nothing_else(installed):
    # hop.bat stopped between the program and its del (Ctrl-C answered with
    # Y) leaves its file; a later call removes those not written for a day.
    wine = installed
    day_ago = time.time() - 25 * 3600
    left = {"hop~111-0.bat": day_ago, "hop~222--1073741510.bat": day_ago,
            "hop~333-0.bat": time.time() - 3600,  # may still be a live call's
            "hopper.bat": day_ago, "hop~x1.bat": day_ago, "hop~444-0.txt": day_ago}
    for name, when in left.items():
        wine.tree({f"{TEMP}/{name}": "cd \\\r\n"})
        os.utime(wine.path(f"{TEMP}\\{name}"), (when, when))
    s = wine.shell(with_temp([r"call M:\TOOLS\hop.bat alpha", "cd"]))
    assert s.lines == ["M:\\ONE\\ALPHA"] and s.stderr == ""
    assert {p.name for p in wine.path(TEMP).iterdir()} == {
        "hop~333-0.bat", "hop~444-0.txt", "hop~x1.bat", "hopper.bat"}

    # A console whose hop.bat was stopped keeps HOPRESULT: once its file is
    # that old, the program started there directly takes the name again.
    wine.tree({f"{TEMP}/hop~555-0.bat": "cd \\\r\n"})
    os.utime(wine.path(f"{TEMP}\\hop~555-0.bat"), (day_ago, day_ago))
    r = wine.run("/q", "/r", env={"HOPRESULT": f"M:\\{TEMP}\\hop~555-0.bat"})
    assert (r.status, r.err) == (127, b"")
    assert wine.read(f"{TEMP}\\hop~555-0.bat") == b""
