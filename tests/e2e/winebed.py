"""Wine test bed: runs hopi386.exe the way a Windows user's shell does and
reads back everything it leaves.

    def test_something(wine):                        # a fresh WineDrive per test
        wine.tree({"SRC/HOP/": None, "TOOLS/hop.cfg": "/q\\r\\n"})
        r = wine.run("hop", cwd="SRC")               # wine M:\\TOOLS\\hopi386.exe hop
        assert r.status == 0 and r.stdout == ""
        assert r.result_batch.lines == ["M:", 'cd "M:\\\\SRC\\\\HOP"']
        assert r.back_file.lines == ["M:\\\\SRC"]

        s = wine.shell([r"M:\\TOOLS\\hopi386.exe hop",
                        r"call M:\\TOOLS\\dohop.bat", "cd"], cwd="SRC")
        assert s.lines[-1] == r"M:\\SRC\\HOP"        # cmd.exe's own output

Fixtures (tests/e2e/conftest.py imports them):
  wine_bed   session-wide WineBed: a private prefix and a kept-alive
             wineserver. The first session ever creates the template prefix
             build/wineprefix (wineboot, about 10 s); each session then runs
             in a hard-linked copy of it under build/wine-sessions/, so
             parallel sessions never share drive letters.
  wine       per test: a WineDrive, letter M, on a folder under tmp_path
             (C: is Wine's and W: the bed's own; no other letter is mapped),
             with build/hopi386.exe copied to M:\\TOOLS\\hopi386.exe (the
             program's path as the LauncherBatch names it). The session runs
             `make build/hopi386.exe` once before the first test, unless
             HOPI386_EXE in the environment names another build to run.

WineDrive:
  root, letter, program    Linux folder, drive letter, the program's DOS path
  tree(entries)            entries maps "SRC/HOP/" (a directory; '/' between
                           names) or "DATA/hop.cfg" to None (directory), str
                           (written as UTF-8, give "\\r\\n" yourself) or bytes
                           or a pathlib.Path (copied)
  path(dos)                Linux path of a DOS path on any mapped drive
                           ("M:\\SRC", "SRC\\HOP" relative to the drive root)
  read(dos) / exists(dos)  a file's bytes (None when absent) / whether it is there
  drive(letter, entries)   maps a further drive to a new folder; returns its
                           WineDrive (same methods; no program in its TOOLS)
  hide(dos)                gives the entry the hidden attribute
  make_read_only(dos)      nothing can be created, removed or renamed in that
                           directory (or that file cannot be replaced); undone
                           when the test ends. Uses chattr +i when running as
                           root, where file modes do not bind.
  run(*words, cwd="\\\\", env=None, program=None, timeout=60)
                           starts the program directly with exactly these
                           words as its arguments (Wine quotes them by the C
                           runtime's rules). cwd is the start directory on
                           this drive ("SRC\\HOP"). env adds variables; a value
                           of None removes one. HOPDATADIR and HOPRESULT are
                           never inherited.
  start(*words, cwd=, env=, program=)
                           starts the program like run() without waiting:
                           returns a Started, whose pid is the Windows
                           process's own Linux process (kill -INT there is
                           Ctrl-C: Wine calls the console control handlers),
                           and finish(timeout=60) waits and gives the
                           RunResult
  console(*words, cwd="\\\\", env=None, timeout=60)
                           starts the program like run(), but with standard
                           input and output on a terminal (`script` gives it
                           a pseudo-terminal), which Wine turns into a
                           console; returns a ConsoleResult
  shell(lines, cwd="\\\\", env=None, echo=False, timeout=60, unicode=False)
                           writes the lines into W:\\run.bat (after "@echo
                           off" unless echo) and runs `wine cmd /c W:\\run.bat`:
                           command lines reach the programs exactly as typed,
                           cmd keeps its "=D:" drive directories, and `cd`
                           shows where the shell stands. status is cmd's.
                           With unicode, cmd runs with /u: what its own
                           commands (cd, echo) write to stdout and stderr is
                           UTF-16, decoded whole, whatever the code page.
  console_shell(lines, cwd="\\\\", env=None)
                           the same lines with cmd.exe on a terminal (a
                           console, so chcp acts); a ConsoleResult, its text
                           read as UTF-8 as Wine writes to the terminal
  short_name(dos)          the short (8.3) name of an existing directory (cmd's %~s)
  start_shell(lines, name, cwd=, env=, echo=)
                           the same without waiting, from W:\\NAME.bat, so
                           that several shells can run at once: returns a
                           Started

RunResult (of run and shell):
  status                   the exit status
  stdout, stderr           text (cp1252, UTF-16 from a unicode shell; CR LF read as
                           "\\n"); out, err: raw bytes
  lines                    stdout's lines
  result_batch, back_file, home_file, config_file, tree_file(letter="M"),
  launcher_batch           DataFile snapshots taken when the run ended:
                           ResultBatch dohop.bat beside the program, the data
                           files in the data directory (TOOLS, or where the
                           HOPDATADIR given in env points), hop.bat in cwd
  file(dos)                a DataFile snapshot of any path, read now
ConsoleResult (of console):
  status                   the exit status
  raw                      every byte the terminal received, escape
                           sequences and all
  text                     raw without the escape sequences
  screen                   the lines as the terminal shows them at the end
                           (each line's text after its last carriage return)
DataFile: path, exists, raw (bytes or None), text (CR LF read as "\\n"),
  lines (newline removed), crlf (every line break on disk is CR LF).

Wine facts this bed relies on are in testbeds.md: stdout and stderr always
go to files (a pipe read to its end never finishes), a drive is a lower-case
symlink in dosdevices, the Unix working directory gives the start directory.
"""

from __future__ import annotations

import fcntl
import itertools
import os
import re
import shlex
import shutil
import subprocess
import time
from pathlib import Path, PureWindowsPath

import pytest

REPO = Path(__file__).resolve().parents[2]
# HOPI386_EXE in the environment runs another build of the program instead
# (no make then).
HOPI386_EXE = Path(os.environ.get("HOPI386_EXE", REPO / "build" / "hopi386.exe"))
TEMPLATE = REPO / "build" / "wineprefix"
SESSIONS = REPO / "build" / "wine-sessions"
READY_MARK = ".hop-bed-ready"

DEFAULT_LETTER = "M"
_STAMPS = itertools.count()
SCRATCH_LETTER = "W"  # the bed's own drive: run.bat lives there
ENCODING = "cp1252"

BASE_ENV = {
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko installer dialogs
    "LANG": "C.UTF-8",
    "LC_ALL": "C.UTF-8",
    "DISPLAY": "",
}

# The variables of a bed's environment that Wine needs in a terminal
# (tmuxbed.Pane runs its command with these alone).
TERMINAL_VARIABLES = ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG", "LC_ALL", "DISPLAY",
                      "PATH", "HOME", "USER")


def terminal_env(bed: "WineBed", term: str = "screen") -> dict:
    """The environment for Wine in a tmux terminal: the bed's TERMINAL_VARIABLES and TERM."""
    env = {k: v for k, v in bed.env.items() if k in TERMINAL_VARIABLES}
    env["TERM"] = term
    return env


def _decode(raw: bytes, encoding: str = ENCODING) -> str:
    return raw.decode(encoding, errors="surrogateescape").replace("\r\n", "\n")


class DataFile:
    """A file's content as it was when read."""

    def __init__(self, path: Path):
        self.path = path
        try:
            self.raw = path.read_bytes() if path.is_file() else None
        except OSError:
            self.raw = None

    @property
    def exists(self) -> bool:
        return self.raw is not None

    @property
    def text(self) -> str:
        assert self.raw is not None, f"{self.path} does not exist"
        return _decode(self.raw)

    @property
    def lines(self) -> list[str]:
        return self.text.splitlines()

    @property
    def crlf(self) -> bool:
        assert self.raw is not None, f"{self.path} does not exist"
        return self.raw.count(b"\n") == self.raw.count(b"\r\n")

    def __repr__(self) -> str:
        return f"DataFile({self.path}, {self.raw!r})"


class RunResult:
    def __init__(self, status, out, err, files, data_dir, cwd_path, drive,
                 encoding=ENCODING):
        self.status = status
        self.encoding = encoding
        self.out = out
        self.err = err
        self._files = files
        self._data_dir = data_dir
        self._cwd = cwd_path
        self._drive = drive

    stdout = property(lambda self: _decode(self.out, self.encoding))
    stderr = property(lambda self: _decode(self.err, self.encoding))
    lines = property(lambda self: self.stdout.splitlines())

    def _data(self, name: str) -> DataFile:
        if self._data_dir is None:
            pytest.fail("the data directory of this run is not on a mapped drive")
        return self._files[self._data_dir / name]

    result_batch = property(lambda self: self._files[self._drive.root / "TOOLS" / "dohop.bat"])
    back_file = property(lambda self: self._data("back.hop"))
    home_file = property(lambda self: self._data("home.hop"))
    config_file = property(lambda self: self._data("hop.cfg"))
    launcher_batch = property(lambda self: self._files[self._cwd / "hop.bat"])

    def tree_file(self, letter: str = DEFAULT_LETTER) -> DataFile:
        return self._data("dirtree." + letter.upper())

    def file(self, dos: str) -> DataFile:
        return DataFile(self._drive.path(dos))

    def __repr__(self) -> str:
        return f"RunResult(status={self.status}, out={self.out!r}, err={self.err!r})"


class ConsoleResult:
    ESCAPE = re.compile(rb"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|[()][A-Za-z0-9]|[=>])")

    def __init__(self, status: int, raw: bytes, encoding: str = ENCODING):
        self.status = status
        self.raw = raw
        self.text = _decode(self.ESCAPE.sub(b"", raw).replace(b"\r\r\n", b"\r\n"), encoding)

    @property
    def screen(self) -> list[str]:
        return [line.rstrip("\r").rsplit("\r", 1)[-1] for line in self.text.split("\n")]

    def __repr__(self) -> str:
        return f"ConsoleResult(status={self.status}, raw={self.raw!r})"


class WineBed:
    """A private Wine prefix with a wineserver kept alive; one per session."""

    def __init__(self, prefix: Path):
        self.prefix = prefix
        self.env = dict(os.environ)
        for name in list(self.env):
            if name.upper() in ("HOPDATADIR", "HOPRESULT"):
                del self.env[name]
        self.env.update(BASE_ENV, WINEPREFIX=str(prefix))

    @classmethod
    def start(cls) -> "WineBed":
        _ensure_template()
        SESSIONS.mkdir(parents=True, exist_ok=True)
        _remove_stale_sessions()
        prefix = SESSIONS / str(os.getpid())
        if prefix.exists():
            shutil.rmtree(prefix)
        # Hard links for the large, read-only part; own copies of the
        # registry files, which the server rewrites.
        subprocess.run(["cp", "-al", str(TEMPLATE), str(prefix)], check=True)
        for reg in prefix.glob("*.reg"):
            reg.unlink()
            shutil.copy2(TEMPLATE / reg.name, reg)
        (prefix / READY_MARK).unlink(missing_ok=True)
        devices = prefix / "dosdevices"
        for link in devices.iterdir():
            if link.name != "c:":  # no Z: -> "/": a slip must never scan the host
                link.unlink()
        bed = cls(prefix)
        # Persistent for 120 s after the last process: a crashed session's
        # server goes away by itself.
        bed._quiet(["wineserver", "-p120"])
        bed._quiet(["wine", "cmd", "/c", "exit"])  # starts the services once
        return bed

    def stop(self) -> None:
        self._quiet(["wineserver", "-k"])
        self._quiet(["wineserver", "-w"])
        shutil.rmtree(self.prefix, ignore_errors=True)

    def _quiet(self, argv, timeout=120) -> int:
        return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def map(self, letter: str, folder: Path | None) -> None:
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        if folder is not None:
            link.symlink_to(folder)

    def mapped(self, letter: str) -> Path | None:
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        return Path(os.readlink(link)) if link.is_symlink() else None

    def spawn(self, argv, cwd: Path, env: dict | None, out: Path,
              err: Path) -> subprocess.Popen:
        run_env = dict(self.env)
        for name, value in (env or {}).items():
            for existing in [n for n in run_env if n.upper() == name.upper()]:
                del run_env[existing]
            if value is not None:
                run_env[name] = value
        with open(out, "wb") as out_file, open(err, "wb") as err_file:
            return subprocess.Popen(argv, cwd=cwd, env=run_env, stdin=subprocess.DEVNULL,
                                    stdout=out_file, stderr=err_file)

    @staticmethod
    def wait(proc: subprocess.Popen, timeout: float) -> int:
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            pytest.fail(f"{proc.args} did not end within {timeout} s")

    def execute(self, argv, cwd: Path, env: dict | None, out: Path, err: Path,
                timeout: float) -> int:
        return self.wait(self.spawn(argv, cwd, env, out, err), timeout)


def _ensure_template() -> None:
    """Creates build/wineprefix once; concurrent sessions wait for it."""
    TEMPLATE.parent.mkdir(parents=True, exist_ok=True)
    with open(TEMPLATE.parent / "wineprefix.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (TEMPLATE / READY_MARK).exists():
            return
        if TEMPLATE.exists():
            shutil.rmtree(TEMPLATE)
        env = dict(os.environ, **BASE_ENV, WINEPREFIX=str(TEMPLATE))
        quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(["wineboot", "-i"], check=True, **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
        (TEMPLATE / READY_MARK).touch()


def _remove_stale_sessions() -> None:
    for prefix in SESSIONS.iterdir():
        try:
            os.kill(int(prefix.name), 0)
            continue  # its session is still running
        except (ValueError, ProcessLookupError):
            pass
        except PermissionError:
            continue
        shutil.rmtree(prefix, ignore_errors=True)


def _dos_parts(dos: str) -> tuple[str | None, list[str]]:
    """Drive letter (None when absent) and the components of a DOS path."""
    path = PureWindowsPath(dos.replace("/", "\\"))
    letter = path.drive[0].upper() if path.drive else None
    parts = [p for p in path.parts if p not in (path.anchor, path.drive, "\\")]
    return letter, parts


class WineDrive:
    """One drive letter mapped to a folder the test builds."""

    def __init__(self, bed: WineBed, letter: str, root: Path, scratch: Path, undo: list):
        self.bed = bed
        self.letter = letter.upper()
        self.root = root
        self._scratch = scratch
        self._undo = undo
        self.program = f"{self.letter}:\\TOOLS\\hopi386.exe"
        root.mkdir(parents=True, exist_ok=True)
        bed.map(self.letter, root)
        undo.append(lambda: bed.map(self.letter, None))

    # ---- building the drive ------------------------------------------------
    def tree(self, entries: dict) -> "WineDrive":
        for name, content in entries.items():
            target = self.root.joinpath(*[p for p in name.split("/") if p])
            if content is None:
                target.mkdir(parents=True, exist_ok=True)
                continue
            target.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, Path):
                shutil.copyfile(content, target)
            elif isinstance(content, str):
                target.write_bytes(content.encode("utf-8"))
            else:
                target.write_bytes(content)
        return self

    def drive(self, letter: str, entries: dict | None = None) -> "WineDrive":
        other = WineDrive(self.bed, letter, self.root.parent / letter.upper(),
                          self._scratch, self._undo)
        other.tree(entries or {})
        return other

    def path(self, dos: str) -> Path:
        letter, parts = _dos_parts(dos)
        base = self.root if letter is None or letter == self.letter else self.bed.mapped(letter)
        if base is None:
            raise ValueError(f"drive {letter}: is not mapped")
        return base.joinpath(*parts)

    def read(self, dos: str) -> bytes | None:
        return DataFile(self.path(dos)).raw

    def exists(self, dos: str) -> bool:
        return self.path(dos).exists()

    def hide(self, dos: str) -> None:
        # Wine keeps DOS attributes in this extended attribute.
        subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", '"0x2"', str(self.path(dos))],
                       check=True)

    def make_read_only(self, dos: str) -> None:
        target = self.path(dos)
        if os.geteuid() == 0:
            if subprocess.run(["chattr", "+i", str(target)], stderr=subprocess.DEVNULL).returncode:
                pytest.skip("chattr +i is not available here; root ignores file modes")
            self._undo.append(lambda: subprocess.run(["chattr", "-i", str(target)]))
        else:
            mode = target.stat().st_mode
            target.chmod(0o555 if target.is_dir() else 0o444)
            self._undo.append(lambda: target.chmod(mode))

    # ---- running -------------------------------------------------------------
    def run(self, *words: str, cwd: str = "\\", env: dict | None = None,
            program: str | None = None, timeout: float = 60) -> RunResult:
        argv = ["wine", program or self.program, *words]
        return self._execute(argv, cwd, env, timeout)

    def shell(self, lines, cwd: str = "\\", env: dict | None = None, echo: bool = False,
              timeout: float = 60, unicode: bool = False) -> RunResult:
        argv = self._shell_argv(lines, "run", echo)
        if unicode:
            argv.insert(2, "/u")
        return self._execute(argv, cwd, env, timeout, "utf-16-le" if unicode else ENCODING)

    def console_shell(self, lines, cwd: str = "\\", env: dict | None = None,
                      timeout: float = 60) -> ConsoleResult:
        return self._console(self._shell_argv(lines, "run", False), cwd, env, timeout)

    def short_name(self, dos: str) -> str:
        """The short (8.3) name of an existing directory, as cmd.exe's %~s
        gives it: the name itself where that is one. (Wine's %~s shortens the
        folders of a path, not its last name, so it is asked for a child.)"""
        s = self.shell(['for %%I in ("%HOPTESTPATH%\\x") do echo %%~sI'],
                       env={"HOPTESTPATH": dos}, unicode=True)
        assert s.status == 0 and len(s.lines) == 1 and s.lines[0].endswith("\\x"), s
        return s.lines[0].split("\\")[-2]

    def start_shell(self, lines, name: str, cwd: str = "\\", env: dict | None = None,
                    echo: bool = False) -> "Started":
        argv = self._shell_argv(lines, name, echo)
        out, err = self._output_files()
        proc = self.bed.spawn(argv, self.path(cwd), env, out, err)
        return Started(proc, lambda status: self._result(status, cwd, env, out, err))

    def _shell_argv(self, lines, name: str, echo: bool) -> list[str]:
        if isinstance(lines, str):
            lines = [lines]
        script = ([] if echo else ["@echo off"]) + list(lines)
        (self._scratch / f"{name}.bat").write_bytes(
            "".join(line + "\r\n" for line in script).encode(ENCODING))
        return ["wine", "cmd", "/c", f"{SCRATCH_LETTER}:\\{name}.bat"]

    def console(self, *words: str, cwd: str = "\\", env: dict | None = None,
                program: str | None = None, timeout: float = 60) -> ConsoleResult:
        return self._console(["wine", program or self.program, *words], cwd, env, timeout,
                             ENCODING)

    def _console(self, argv, cwd: str, env: dict | None, timeout: float,
                 encoding: str = "utf-8") -> ConsoleResult:
        log = self._scratch / f"console-{time.monotonic_ns()}.log"
        command = shlex.join(argv)
        out, err = self._output_files()
        status = self.bed.execute(["script", "-qfec", command, str(log)], self.path(cwd), env,
                                  out, err, timeout)
        raw = log.read_bytes()
        # script's own first line ("Script started ...") and its last.
        raw = raw.split(b"\n", 1)[1] if b"\n" in raw else b""
        done = raw.rfind(b"\nScript done")
        return ConsoleResult(status, raw[:done] if done >= 0 else raw, encoding)

    def start(self, *words: str, cwd: str = "\\", env: dict | None = None,
              program: str | None = None) -> "Started":
        argv = ["wine", program or self.program, *words]
        out, err = self._output_files()
        proc = self.bed.spawn(argv, self.path(cwd), env, out, err)
        return Started(proc, lambda status: self._result(status, cwd, env, out, err))

    def _output_files(self) -> tuple[Path, Path]:
        stamp = f"{time.monotonic_ns()}-{next(_STAMPS)}"
        return self._scratch / f"out-{stamp}.txt", self._scratch / f"err-{stamp}.txt"

    def _execute(self, argv, cwd: str, env: dict | None, timeout: float,
                 encoding: str = ENCODING) -> RunResult:
        out, err = self._output_files()
        status = self.bed.execute(argv, self.path(cwd), env, out, err, timeout)
        return self._result(status, cwd, env, out, err, encoding)

    def _result(self, status: int, cwd: str, env: dict | None, out: Path,
                err: Path, encoding: str = ENCODING) -> RunResult:
        cwd_path = self.path(cwd)
        data_dir = self._data_dir(env, cwd_path)
        files = {}
        wanted = [self.root / "TOOLS" / "dohop.bat", cwd_path / "hop.bat"]
        if data_dir is not None:
            wanted += [data_dir / n for n in ("back.hop", "home.hop", "hop.cfg")]
            wanted += [data_dir / f"dirtree.{chr(c)}" for c in range(ord("A"), ord("Z") + 1)]
        for path in wanted:
            files[path] = DataFile(path)
        return RunResult(status, out.read_bytes(), err.read_bytes(), files, data_dir,
                         cwd_path, self, encoding)

    def _data_dir(self, env: dict | None, cwd_path: Path) -> Path | None:
        value = None
        for name, v in (env or {}).items():
            if name.upper() == "HOPDATADIR":
                value = v
        if value is None:
            return self.root / "TOOLS"
        letter, parts = _dos_parts(value)
        if letter is None and not value.startswith(("\\", "/")):
            return cwd_path.joinpath(*parts)
        try:
            return self.path(value if letter else f"{self.letter}:{value}")
        except ValueError:
            return None


class Started:
    """A program that WineDrive.start left running."""

    def __init__(self, proc: subprocess.Popen, result):
        self.proc = proc
        self.pid = proc.pid
        self._result = result

    def finish(self, timeout: float = 60) -> RunResult:
        return self._result(WineBed.wait(self.proc, timeout))


@pytest.fixture(scope="session")
def wine_bed():
    if "HOPI386_EXE" not in os.environ:
        built = subprocess.run(["make", "-s", "-C", str(REPO), "build/hopi386.exe"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if built.returncode != 0:
            pytest.fail("make build/hopi386.exe failed:\n" + built.stdout)
    bed = WineBed.start()
    yield bed
    bed.stop()


@pytest.fixture
def wine(wine_bed, tmp_path):
    undo: list = []
    scratch = tmp_path / "bed"
    scratch.mkdir()
    wine_bed.map(SCRATCH_LETTER, scratch)
    undo.append(lambda: wine_bed.map(SCRATCH_LETTER, None))
    drive = WineDrive(wine_bed, DEFAULT_LETTER, tmp_path / DEFAULT_LETTER, scratch, undo)
    drive.tree({"TOOLS/hopi386.exe": HOPI386_EXE})
    yield drive
    for step in reversed(undo):
        step()
