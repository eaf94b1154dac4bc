"""hopi386.exe under Wine: data files stay whole when a rescan is interrupted
or a disk is full.

Every data file is written to a temporary file beside it that carries the
process id ("dirtree.~M-1234", "back.~op-1234", "home.~op-1234",
"hop.~fg-1234") and put in place only when it is whole. Ctrl-C (SIGINT to
the Windows process, which Wine turns into CTRL_C_EVENT) deletes the
temporary file and ends the run with status 130. A run killed outright
leaves its temporary file behind; nothing ever reads it, and the next run
that writes a data file removes it, its process being gone.
"""

import os
import shutil
import signal
import subprocess
import time

import pytest

OLD_TREE = b"M:\\OLD\r\nM:\\OLD\\KEPT\r\n"
TREE_TEMP = "dirtree.~M-*"  # in TOOLS
FIRST_FLUSH = 65536  # the program writes a file in pieces of this size


def make_big_tree(wine, top="BIG", counts=(20, 25, 40)):
    """counts[0] x counts[1] x counts[2] directories below M:\\top (20,000
    by default: the scan takes seconds, its first piece lands early)."""
    base = wine.path(top)
    a, b, c = counts
    for i in range(a):
        for j in range(b):
            for k in range(c):
                os.makedirs(base / f"D{i:02d}" / f"S{j:02d}" / f"L{k:02d}")


def start_rescan_and_wait_for_a_growing_temp(wine):
    """Starts /r and returns it once the temporary TreeFile holds its first
    piece, that is, half way through the walk."""
    started = wine.start("/r")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if started.proc.poll() is not None:
            pytest.fail(f"the rescan ended before it could be interrupted: {started.finish()}")
        temps = temp_files(wine)
        if temps and temps[0].stat().st_size >= FIRST_FLUSH:
            return started
        time.sleep(0.005)
    started.proc.kill()
    pytest.fail("the temporary TreeFile never grew")


def temp_files(wine, pattern=TREE_TEMP):
    return sorted(wine.path("TOOLS").glob(pattern))


@pytest.fixture
def big_drive(wine):
    make_big_tree(wine)
    wine.tree({"TOOLS/dirtree.M": OLD_TREE, "TOOLS/dohop.bat": "M:\r\ncd \"M:\\OLD\"\r\n"})
    return wine


# ---- interrupts ------------------------------------------------------------------------

def test_ctrl_c_during_a_rescan_keeps_the_old_tree_file_and_ends_with_130(big_drive):
    wine = big_drive
    started = start_rescan_and_wait_for_a_growing_temp(wine)
    os.kill(started.pid, signal.SIGINT)
    r = started.finish()
    assert r.status == 130
    assert r.tree_file().raw == OLD_TREE
    assert temp_files(wine) == []
    assert r.result_batch.raw == b""
    assert r.err == b""


def test_a_killed_rescan_leaves_the_old_tree_file_and_the_next_run_that_writes_removes_its_temp(
        big_drive):
    wine = big_drive
    started = start_rescan_and_wait_for_a_growing_temp(wine)
    os.kill(started.pid, signal.SIGKILL)
    r = started.finish()
    assert r.status == -signal.SIGKILL
    assert r.tree_file().raw == OLD_TREE
    assert r.result_batch.raw == b""
    [stale] = temp_files(wine)
    assert stale.stat().st_size >= FIRST_FLUSH  # the cut-off walk

    # A search reads only the TreeFile: the stale temporary file is ignored.
    r = wine.run("/n", "kept")
    assert r.status == 10 and r.err == b'hop: Unable to change to "M:\\OLD\\KEPT".\r\n'
    assert temp_files(wine) == [stale]

    # The next write of any data file removes it: its process is gone.
    r = wine.run("/q", "/define", "home", "M:\\BIG")
    assert (r.status, r.home_file.lines) == (127, ["M:\\BIG"])
    assert temp_files(wine, "*~*") == []

    shutil.rmtree(wine.path("BIG"))
    wine.tree({"SRC/KEPT/": None})
    r = wine.run("/r")
    assert r.status == 127
    assert r.tree_file().lines == ["M:\\SRC", "M:\\SRC\\KEPT", "M:\\TOOLS"]
    assert temp_files(wine, "*~*") == []
    r = wine.run("kept", cwd="TOOLS")
    assert (r.status, r.result_batch.lines) == (0, ["M:", 'cd "M:\\SRC\\KEPT"'])


# ---- full disk ---------------------------------------------------------------------------

OLD_DATA = {
    "dirtree.M": b"M:\\SRC\r\nM:\\TOOLS\r\n",
    "back.hop": b"M:\\OLD\r\n",
    "home.hop": b"M:\\OLD\\KEPT\r\n",
    "hop.cfg": b"/ex\r\n",
}


@pytest.fixture
def full_data_dir(wine):
    """M:\\DATA on a 64 KiB tmpfs that holds an old copy of every data file
    and is then filled to the last block. Skipped where mounting is not
    permitted."""
    data = wine.path("DATA")
    data.mkdir()
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(data)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if mounted.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: " + mounted.stdout.decode(errors="replace"))
    try:
        for name, content in OLD_DATA.items():
            (data / name).write_bytes(content)
        with open(data / "filler", "wb", buffering=0) as filler:
            try:
                while filler.write(b"\0" * 4096):
                    pass
            except OSError:  # no space left
                pass
        yield data
    finally:
        subprocess.run(["umount", "-l", str(data)])


@pytest.mark.parametrize("words, status, message", [
    (["/r"], 21, 'Can\'t create "M:\\DATA\\dirtree.M".'),
    (["src"], 27, 'Couldn\'t create "M:\\DATA\\back.hop".'),
    (["/define", "home", "M:\\SRC"], 24, 'Couldn\'t create "M:\\DATA\\home.hop".'),
    (["/install", "/q"], 20, "Can't create file hop.cfg"),
])
def test_a_full_disk_keeps_every_old_data_file_and_names_the_one_it_could_not_write(
        wine, full_data_dir, words, status, message):
    wine.tree({"SRC/": None})
    r = wine.run(*words, cwd="SRC", env={"HOPDATADIR": "M:\\DATA"})
    assert r.status == status
    assert r.err == b"hop: " + message.encode() + b"\r\n"
    for name, content in OLD_DATA.items():
        assert (full_data_dir / name).read_bytes() == content, name
    # Nothing new but, where a rescan was tried, the tree's empty lock file.
    left = sorted(p.name for p in full_data_dir.iterdir() if p.name != "treelck.M")
    assert left == sorted([*OLD_DATA, "filler"])
    assert r.result_batch.raw == b""
