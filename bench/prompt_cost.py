#!/usr/bin/python3
"""What the hook adds to each prompt, in every shell that -init knows, beside
zoxide's hook where zoxide 0.4.3 has one (bash, zsh, fish, posix).

Each shell runs interactively on a terminal of its own (a pty), with a
start-up file that holds nothing but its prompt (none), the line README
gives for hop, or `zoxide init SHELL`. A session types lines one at a time,
each only after the previous one's output has come, so every line costs one
prompt, its hook and the command: a line that changes nothing (a printf),
and a line that changes directory (`cd A; printf ...`, then B, and so on). The
added cost is the median time of a line with the tool's start-up file less
that without one, over the lines of the best of three sessions. Writes the
section on its own when run alone, or into bench/shells.py's report.

  prompt_cost.py [LINES]   lines a session (default 100)
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data import REPO  # noqa: E402
from report import Report  # noqa: E402

HOP = REPO / "build" / "hop"

# shell: (argv, start-up file's name, how the program reads it, the prompt's
# lines, hop's line, zoxide's line or None). {rc} is the start-up file,
# {dir} its directory.
SHELLS = {
    "bash": (["bash", "--noprofile", "--rcfile", "{rc}", "-i"], "bashrc", ["PS1='$ '"],
             'eval "$(hop -init bash)"', 'eval "$(zoxide init bash)"'),
    "zsh": (["zsh", "-i"], ".zshrc", ["PS1='$ '", "unset RPS1"],
            'eval "$(hop -init zsh)"', 'eval "$(zoxide init zsh)"'),
    "fish": (["fish", "--no-config", "-i", "-C", "source {rc}"], "rc.fish",
             ["set -g fish_greeting ''", "function fish_prompt; echo -n '$ '; end"],
             "hop -init fish | source", "zoxide init fish | source"),
    "dash": (["dash", "-i"], "dashrc", ["PS1='$ '"], 'eval "$(hop -init posix)"',
             'eval "$(zoxide init posix --hook prompt)"'),
    "ksh93": (["ksh93", "-i"], "kshrc", ["PS1='$ '"], 'eval "$(hop -init ksh)"', None),
    "mksh": (["mksh", "-i"], "mkshrc", ["PS1='$ '"], 'eval "$(hop -init ksh)"', None),
    "yash": (["yash", "--rcfile={rc}", "-i"], "yashrc", ["PS1='$ '"], 'eval "$(hop -init posix)"', None),
    "tcsh": (["tcsh", "-i"], ".tcshrc", ["set prompt = '$ '"],
             "hop -init tcsh > {dir}/hop.tcsh; source {dir}/hop.tcsh", None),
    "elvish": (["elvish", "-rc", "{rc}"], "rc.elv", ["set edit:prompt = { put '$ ' }", "set edit:rprompt = { }"],
               "eval (hop -init elvish | slurp)", None),
    "xonsh": (["xonsh", "--rc", "{rc}", "-i"], "rc.xsh",
              ["$PROMPT = '$ '", "$RIGHT_PROMPT = ''", "$AUTO_SUGGEST = False",
               "$XONSH_HISTORY_BACKEND = 'dummy'", "$COLOR_INPUT = False"],
              "execx($(hop -init xonsh))", None),
}


def session(shell: str, tool: str, lines: list[str], work: Path) -> list[float]:
    """Seconds from typing each line to its output, in one interactive
    session of shell with tool's start-up file."""
    argv, rc_name, prompt, hop_line, zoxide_line = SHELLS[shell]
    conf = work / f"{shell}-{tool}"
    conf.mkdir(parents=True, exist_ok=True)
    rc = conf / rc_name
    setup = {"none": [], "hop": [hop_line], "zoxide": [zoxide_line]}[tool]
    rc.write_text("\n".join(prompt + [line.format(dir=conf) for line in setup]) + "\n")
    env = {"PATH": f"{HOP.parent}:/usr/bin:/bin", "HOME": str(conf), "LANG": "C.UTF-8", "TERM": "dumb",
           "HOPROOT": str(work / "tree"), "HOPDATADIR": str(work / "hop"), "_ZO_DATA_DIR": str(work / "zoxide"),
           "ENV": str(rc), "ZDOTDIR": str(conf), "XDG_CONFIG_HOME": str(conf)}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work / "tree")
        os.execvpe(argv[0], [a.format(rc=rc) for a in argv], env)
    output = bytearray()

    def until(marker: bytes, timeout: float = 30.0) -> None:
        deadline = time.monotonic() + timeout
        while marker not in output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"{shell}/{tool}: no {marker!r} in {bytes(output[-400:])!r}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    output.extend(os.read(fd, 65536))
                except OSError:
                    raise RuntimeError(f"{shell}/{tool} ended: {bytes(output[-400:])!r}")

    times = []
    try:
        # The output "HOP7M_" differs from the typed line that the terminal
        # echoes, "printf 'HOP%sM_\n' 7".
        os.write(fd, b"printf 'HOP%sM_\\n' ready\n")
        until(b"HOPreadyM_")
        for i, line in enumerate(lines):
            start = time.perf_counter()
            os.write(fd, line.replace("@M@", f"printf 'HOP%sM_\\n' {i}").encode() + b"\n")
            until(f"HOP{i}M_".encode())
            times.append(time.perf_counter() - start)
            del output[:]
    finally:
        os.write(fd, b"exit\n")
        time.sleep(0.05)
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
    return times


def added_cost(shell: str, tool: str, lines: list[str], work: Path) -> float:
    """The median seconds a line costs with tool, less that without any,
    each the best of three sessions."""
    def best(which):
        return min(statistics.median(session(shell, which, lines, work)) for _ in range(3))
    return best(tool) - best("none")


def section(say, count: int = 100) -> None:
    work = Path(tempfile.mkdtemp(prefix="hop-prompt-"))
    try:
        for d in ("tree/a", "tree/b", "hop", "zoxide"):
            (work / d).mkdir(parents=True)
        subprocess.run([str(HOP), "-q", "-r"], env={"HOPROOT": str(work / "tree"), "HOPDATADIR": str(work / "hop"),
                                                     "PATH": "/usr/bin:/bin"}, check=True)
        still = ["@M@"] * count
        moving = [f"cd {work}/tree/{'ab'[i % 2]}; @M@" for i in range(count)]
        say("### What the hook adds to a prompt")
        say()
        say(f"Median added time a line, {count} lines typed one at a time into an interactive shell on a "
            "pty, against the same shell with no start-up lines (best of three sessions each); "
            "a line without a change of directory runs no program in hop's hooks.")
        say()
        say("| shell | hop, no change | hop, cd | zoxide, no change | zoxide, cd |")
        say("|---|---:|---:|---:|---:|")
        for shell, setup in SHELLS.items():
            if not shutil.which(setup[0][0]):
                say(f"| {shell} | (not installed) | | | |")
                continue
            row = [f"{added_cost(shell, 'hop', still, work) * 1000:.2f} ms",
                   f"{added_cost(shell, 'hop', moving, work) * 1000:.2f} ms"]
            if setup[4] and shutil.which("zoxide"):
                row += [f"{added_cost(shell, 'zoxide', still, work) * 1000:.2f} ms",
                        f"{added_cost(shell, 'zoxide', moving, work) * 1000:.2f} ms"]
            else:
                row += ["(no hook)", "(no hook)"]
            say(f"| {shell} | " + " | ".join(row) + " |")
        say()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv) -> int:
    if not HOP.exists():
        print("prompt_cost.py: build/hop is missing (make)", file=sys.stderr)
        return 1
    report = Report()
    section(report.say, int(argv[1]) if len(argv) > 1 else 100)
    out = REPO / "build" / "bench" / "prompt_cost.md"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(report.text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
