#!/usr/bin/python3
"""Side by side on Linux: build/hop's whole search process against
`zoxide query` and `autojump` on the same set of real directories, at 1,000
and 100,000 entries, with each tool's peak memory.

hop searches the TreeFile of the tree (made by `hop -r`); zoxide's database
holds the same directories (`zoxide import` of a list with one line per
directory, as `zoxide add` of each would make it) and so does autojump's
data file (one weight and path per line). Each tool is asked for the same
key, the name of a directory made for it, nine tenths of the way down hop's
TreeFile, so hop reads most of the file; every command is first run once and checked to
print that directory. Timings are hyperfine's medians with minimum and
maximum, all in one hyperfine run per size; peak memory is /usr/bin/time's
maximum resident set size. A second hyperfine run per size times the jump as
a user makes it: a new bash that sources each tool's own shell file (hop.sh
from `hop -install`, `zoxide init bash`, autojump's autojump.bash), calls
its function (`hop`, `z`, `j`) and checks that it stands in the target. At
the sizes up to RECORDED_UP_TO each comes twice: with hop's UseFile empty,
and with every directory recorded in it (`hop -add` of each, as the shell
hook records the directories a user enters). Last, what each shell's hook
adds to a prompt, beside zoxide's (bench/prompt_cost.py). Writes
build/bench/shells.md and appends it to build/bench/report.md when that
exists.

  shells.py [SIZE...]     sizes (default 1000 100000)
"""
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import proc  # noqa: E402
import prompt_cost  # noqa: E402
from data import REPO, cached, gentree  # noqa: E402
from report import Report  # noqa: E402

OUT = REPO / "build" / "bench" / "shells"
HOP = REPO / "build" / "hop"
KEY = "benchtarget"
# A link in the tree's root (never followed by the walk) that names the
# directory holding the target.
TARGET_PARENT = "target-parent"
AUTOJUMP_BASH = Path("/usr/share/autojump/autojump.bash")
RECORDED_UP_TO = 1000  # sizes timed also with every directory in hop's UseFile


def fail(message: str) -> None:
    proc.fail(message, "shells.py")


def make_tree(size: int) -> Path:
    """size real directories in gentree's shape, kept until the generator
    changes (a tree of its own: the target is made inside it)."""
    return cached(OUT / f"tree-{size}", lambda path: gentree("tree", size, path))


class Setup:
    """One size: the tree, hop's data directory, zoxide's database and
    autojump's data file, all holding the same directories."""

    def __init__(self, size: int, recorded: bool = False):
        self.size = size
        self.recorded = recorded
        self.label = f"{size:,}" + (" (all recorded)" if recorded else "")
        self.root = make_tree(size)
        self.work = OUT / (f"run-{size}" + ("-recorded" if recorded else ""))
        if self.work.exists():
            shutil.rmtree(self.work)
        self.home = self.work / "home"
        self.hopdata = self.work / "hop"
        self.zoxide = self.work / "zoxide"
        for d in (self.home, self.hopdata, self.zoxide):
            d.mkdir(parents=True)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.home),
                    "LANG": "C.UTF-8", "HOPROOT": str(self.root), "HOPDATADIR": str(self.hopdata),
                    "_ZO_DATA_DIR": str(self.zoxide),
                    # what sourcing autojump's shell file sets
                    "AUTOJUMP_SOURCED": "1"}
        run([str(HOP), "-q", "-r"], self.env, self.root, want=0)
        self.lines = (self.hopdata / "dirtree").read_text().splitlines()
        if len(self.lines) != size + (1 if (self.root / TARGET_PARENT).exists() else 0):
            fail(f"hop listed {len(self.lines)} of {size} directories")
        if not (self.root / TARGET_PARENT).exists():
            # The target: a directory of a name of its own, nine tenths of the
            # way down the TreeFile (the walk keeps the file system's order).
            parent = Path(self.lines[len(self.lines) * 9 // 10])
            (parent / KEY).mkdir()
            (self.root / TARGET_PARENT).symlink_to(parent)
            run([str(HOP), "-q", "-r"], self.env, self.root, want=0)
            self.lines = (self.hopdata / "dirtree").read_text().splitlines()
        self.key = KEY
        self.target = str((self.root / TARGET_PARENT).readlink() / KEY)
        at = self.lines.index(self.target)
        self.note = f"{size:,}: the target is line {at + 1:,} of {len(self.lines):,}"
        # zoxide: its import from a list of "path|rank|time" lines.
        now = int(time.time())
        listing = self.work / "z.txt"
        listing.write_text("".join(f"{line}|1|{now}\n" for line in self.lines))
        run(["zoxide", "import", str(listing)], self.env, self.root)
        # autojump: its data file, one "weight<TAB>path" line per directory.
        jump = self.home / ".local/share/autojump"
        jump.mkdir(parents=True)
        (jump / "autojump.txt").write_text("".join(f"10.0\t{line}\n" for line in self.lines))
        # Each tool's shell file: hop.sh as hop -install writes it, zoxide's
        # from its init, autojump's as the package installs it.
        run([str(HOP), "-install", "-q"], self.env, self.work, want=0)
        (self.work / "z.bash").write_text(run(["zoxide", "init", "bash"], self.env, self.work))
        if recorded:
            for line in self.lines:
                run([str(HOP), "-q", "-add", line], self.env, self.root, want=0)
            (self.hopdata / "back.hop").unlink(missing_ok=True)

    def commands(self):
        return {
            "hop": [str(HOP), "-q", "-n", self.key],
            "zoxide query": ["zoxide", "query", self.key],
            "autojump": ["autojump", self.key],
        }


    def shell_commands(self):
        """A new bash that sources the tool's shell file, jumps with its
        function and fails unless it stands in the target."""
        landed = f'[ "$PWD" = {shell_word(self.target)} ]'
        def bash(source: Path, call: str) -> list[str]:
            return ["bash", "--norc", "--noprofile", "-c",
                    f". {shell_word(str(source))}; {call} {self.key} >/dev/null && {landed}"]
        return {
            "hop": bash(self.work / "hop.sh", "hop"),
            "zoxide": bash(self.work / "z.bash", "z"),
            "autojump": bash(AUTOJUMP_BASH, "j"),
        }


def run(argv, env, cwd, want=0) -> str:
    result = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, timeout=600)
    if result.returncode != want:
        fail(f"{' '.join(argv)}: status {result.returncode}: {result.stderr.decode()[-400:]}")
    return result.stdout.decode()


def shell_word(word: str) -> str:
    return "'" + word.replace("'", "'\\''") + "'"


def time_side_by_side(setup: Setup, commands: dict, env: dict, label: str) -> dict:
    """One hyperfine run over the commands (a failed run fails it);
    name -> (median, min, max)."""
    out = setup.work / f"hyperfine-{label}.json"
    argv = ["hyperfine", "-N", "--warmup", "5", "--min-runs", "30", "--export-json", str(out)]
    for name, words in commands.items():
        argv += ["-n", name, " ".join(shell_word(w) for w in words)]
    subprocess.run(argv, env=env, cwd=setup.root, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    results = json.loads(out.read_text())["results"]
    return {r["command"]: (r["median"], r["min"], r["max"]) for r in results}


def peak_memory(setup: Setup) -> dict:
    """name -> maximum resident set size in KiB."""
    peaks = {}
    for name, argv in setup.commands().items():
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=setup.env,
                                cwd=setup.root, capture_output=True, timeout=600)
        peaks[name] = int(result.stderr.decode().strip().splitlines()[-1])
    return peaks


def ms(seconds: float) -> str:
    return f"{seconds * 1000:.1f} ms"


def timing_row(label: str, hop, zoxide, autojump) -> str:
    """A table row of (median, min, max) timings, with hop's ratio to zoxide."""
    cells = " | ".join(f"{ms(t[0])} ({ms(t[1])} to {ms(t[2])})" for t in (hop, zoxide, autojump))
    return f"| {label} | {cells} | {hop[0] / zoxide[0]:.2f} |"


def main(argv) -> int:
    sizes = [int(a) for a in argv[1:]] or [1000, 100000]
    for tool in ("hyperfine", "zoxide", "autojump", "/usr/bin/time", "bash"):
        if not shutil.which(tool):
            fail(f"{tool} is missing (scripts/ensure-deps.sh bench)")
    if not AUTOJUMP_BASH.exists():
        fail(f"{AUTOJUMP_BASH} is missing (scripts/ensure-deps.sh bench)")
    if not HOP.exists():
        fail("build/hop is missing (make)")
    OUT.mkdir(parents=True, exist_ok=True)
    zoxide_version = run(["zoxide", "--version"], None, None).strip()
    report = Report()
    say = report.say
    notes = []
    say("## Linux shells: hop, zoxide and autojump side by side")
    say()
    autojump_version = subprocess.run(["autojump", "--version"], capture_output=True)
    autojump_version = (autojump_version.stdout + autojump_version.stderr).decode().strip()
    say(f"Whole processes on the same directories, one key each; {zoxide_version}, "
        f"{autojump_version}.")
    say()
    say("| directories | hop | zoxide query | autojump | hop / zoxide |")
    say("|---:|---:|---:|---:|---:|")
    memory, in_bash = {}, {}
    runs = [(size, recorded) for size in sizes
            for recorded in ((False, True) if size <= RECORDED_UP_TO else (False,))]
    for size, recorded in runs:
        setup = Setup(size, recorded)
        if not recorded:
            notes.append(setup.note)
        commands = setup.commands()
        for name, argv in commands.items():
            printed = run(argv, setup.env, setup.root).strip()
            if printed != setup.target:
                fail(f"{name} printed {printed!r}, not {setup.target!r}")
        times = time_side_by_side(setup, commands, setup.env, "process")
        # autojump's shell file is sourced for real here.
        shell_env = {k: v for k, v in setup.env.items() if k != "AUTOJUMP_SOURCED"}
        jumps = setup.shell_commands()
        for name, argv in jumps.items():
            run(argv, shell_env, setup.root)
        in_bash[setup.label] = time_side_by_side(setup, jumps, shell_env, "bash")
        memory[setup.label] = peak_memory(setup)
        say(timing_row(setup.label, times["hop"], times["zoxide query"], times["autojump"]))
    say()
    say("Key `benchtarget`, a directory of its own; " + "; ".join(notes) + ".")
    say()
    say("Targets: hop's whole search at 100,000 directories takes at most the time of "
        "`zoxide query` on the same set; at 1,000, with none and with all of them recorded, "
        "at most `zoxide query`'s, and through bash at most `z`'s.")
    say()
    say("The jump in bash, as typed: a new `bash --norc` sources the tool's shell file, "
        "calls its function (`hop`, `z`, `j`) and checks that it stands in the target "
        "(the same key and target; bash's own start counts in every column):")
    say()
    say("| directories | hop (hop.sh) | z (zoxide init bash) | j (autojump.bash) | hop / z |")
    say("|---:|---:|---:|---:|---:|")
    for label, times in in_bash.items():
        say(timing_row(label, times["hop"], times["zoxide"], times["autojump"]))
    say()
    say("Peak memory (maximum resident set size):")
    say()
    say("| directories | hop | zoxide query | autojump |")
    say("|---:|---:|---:|---:|")
    for label, peaks in memory.items():
        say(f"| {label} | {peaks['hop']:,} KiB | {peaks['zoxide query']:,} KiB | "
            f"{peaks['autojump']:,} KiB |")
    say()
    say("Target: hop's peak memory is the same at both sizes (the TreeFile is streamed).")
    say()
    prompt_cost.section(say)
    text = report.text()
    (OUT.parent / "shells.md").write_text(text)
    report = OUT.parent / "report.md"
    if report.exists() and "## Linux shells" not in report.read_text():
        with open(report, "a") as f:
            f.write("\n" + text)
    print(f"\nreport: {(OUT.parent / 'shells.md').relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
