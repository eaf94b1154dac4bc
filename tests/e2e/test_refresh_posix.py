"""The tree's side file and its refresh on POSIX: the root it records and a
changed HOPROOT, the refresh of what changed, the pair that an interrupted
writer leaves, and the refresh that the hook's -add starts in the
background."""

import os
import random
import signal
import subprocess
import time

from posixbed import Bed, HOP


PAST = 1700000000  # 2023-11-14: long before any scan of a test


def old_times(root):
    """Every directory below root (and root) dated PAST, so that no refresh
    takes it for one changed within the clock's granularity."""
    past = PAST
    for dirpath, dirnames, _ in os.walk(root):
        os.utime(dirpath, (past, past))


def side(bed):
    return (bed.data / "dirinfo").read_text().splitlines()


def test_side_file_records_the_root_and_a_new_root_rescans_once(tmp_path):
    bed = Bed(tmp_path)
    assert bed.hop("-r").returncode == 0
    assert f"root {bed.root}" in side(bed)
    assert len(bed.tree_lines()) == 9
    # The TreeFile keeps its format: one path a line, nothing else.
    assert all(line.startswith(str(bed.root) + "/") for line in bed.tree_lines())
    narrow = bed.root / "src"
    result = bed.hop("-l", "hop", env={"HOPROOT": str(narrow)})
    assert result.returncode == 0, result.stderr
    assert f"root {narrow}" in side(bed)
    assert sorted(bed.tree_lines()) == [f"{narrow}/hop", f"{narrow}/hopper"]
    # Once: the next call with the same root does not scan again.
    before = (bed.data / "dirtree").stat().st_mtime_ns
    assert bed.hop("-l", "hop", env={"HOPROOT": str(narrow)}).returncode == 0
    assert (bed.data / "dirtree").stat().st_mtime_ns == before


def test_a_tree_without_side_file_of_another_root_is_scanned_again(tmp_path):
    bed = Bed(tmp_path)
    (bed.data / "dirtree").write_text("/usr\n/usr/lib\n")
    result = bed.hop("-l", "hops")
    assert result.returncode == 0, result.stderr
    assert f"{bed.root}/users/anna/hops" in bed.tree_lines()
    # One written by hand inside the root is taken as it stands.
    (bed.data / "dirinfo").unlink()
    (bed.data / "dirtree").write_text(f"{bed.root}/only\n")
    assert bed.hop("-l", "only").stdout.decode().strip().endswith(f"{bed.root}/only")


def test_refresh_finds_new_and_drops_removed_directories_listing_only_changed_ones(tmp_path):
    bed = Bed(tmp_path, tree=[f"d{i}/e{j}" for i in range(20) for j in range(5)])
    old_times(bed.root)
    assert bed.hop("-r").returncode == 0
    (bed.root / "d3/e1/new/deeper").mkdir(parents=True)
    (bed.root / "d7/e2").rmdir()
    result = bed.hop("-v", "-refresh")
    assert result.returncode == 0, result.stderr
    lines = bed.tree_lines()
    assert f"{bed.root}/d3/e1/new/deeper" in lines
    assert f"{bed.root}/d7/e2" not in lines
    assert len(lines) == 20 + 100 + 2 - 1
    # d3/e1 and d7 changed: two listings of the 121 directories asked (the
    # new subtree is walked whole).
    assert b"2 directories listed again of 121" in result.stderr
    # Nothing changed since (the new directories dated back too): nothing listed.
    old_times(bed.root)
    assert bed.hop("-refresh").returncode == 0
    result = bed.hop("-v", "-refresh")
    assert b"hop: Refreshed the tree: 0 directories listed again" in result.stderr, result.stderr
    assert bed.tree_lines() == lines


def test_a_directory_changed_within_the_granularity_is_listed_at_the_next_refresh(tmp_path):
    bed = Bed(tmp_path, tree=["a/b", "c"])
    old_times(bed.root)
    os.utime(bed.root / "a", None)  # now: within the granularity of the scan's start
    assert bed.hop("-r").returncode == 0
    old_times(bed.root / "c")
    result = bed.hop("-v", "-refresh")
    # a is listed again although its time is as recorded.
    assert b"directories listed again" in result.stderr
    assert int(result.stderr.split(b"Refreshed the tree: ")[1].split()[0]) >= 1


def test_untrusted_times_and_a_clock_gone_back_walk_the_whole_tree(tmp_path):
    bed = Bed(tmp_path)
    assert bed.hop("-r").returncode == 0
    text = (bed.data / "dirinfo").read_text()
    # A pair written "in the future": the clock has gone back since.
    written = [line for line in text.splitlines() if line.startswith("written ")][0]
    (bed.data / "dirinfo").write_text(text.replace(written, "written 4000000000"))
    stamp = os.stat(bed.data / "dirtree")
    result = bed.hop("-v", "-refresh")
    assert b"The whole tree is walked: no side file" in result.stderr or \
        b"The whole tree is walked: the clock went back" in result.stderr, result.stderr


def test_a_miss_refreshes_and_then_finds_a_new_directory(tmp_path):
    bed = Bed(tmp_path)
    assert bed.hop("-r").returncode == 0
    (bed.root / "tmp/freshly").mkdir()
    result = bed.hop("-l", "freshly")
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode().strip().endswith(f"{bed.root}/tmp/freshly")


def pair_is_whole(bed, generations):
    tree = (bed.data / "dirtree").read_bytes()
    assert tree in generations, "the TreeFile is neither the old one nor a new one"
    # The side file that a reader takes describes that TreeFile.
    info = bed.data / "dirinfo"
    stat = os.stat(bed.data / "dirtree")
    for candidate in (info, bed.data / "newinfo"):
        if candidate.exists():
            lines = candidate.read_text().splitlines()
            tree_line = [line for line in lines if line.startswith("tree ")][0].split()
            if int(tree_line[1]) == stat.st_size and int(tree_line[2]) == stat.st_mtime_ns:
                times = int([line for line in lines if line.startswith("times ")][0].split()[1])
                assert times == len(tree.splitlines()) + 1
                return
    raise AssertionError("no side file describes the TreeFile")


def test_kill_at_random_moments_leaves_an_old_or_a_new_pair(tmp_path):
    bed = Bed(tmp_path, tree=[f"d{i}/e{j}/f{k}" for i in range(40) for j in range(10) for k in range(40)])
    assert bed.hop("-r").returncode == 0
    started = time.monotonic()
    assert bed.hop("-q", "-r").returncode == 0
    whole = time.monotonic() - started
    old = (bed.data / "dirtree").read_bytes()
    rng = random.Random(30)
    for round in range(20):
        (bed.root / f"d{round}/added{round}").mkdir()
        process = subprocess.Popen([str(HOP), "-q", "-r" if round % 2 else "-refresh"], cwd=bed.root,
                                   env=bed.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, whole * 1.2))
        process.send_signal(signal.SIGKILL)
        process.wait()
        seen = (bed.data / "dirtree").read_bytes()
        pair_is_whole(bed, {old, seen})
        # The generation that the killed writer was writing, written whole.
        assert bed.hop("-q", "-r").returncode == 0
        new = (bed.data / "dirtree").read_bytes()
        assert seen in (old, new), f"round {round}: a TreeFile of neither generation"
        pair_is_whole(bed, {new})
        old = new


def test_add_starts_one_refresh_in_the_background_when_the_tree_is_old(tmp_path):
    bed = Bed(tmp_path)
    assert bed.hop("-r").returncode == 0
    text = (bed.data / "dirinfo").read_text()
    written = [line for line in text.splitlines() if line.startswith("written ")][0]
    (bed.data / "dirinfo").write_text(text.replace(written, f"written {int(time.time()) - 3600}"))
    os.utime(bed.data / "dirtree", ns=(os.stat(bed.data / "dirtree").st_atime_ns,
                                       os.stat(bed.data / "dirtree").st_mtime_ns))
    (bed.root / "tmp/background").mkdir()
    # Two consoles at once: one refresh runs.
    started = time.monotonic()
    a = subprocess.Popen([str(HOP), "-add", str(bed.root / "tmp")], cwd=bed.root, env=bed.env)
    b = subprocess.Popen([str(HOP), "-add", str(bed.root / "src")], cwd=bed.root, env=bed.env)
    assert a.wait(timeout=10) == 0 and b.wait(timeout=10) == 0
    assert time.monotonic() - started < 2
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and f"{bed.root}/tmp/background" not in bed.tree_lines():
        time.sleep(0.05)
    assert f"{bed.root}/tmp/background" in bed.tree_lines()
    # Fresh now: another -add starts nothing.
    before = (bed.data / "dirtree").stat().st_mtime_ns
    assert bed.hop("-add", str(bed.root)).returncode == 0
    time.sleep(0.5)
    assert (bed.data / "dirtree").stat().st_mtime_ns == before
    # An age of 0 turns it off; a word that is no number is refused.
    (bed.data / "dirinfo").write_text((bed.data / "dirinfo").read_text().replace(
        [line for line in side(bed) if line.startswith("written ")][0], "written 1000"))
    assert bed.hop("-refresh", "age", "0", "-add", str(bed.root)).returncode == 0
    time.sleep(0.5)
    assert (bed.data / "dirtree").stat().st_mtime_ns == before


def test_the_first_scan_names_its_root_on_a_terminal_only(tmp_path):
    bed = Bed(tmp_path)
    import pty
    leader, follower = pty.openpty()
    try:
        result = subprocess.run([str(HOP), "-l", "hops"], cwd=bed.root, env=bed.env, stdout=subprocess.PIPE,
                                stderr=follower, timeout=60)
        os.close(follower)
        follower = -1
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    finally:
        if follower >= 0:
            os.close(follower)
        os.close(leader)
    assert result.returncode == 0
    assert f"hop: First scan of the tree, from {bed.root} (HOPROOT)".encode() in shown
    assert shown.count(b"First scan") == 1
    # Not on a pipe, and never again for the same tree.
    (bed.data / "dirtree").unlink()
    assert b"First scan" not in bed.hop("-l", "hops").stderr


def test_refresh_age_needs_a_number_and_a_held_lock_starts_nothing(tmp_path):
    import fcntl
    bed = Bed(tmp_path)
    result = bed.hop("-refresh", "age", "soon", "-add", str(bed.root))
    assert result.returncode == 112
    assert b"needs a whole number of minutes" in result.stderr
    assert bed.hop("-r").returncode == 0
    (bed.data / "hop.cfg").write_text("-refresh age 1\n")
    text = (bed.data / "dirinfo").read_text()
    written = [line for line in text.splitlines() if line.startswith("written ")][0]
    (bed.data / "dirinfo").write_text(text.replace(written, f"written {int(time.time()) - 120}"))
    (bed.root / "tmp/locked").mkdir()
    with open(bed.data / "treelck", "r+") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX)  # as a refresh that runs holds it
        assert bed.hop("-add", str(bed.root)).returncode == 0
        time.sleep(0.5)
        assert f"{bed.root}/tmp/locked" not in bed.tree_lines()
    # Older than hop.cfg's one minute, with the lock free: refreshed.
    assert bed.hop("-add", str(bed.root)).returncode == 0
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and f"{bed.root}/tmp/locked" not in bed.tree_lines():
        time.sleep(0.05)
    assert f"{bed.root}/tmp/locked" in bed.tree_lines()
