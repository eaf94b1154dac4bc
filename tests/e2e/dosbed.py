"""DOSBox test bed: runs hop.exe (or any DOS program) headless and reads back
what a DOS user would see.

One DOSBox launch costs about a second whatever it runs, so a bed runs a
whole batch of cases per launch::

    from dosbed import DosBed, DosCase, HOP_EXE

    def test_something(dos_bed):                  # or DosBed(tmp_path / "bed")
        dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "SRC/HOP/": None})
        dos_bed.image("D", {"SRC/": None, "HID/": None}, hidden=["HID"])
        first, second = dos_bed.run([
            DosCase(r"C:\\TOOLS\\HOP.EXE", "", cwd=r"C:\\SRC"),
            DosCase(r"C:\\TOOLS\\HOP.EXE", "/r src", cwd="D:\\\\",
                    env={"HOPDATADIR": r"C:\\DATA"}, version=(3, 30), drives="CD"),
        ])
        assert first.status == 127 and first.lines[-1] == r"C:\\SRC"
        assert second.cwd == r"D:\\SRC" and second.drives["C"] == r"C:\\SRC"
        assert dos_bed.read("C", r"TOOLS\\DOHOP.BAT") == b""

Drives:
  folder(letter, entries)  a Linux folder mounted with `mount` (names show
                           upper-case 8.3, "." and ".." even at the root, no
                           hidden attributes).
  image(letter, entries, hidden=, system=, readonly=)  a FAT hard-disk
                           image made with mtools and mounted with `imgmount`:
                           real DOS listing order and attributes. (DOSBox
                           reports no error for writes to a full image.)
  entries maps a path ("SRC/HOP/" or "TOOLS/HOP.CFG", '/' between names) to
  None (a directory), str or bytes (file content, written as given: put
  "\\r\\n" in yourself for DOS text) or a pathlib.Path (copied).
  Drive Y is the bed's own (probe and case files).

Cases (DosCase) run in order in one DOS session, so DOS's state carries over
from case to case: files, and each drive's current directory (a case sets
the current drive and its directory from cwd; use setup=["cd D:\\\\X"] for the
directory of another drive). env and version hold for the one case only.
  program   full DOS path of the program; DosCase.shell(line) runs a command
            line through COMMAND.COM /C instead (batch files, hop.bat).
  tail      the command tail exactly as typed after the program name
            (at most 126 characters).
  setup     DOS commands run before the case (in the autoexec batch).
  drives    letters whose current directories are recorded after the case.
  console   leaves standard output on the console (the screen is cleared
            first); the result's screen then holds the text screen's 25
            lines as they stand when the program has ended.

Results (DosResult), one per case: out/err (raw bytes of standard output and
error), stdout/stderr (text, CR LF read as "\\n"), lines (stdout's lines),
status (the exit code; None when DOS could not start the program, see
exec_error), cwd (current drive and directory after the case), drives
(letter -> that drive's directory, None when unreadable), screen (the
text screen's lines after a console case, trailing blanks removed; None
otherwise), cursor (the cursor's row and column then, from 0; None
otherwise).
After run(): read(letter, path) gives a file's bytes (None when absent) from
a folder or an image; exists(letter, path) tells whether that file is there.

The probe build/runcase.com (tests/e2e/dosprobe/runcase.cpp) starts each
program with its handles 1 and 2 redirected to files and records the exit
code and directories; COMMAND.COM can do neither. A hang never blocks the
run: DOSBox is killed after timeout seconds and DosBedTimeout names the
cases that did not finish.
"""

from __future__ import annotations

import os
import shutil
import signal
import struct
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import pytest

__all__ = ["DosBed", "DosCase", "DosResult", "DosBedError", "DosBedTimeout", "HOP_EXE",
           "PROBE", "dos_bed", "make_image"]

REPO = Path(__file__).resolve().parents[2]
HOP_EXE = REPO / "build" / "hop.exe"
PROBE = REPO / "build" / "runcase.com"

BED_DRIVE = "Y"
TAIL_MAX = 126

# Hard-disk image geometry: 512-byte sectors, 63 per track, 16 heads, 20
# cylinders (about 10 MB), one FAT partition from sector 63.
SECTOR = 512
SECTORS_PER_TRACK, HEADS, CYLINDERS = 63, 16, 20
PARTITION_START = SECTORS_PER_TRACK
TOTAL_SECTORS = SECTORS_PER_TRACK * HEADS * CYLINDERS


class DosBedError(RuntimeError):
    """The bed could not be set up or DOSBox did not produce results."""


class DosBedTimeout(DosBedError):
    """DOSBox ran out of time; results holds the cases that finished."""

    def __init__(self, message: str, results: list):
        super().__init__(message)
        self.results = results


@dataclass
class DosCase:
    program: str
    tail: str = ""
    cwd: str = "C:\\"
    env: dict = field(default_factory=dict)
    version: tuple | None = None
    setup: list = field(default_factory=list)
    drives: str = ""
    console: bool = False

    @classmethod
    def shell(cls, line: str, **kwargs) -> "DosCase":
        """A command line run by COMMAND.COM /C (for batch files)."""
        return cls("Z:\\COMMAND.COM", "/C " + line, **kwargs)


@dataclass
class DosResult:
    case: DosCase
    out: bytes
    err: bytes
    status: int | None
    exec_error: int | None
    cwd: str
    drives: dict
    screen: list | None = None
    cursor: tuple | None = None

    @staticmethod
    def _text(data: bytes) -> str:
        return data.decode("latin-1").replace("\r\n", "\n")

    @property
    def stdout(self) -> str:
        return self._text(self.out)

    @property
    def stderr(self) -> str:
        return self._text(self.err)

    @property
    def lines(self) -> list:
        return self.stdout.splitlines()


def ensure_built(*targets: Path) -> None:
    """Builds the DOS programs the bed needs (make does nothing when they
    are up to date)."""
    names = [str(t.relative_to(REPO)) for t in targets]
    done = subprocess.run(["make", "-s", "-C", str(REPO), *names],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=280)
    if done.returncode != 0:
        raise DosBedError("build failed:\n" + done.stdout.decode(errors="replace"))


def _find(root: Path, dos_path: str) -> Path | None:
    """The Linux file behind a DOS path in a mounted folder (names matched
    without regard to case)."""
    here = root
    for part in [p for p in dos_path.replace("/", "\\").split("\\") if p]:
        if not here.is_dir():
            return None
        match = [c for c in here.iterdir() if c.name.upper() == part.upper()]
        if not match:
            return None
        here = match[0]
    return here


def _write_tree(root: Path, entries: dict) -> None:
    for name, content in entries.items():
        target = root / name
        if content is None or name.endswith("/"):
            target.mkdir(parents=True, exist_ok=True)
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, Path):
            shutil.copyfile(content, target)
        else:
            target.write_bytes(content.encode("latin-1") if isinstance(content, str) else content)


def _mtools(*args: str) -> bytes:
    done = subprocess.run(list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})
    if done.returncode != 0:
        raise DosBedError(f"{' '.join(args)}: {done.stderr.decode(errors='replace')}")
    return done.stdout


def make_image(path: Path, entries: dict, hidden=(), system=(), readonly=()) -> None:
    """A partitioned FAT hard-disk image holding entries (see the module
    text); hidden, system and readonly name paths that get those
    attributes."""
    with open(path, "wb") as f:
        f.truncate(TOTAL_SECTORS * SECTOR)
        mbr = bytearray(SECTOR)

        def chs(lba):
            c, h, s = lba // (HEADS * SECTORS_PER_TRACK), (lba // SECTORS_PER_TRACK) % HEADS, lba % SECTORS_PER_TRACK + 1
            return bytes([h, s | ((c >> 2) & 0xC0), c & 0xFF])

        mbr[446:462] = (bytes([0x80]) + chs(PARTITION_START) + bytes([0x01]) + chs(TOTAL_SECTORS - 1)
                        + struct.pack("<II", PARTITION_START, TOTAL_SECTORS - PARTITION_START))
        mbr[510:512] = b"\x55\xaa"
        f.write(mbr)
    image = f"{path}@@{PARTITION_START * SECTOR}"
    _mtools("mformat", "-i", image, "-T", str(TOTAL_SECTORS - PARTITION_START),
            "-h", str(HEADS), "-s", str(SECTORS_PER_TRACK), "-H", str(PARTITION_START), "::")
    staging = path.parent / (path.name + ".files")
    for name, content in entries.items():
        dos = "::/" + name.strip("/")
        if content is None or name.endswith("/"):
            _make_image_dirs(image, dos)
            continue
        _make_image_dirs(image, dos.rsplit("/", 1)[0])
        staging.mkdir(exist_ok=True)
        local = staging / "f"
        _write_tree(staging, {"f": content})
        _mtools("mcopy", "-o", "-i", image, str(local), dos)
    for flag, names in (("+h", hidden), ("+s", system), ("+r", readonly)):
        for name in names:
            _mtools("mattrib", "-i", image, flag, "::/" + name.strip("/"))
    shutil.rmtree(staging, ignore_errors=True)


def _make_image_dirs(image: str, dos: str) -> None:
    parts = [p for p in dos[3:].split("/") if p]
    for i in range(1, len(parts) + 1):
        sub = "::/" + "/".join(parts[:i])
        probe = subprocess.run(["mdir", "-i", image, "-b", sub], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60,
                               env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})
        if probe.returncode != 0:
            _mtools("mmd", "-i", image, sub)


class DosBed:
    """A set of DOS drives and a batch runner; see the module text."""

    def __init__(self, root: Path):
        self.root = Path(root)
        self.root.mkdir(parents=True, exist_ok=True)
        self.bed_dir = self.root / "bed"
        self.bed_dir.mkdir(exist_ok=True)
        self.home = self.root / "home"
        self.home.mkdir(exist_ok=True)
        self.folders: dict = {}
        self.images: dict = {}

    # ---- drives ----
    def _check_letter(self, letter: str) -> str:
        letter = letter.upper()
        if len(letter) != 1 or not "A" <= letter <= "X" or letter in self.folders or letter in self.images:
            raise DosBedError(f"drive {letter} cannot be used")
        return letter

    def folder(self, letter: str, entries: dict | None = None) -> Path:
        """Mounts a new Linux folder as drive letter; returns the folder."""
        letter = self._check_letter(letter)
        path = self.root / f"drive_{letter}"
        path.mkdir(exist_ok=True)
        _write_tree(path, entries or {})
        self.folders[letter] = path
        return path

    def image(self, letter: str, entries: dict | None = None, hidden=(), system=(),
              readonly=()) -> Path:
        """Mounts a new FAT hard-disk image as drive letter; returns the
        image file."""
        letter = self._check_letter(letter)
        path = self.root / f"drive_{letter}.img"
        make_image(path, entries or {}, hidden, system, readonly)
        self.images[letter] = path
        return path

    # ---- running ----
    def run(self, cases: list, timeout: float = 120) -> list:
        """Runs cases in one DOSBox launch; one DosResult per case."""
        ensure_built(HOP_EXE, PROBE)
        for old in self.bed_dir.iterdir():
            old.unlink()
        shutil.copyfile(PROBE, self.bed_dir / "RUNCASE.COM")
        lines = [f'mount {letter.lower()} "{path}"' for letter, path in self.folders.items()]
        lines += [f'imgmount {letter.lower()} "{path}" -t hdd -size {SECTOR},{SECTORS_PER_TRACK},{HEADS},{CYLINDERS}'
                  for letter, path in self.images.items()]
        lines.append(f'mount {BED_DRIVE.lower()} "{self.bed_dir}"')
        ids = []
        for number, case in enumerate(cases, 1):
            ident = f"C{number:03d}"
            ids.append(ident)
            if len(case.tail) > TAIL_MAX:
                raise DosBedError(f"{ident}: command tail longer than {TAIL_MAX} characters")
            (self.bed_dir / f"{ident}.CMD").write_bytes(
                f"{case.program}\r\n{case.tail}\r\n{case.drives.upper()}\r\n"
                f"{'CONSOLE' if case.console else ''}\r\n".encode("latin-1"))
            lines += self._case_lines(ident, case)
        lines.append("exit")
        conf = self.root / "run.conf"
        conf.write_text("[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                        "[autoexec]\n" + "\n".join(lines) + "\n", encoding="latin-1")
        env = {**os.environ, "HOME": str(self.home), "SDL_VIDEODRIVER": "dummy",
               "SDL_AUDIODRIVER": "dummy"}
        with open(self.root / "dosbox.log", "wb") as log:
            proc = subprocess.Popen(["dosbox", "-conf", str(conf)], stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT, env=env,
                                    start_new_session=True)
            try:
                proc.wait(timeout=timeout)
                timed_out = False
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                timed_out = True
        results = []
        for ident, case in zip(ids, cases):
            result = self._result(ident, case)
            if result is None:
                break
            results.append(result)
        if timed_out or len(results) < len(cases):
            missing = ids[len(results):]
            why = f"DOSBox killed after {timeout} s" if timed_out else "DOSBox ended early"
            raise DosBedTimeout(f"{why}; no result for {', '.join(missing)} "
                                f"(see {self.root / 'dosbox.log'} and {conf})", results)
        return results

    @staticmethod
    def _set_line(name: str, value: str) -> str:
        if any(c in value for c in "%<>|\r\n"):
            raise DosBedError(f"environment value {value!r} cannot be set from a batch")
        return f"set {name}={value}"

    def _case_lines(self, ident: str, case: DosCase) -> list:
        drive, _, directory = case.cwd.partition(":")
        lines = list(case.setup)
        lines += [self._set_line(name, value) for name, value in case.env.items()]
        if case.version:
            lines.append(f"ver set {case.version[0]} {case.version[1]}")
        lines += [f"{drive}:", f"cd {directory or chr(92)}"]
        lines.append(f"{BED_DRIVE}:\\RUNCASE.COM {BED_DRIVE}:\\{ident}")
        lines += [f"set {name}=" for name in case.env]
        if case.version:
            lines.append("ver set 5 0")
        return lines

    def _result(self, ident: str, case: DosCase) -> DosResult | None:
        status_file = self.bed_dir / f"{ident}.ST"
        if not status_file.exists():
            return None
        fields = status_file.read_bytes().decode("latin-1").split("\r\n")
        if len(fields) < 2:
            return None
        status, exec_error = None, None
        if fields[0].startswith("EXEC "):
            exec_error = int(fields[0][5:])
        else:
            status = int(fields[0])
        drives = {}
        for i, letter in enumerate(case.drives.upper()):
            value = fields[2 + i] if 2 + i < len(fields) else "-"
            drives[letter] = None if value == "-" else value

        def read(suffix):
            path = self.bed_dir / f"{ident}.{suffix}"
            return path.read_bytes() if path.exists() else b""

        screen = read("SCR").decode("cp437").split("\r\n")[:-1] if case.console else None
        cursor = tuple(int(n) for n in read("CUR").split()) if case.console else None
        return DosResult(case, read("OUT"), read("ERR"), status, exec_error, fields[1], drives,
                         screen, cursor)

    # ---- files afterwards ----
    def read(self, letter: str, dos_path: str) -> bytes | None:
        """A file's bytes from drive letter after run(); None when absent."""
        letter = letter.upper()
        if letter in self.folders:
            found = _find(self.folders[letter], dos_path)
            return found.read_bytes() if found and found.is_file() else None
        if letter in self.images:
            image = f"{self.images[letter]}@@{PARTITION_START * SECTOR}"
            target = "::/" + dos_path.replace("\\", "/").strip("/")
            done = subprocess.run(["mtype", "-i", image, target], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=60,
                                  env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})
            return done.stdout if done.returncode == 0 else None
        raise DosBedError(f"no drive {letter}")

    def exists(self, letter: str, dos_path: str) -> bool:
        return self.read(letter, dos_path) is not None


@pytest.fixture
def dos_bed(tmp_path):
    """A fresh DosBed under the test's temporary directory."""
    return DosBed(tmp_path)
