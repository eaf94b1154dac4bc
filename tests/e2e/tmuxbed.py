"""A terminal that a test types into and reads as a person would: one tmux
server of the test's own (a private socket), one window per Pane.

    pane = Pane(tmp_path, "bash --norc", width=80, height=24, env={...}, cwd=dir)
    pane.wait_for("PROMPT$")
    pane.type("hop -i src"); pane.keys("Enter")    # send-keys -l, then a named key
    pane.wait_for("Key: src")
    rows = pane.screen()                           # capture-pane -p, one str a row
    pane.close()

keys() takes tmux's key names (Up, Down, PPage, NPage, Home, End, Enter,
Escape, BSpace, C-c). wait_for() polls the screen until a text (or a
predicate of the rows) holds and fails the test after a timeout, with the
screen in the message. pid() is the process id of the pane's first process;
descendants(pid) walks /proc for the processes below it, so that a test can
signal exactly the one it started.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest


def tmux_available() -> bool:
    return shutil.which("tmux") is not None


class Pane:
    _count = 0

    def __init__(self, scratch: Path, command: str, width: int = 80, height: int = 24,
                 env: dict | None = None, cwd: Path | None = None):
        if not tmux_available():
            pytest.skip("tmux is not installed")
        Pane._count += 1
        self.socket = f"hop-test-{os.getpid()}-{Pane._count}"
        self.name = "t"
        self.scratch = scratch
        # The command runs with exactly this environment, whatever the
        # server was started with.
        exports = " ".join(f"{k}={_quote(v)}" for k, v in (env or {}).items())
        script = scratch / f"pane{Pane._count}.sh"
        script.write_text(f"exec env -i {exports} {command}\n")
        self._tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height),
                   "-c", str(cwd or scratch), f"sh {_quote(str(script))}")
        self._tmux("set-option", "-t", self.name, "remain-on-exit", "off")

    def _tmux(self, *args: str, check: bool = True) -> subprocess.CompletedProcess:
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, timeout=30, check=check)

    def keys(self, *names: str) -> None:
        for name in names:
            self._tmux("send-keys", "-t", self.name, name)
            time.sleep(0.05)

    def type(self, text: str) -> None:
        self._tmux("send-keys", "-t", self.name, "-l", text)
        time.sleep(0.05)

    def line(self, text: str) -> None:
        """Types text and Enter."""
        self.type(text)
        self.keys("Enter")

    def screen(self, colours: bool = False, history: int = 0) -> list[str]:
        """The rows as shown; with colours, with the SGR sequences of their
        colours and attributes (capture-pane -e); with history, that many
        rows scrolled off above them first."""
        flags = ["-p", "-e"] if colours else ["-p"]
        if history:
            flags += ["-S", f"-{history}"]
        out = self._tmux("capture-pane", *flags, "-t", self.name, check=False).stdout
        return out.decode("utf-8", "replace").split("\n")[:-1]

    def text(self, history: int = 0) -> str:
        return "\n".join(self.screen(history=history))

    def wait_for(self, want, timeout: float = 20.0, pause: float = 0.1) -> list[str]:
        """Waits until want (a text on the screen, or a predicate of the
        rows) holds, looking again every pause seconds; returns the rows."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.screen()
            ok = want(rows) if callable(want) else any(want in row for row in rows)
            if ok:
                return rows
            if time.monotonic() > deadline:
                pytest.fail(f"the screen never showed {want!r}:\n" + "\n".join(rows))
            time.sleep(pause)

    def pid(self) -> int:
        out = self._tmux("display-message", "-p", "-t", self.name, "#{pane_pid}").stdout
        return int(out.decode().strip())

    def alive(self) -> bool:
        return self._tmux("has-session", "-t", self.name, check=False).returncode == 0

    def kill_window(self) -> None:
        """Closes the pane as a closed terminal window does: its processes get
        SIGHUP."""
        self._tmux("kill-session", "-t", self.name, check=False)

    def close(self) -> None:
        self._tmux("kill-server", check=False)


def descendants(pid: int) -> list[int]:
    """The processes below pid, nearest first."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def process_running(pid: int) -> bool:
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


def find_process(root: int, exe: Path, timeout: float = 10.0) -> int:
    """The process below root that runs exe; fails the test when none
    comes."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for pid in descendants(root):
            try:
                if Path(os.readlink(f"/proc/{pid}/exe")) == exe:
                    return pid
            except OSError:
                pass
        time.sleep(0.05)
    pytest.fail(f"no process of {exe} below {root}")


def _quote(text: str) -> str:
    return "'" + text.replace("'", "'\\''") + "'"
