#!/usr/bin/python3
"""The full scan on Linux side by side: build/hop -r on gentree's mixed tree
of 300,000 directories (bench/gentree.py mixed, seeded) and on /usr, against
fd -t d (with and without -H), find -type d and bfs -type d on the same tree,
warm (one hyperfine run, every command first run once), and cold (the page,
dentry and inode caches dropped before each run) when run as root. Each
program's count of directories is compared with find's, and each difference
named. Writes build/bench/walk.md and appends it to build/bench/report.md
when that exists.

  walk.py [--cold-runs N] [--no-cold]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import proc  # noqa: E402
from data import DATA, REPO, cached, gentree  # noqa: E402
from report import Report  # noqa: E402

HOP = REPO / "build" / "hop"
OUT = REPO / "build" / "bench" / "walk"
MIXED_DIRS = 300_000
WARM_RUNS = 10
TARGETS = {  # hop's time at most this many times the other's
    "fd -t d -H -I": 1.0, "fd -t d -I": 1.0, "find -type d": 0.5, "bfs -type d": 1.0,
}
COLD_TARGETS = {"fd -t d -H -I": 1.5, "fd -t d -I": 1.5, "find -type d": 0.5}
FD = shutil.which("fdfind") or shutil.which("fd")
HOP_ALL = "hop -r -hidden '*'"


def fail(message: str) -> None:
    proc.fail(message, "walk.py")


def mixed_tree() -> Path:
    return cached(DATA / f"mixed-{MIXED_DIRS}", lambda path: gentree("mixed", MIXED_DIRS, path))


def commands(root: Path, data: Path) -> dict:
    """name -> (argv, environment): hop's two scans and the other programs."""
    env = dict(os.environ, HOPROOT=str(root), HOPDATADIR=str(data), LC_ALL="C")
    return {
        "hop -r -hidden '*'": ([str(HOP), "-q", "-r", "-hidden", "*"], env),
        "hop -r": ([str(HOP), "-q", "-r"], env),
        "fd -t d -H -I": ([FD, "-t", "d", "-H", "-I", ".", str(root)], env),
        "fd -t d -I": ([FD, "-t", "d", "-I", ".", str(root)], env),
        "find -type d": (["find", str(root), "-type", "d"], env),
        "bfs -type d": (["bfs", str(root), "-type", "d"], env),
    }


def counts(root: Path, data: Path) -> dict:
    """name -> directories listed (for hop: TreeFile lines)."""
    found = {}
    for name, (argv, env) in commands(root, data).items():
        result = subprocess.run(argv, env=env, capture_output=True, timeout=900)
        if result.returncode != 0:
            fail(f"{name}: status {result.returncode}: {result.stderr.decode()[-300:]}")
        if name.startswith("hop"):
            found[name] = (data / "dirtree").read_bytes().count(b"\n")
        else:
            found[name] = result.stdout.count(b"\n")
    return found


def time_all(root: Path, data: Path, label: str, runs: int, cold: bool) -> dict:
    """One hyperfine run over every command; name -> (median, min, max)."""
    out = OUT / f"hyperfine-{label}.json"
    argv = ["hyperfine", "-N", "--runs", str(runs), "--export-json", str(out)]
    if cold:
        # -N runs the preparation without a shell too.
        argv += ["--prepare", "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'"]
    else:
        argv += ["--warmup", "1"]
    for name, (words, _) in commands(root, data).items():
        argv += ["-n", name, " ".join(shell_word(w) for w in words)]
    env = commands(root, data)["hop -r"][1]
    # fd and find print every path: to /dev/null, as hyperfine sends output.
    subprocess.run(argv, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = json.loads(out.read_text())["results"]
    return {r["command"]: (r["median"], r["min"], r["max"]) for r in results}


def shell_word(word: str) -> str:
    return "'" + word.replace("'", "'\\''") + "'"


def seconds(t) -> str:
    return f"{t[0]:.3f} s ({t[1]:.3f} to {t[2]:.3f})"


def differences(root: Path, found: dict, hidden_dirs: int, links: int) -> str:
    """What tells each count from find's, in words."""
    find = found["find -type d"]
    parts = [f"find lists {find:,} (the root among them)"]
    parts.append(f"hop -r -hidden '*' {found[HOP_ALL]:,}: "
                 f"find's less the root ({find - 1:,} expected)")
    parts.append(f"hop -r {found['hop -r']:,}: less the root and the {hidden_dirs:,} "
                 f"hidden directories and those below them ({find - 1 - hidden_dirs:,} expected)")
    parts.append(f"fd -H -I {found['fd -t d -H -I']:,} and fd -I {found['fd -t d -I']:,} "
                 "(fd lists neither the root nor, without -H, hidden ones)")
    parts.append(f"bfs {found['bfs -type d']:,}; none of them follows the {links:,} links "
                 "to directories")
    return "; ".join(parts) + "."


def main(argv) -> int:
    cold_runs = 3
    if "--cold-runs" in argv:
        cold_runs = int(argv[argv.index("--cold-runs") + 1])
    cold = "--no-cold" not in argv and os.geteuid() == 0 and cold_runs > 0
    for tool in ("hyperfine", "find", "bfs"):
        if not shutil.which(tool):
            fail(f"{tool} is missing (scripts/ensure-deps.sh bench)")
    if not FD:
        fail("fd is missing (scripts/ensure-deps.sh bench)")
    if not HOP.exists():
        fail("build/hop is missing (make)")
    OUT.mkdir(parents=True, exist_ok=True)
    report = Report()
    say = report.say
    say("## The full scan on Linux: hop -r, fd, find and bfs")
    say()
    threads = len(os.sched_getaffinity(0))
    say(f"hyperfine medians (min to max) on this machine's {threads} processors; "
        f"{WARM_RUNS} warm runs each after one to warm up"
        + (f", {cold_runs} cold (caches dropped before each)" if cold else "") + ".")
    say()
    trees = [("mixed", mixed_tree()), ("/usr", Path("/usr"))]
    verdicts = []
    for label, root in trees:
        with tempfile.TemporaryDirectory(prefix="hop-walk-") as scratch:
            data = Path(scratch)
            found = counts(root, data)
            hidden = sum(1 for line in subprocess.run(
                ["find", str(root), "-mindepth", "1", "-type", "d", "-path", "*/.*"],
                capture_output=True).stdout.splitlines())
            links = sum(1 for line in subprocess.run(
                ["find", str(root), "-type", "l", "-xtype", "d"],
                capture_output=True).stdout.splitlines())
            warm = time_all(root, data, f"{label.strip('/')}-warm", WARM_RUNS, False)
            cold_times = time_all(root, data, f"{label.strip('/')}-cold", cold_runs, True) \
                if cold and label == "mixed" else {}
        name = f"gentree mixed, {MIXED_DIRS:,} directories" if label == "mixed" else "/usr"
        say(f"### {name}")
        say()
        say("| program | directories | warm | cold |")
        say("|---|---:|---:|---:|")
        for program in warm:
            cold_cell = seconds(cold_times[program]) if program in cold_times else "–"
            say(f"| `{program}` | {found[program]:,} | {seconds(warm[program])} | {cold_cell} |")
        say()
        say("Counts: " + differences(root, found, hidden, links))
        say()
        pairs = [("hop -r -hidden '*'", "fd -t d -H -I"), ("hop -r", "fd -t d -I"),
                 ("hop -r", "find -type d")]
        if label == "/usr":
            pairs = [("hop -r", "bfs -type d")]
        for hop, other in pairs:
            ratio = warm[hop][0] / warm[other][0]
            target = TARGETS[other]
            verdicts.append(f"{name}, warm: `{hop}` / `{other}` {ratio:.2f} (target at most "
                            f"{target}: {'met' if ratio <= target else 'missed'})")
            if other in COLD_TARGETS and cold_times:
                ratio = cold_times[hop][0] / cold_times[other][0]
                target = COLD_TARGETS[other]
                verdicts.append(f"{name}, cold: `{hop}` / `{other}` {ratio:.2f} (target at "
                                f"most {target}: {'met' if ratio <= target else 'missed'})")
    say("Against the targets: " + "; ".join(verdicts) + ".")
    text = report.text()
    (OUT.parent / "walk.md").write_text(text)
    full = OUT.parent / "report.md"
    if full.exists() and "## The full scan on Linux" not in full.read_text():
        with open(full, "a") as f:
            f.write("\n" + text)
    print(text)
    print(f"report: {(OUT.parent / 'walk.md').relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
