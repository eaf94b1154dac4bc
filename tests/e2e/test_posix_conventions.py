"""build/hop as a Linux tool is expected to behave: every success ends with
0, --help and --version, `eval "$(hop -init bash)"` (zsh, fish), make
install with its manual page, a walk in byte order, and the shell hooks that
record every directory the user enters. Run in real bash, zsh and fish on
beds of test_posix_shells.py."""

import os
import random
import re
import subprocess
from pathlib import Path

import pytest

from posixbed import HOP, REPO, SHELLS, Bed, new_bed
from usefile import UseFile

VERSION = re.search(r'HOP_VERSION = "([^"]+)"', (REPO / "platform" / "hopconf.h").read_text()).group(1)


@pytest.fixture
def bed(tmp_path):
    b = new_bed(tmp_path)
    # The program on PATH by its name, as a user has it after make install.
    b.env["PATH"] = f"{HOP.parent}:/usr/bin:/bin"
    return b


def run_shell(bed, shell, body, env=None):
    """Runs body in a shell without start-up files (nothing sourced);
    returns (status, stdout, stderr)."""
    argv = {"bash": ["bash", "--norc", "--noprofile", "-c", body],
            "zsh": ["zsh", "-f", "-c", body],
            "fish": ["fish", "--no-config", "-c", body]}[shell]
    result = subprocess.run(argv, cwd=bed.root, env={**bed.env, **(env or {})}, capture_output=True,
                            timeout=120)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def interactive_bash(bed, lines, env=None):
    """Types lines into an interactive bash, which shows a prompt (and runs
    PROMPT_COMMAND) before each; returns (stdout, stderr)."""
    result = subprocess.run(["bash", "--norc", "--noprofile", "-i"], cwd=bed.root,
                            input="\n".join(lines + ["exit"]) + "\n", env={**bed.env, **(env or {})},
                            capture_output=True, text=True, timeout=120)
    return result.stdout, result.stderr


def init_line(shell):
    return "hop -init fish | source" if shell == "fish" else f'eval "$(hop -init {shell})"'


# ---- the walk's order ---------------------------------------------------------------

def walk_in_byte_order(root: Path):
    """The lines a walk of root gives when each directory's children come in
    byte order of their names: directories only, no links, none hidden."""
    lines = []

    def visit(path: bytes):
        for name in sorted(os.listdir(path)):
            child = os.path.join(path, name)
            if name.startswith(b".") or os.path.islink(child) or not os.path.isdir(child):
                continue
            lines.append(child.decode("utf-8", "surrogateescape"))
            visit(child)

    visit(os.fsencode(root))
    return lines


# Names whose byte order differs from their order by locale, by case or by
# number; made in two different orders into two trees.
ORDER_NAMES = ["b", "a", "B", "_x", "10", "9", "a b", "a-b", "a.b", "aB", "é", "z", "~t",
               "a/y", "a/X", "a/x", "b/2", "b/10", "b/1", "é/é", "é/e"]


def test_the_tree_file_lists_children_in_byte_order_whatever_the_order_of_creation(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    trees = []
    for label, names in (("forward", ORDER_NAMES), ("backward", ORDER_NAMES[::-1])):
        b = Bed(tmp_path / label)
        for name in names:
            (b.root / name).mkdir(parents=True, exist_ok=True)
        (b.root / "a" / "file").write_text("not a directory")
        (b.root / ".hidden").mkdir()
        os.symlink("a", b.root / "link")
        assert b.hop("-q", "-r").returncode == 0
        trees.append((b, (b.data / "dirtree").read_bytes()))
    (first, first_bytes), (second, second_bytes) = trees
    assert first_bytes.replace(os.fsencode(first.root), b"") == \
        second_bytes.replace(os.fsencode(second.root), b"")
    assert first.tree_lines() == walk_in_byte_order(first.root)


def test_a_directory_of_thousands_of_long_names_is_listed_whole_and_in_order(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    b = Bed(tmp_path)
    big = b.root / "big"
    big.mkdir()
    rng = random.Random(5)
    names = {"".join(rng.choice("abcXYZ019_-.") for _ in range(180)) for _ in range(3000)}
    for name in names:
        (big / name).mkdir()
        (big / (name[:100] + ".file")).write_text("")
    assert b.hop("-q", "-r").returncode == 0
    listed = [line[len(str(big)) + 1:] for line in b.tree_lines() if line.startswith(f"{big}/")]
    assert listed == sorted(n for n in names if not n.startswith("."))


@pytest.mark.parametrize("threads", ["1", "2", "3", "8", "64"])
def test_listing_ahead_on_threads_keeps_the_walk_s_order_and_skip(tmp_path, threads):
    """A tree wide and deep at once, where a directory listed ahead out of
    its turn, or served to the wrong level, shows in the lines: each run
    gives exactly the lines of a walk in byte order, less the skipped subtree."""
    if not HOP.exists():
        pytest.skip("build/hop not built")
    b = Bed(tmp_path)
    rng = random.Random(11)
    made = [b.root]
    for index in range(2500):
        parent = made[rng.randrange(len(made))] if rng.random() < 0.7 else made[-1]
        name = rng.choice(["a", "B", "c", "_", "é", "z"]) + str(rng.randrange(40))
        if index % 200 == 7:
            name = "." + name
        child = parent / name
        child.mkdir(exist_ok=True)
        made.append(child)
        if index % 300 == 3:
            os.symlink(made[rng.randrange(len(made))], parent / f"link{index}")
    skipped = made[40]
    env = {"HOP_THREADS": threads}
    assert b.hop("-q", "-r", "-skip", str(skipped), env=env).returncode == 0
    expected = [line for line in walk_in_byte_order(b.root)
                if not line.startswith(f"{skipped}/")]
    assert str(skipped) in expected
    assert b.tree_lines() == expected


# ---- exit statuses ---------------------------------------------------------------------

def test_every_run_that_succeeds_ends_with_0_and_failures_keep_their_status(bed):
    r = bed.root
    runs = [  # in order: each may rely on the ones before
        (["-q", "-h"], 25),                       # no home yet
        (["-q", "-r"], 0),
        (["-q", "hop"], 0),
        (["-q", "-b"], 0),
        (["-q", "-define", "home", f"{r}/tmp"], 0),
        (["-q", "-h"], 0),
        (["-q", "-add", f"{r}/tools"], 0),
        (["-q", "-add", f"{r}/missing"], 30),
        ([], 0),
        (["-?"], 0),
        (["-help"], 0),
        (["--help"], 0),
        (["--version"], 0),
        (["-init", "bash"], 0),
        (["-init", "nushell"], 31),
        (["-init"], 111),
        (["--nonsense"], 101),
        (["-q", "nosuchdir"], 3),
    ]
    seen = [(words, bed.hop(*words).returncode) for words, _ in runs]
    assert seen == runs
    install = bed.hop("-q", "-install", cwd=bed.inst)
    assert install.returncode == 0, install.stderr


@pytest.mark.parametrize("shell", SHELLS)
def test_shells_and_scripts_read_a_run_without_a_search_as_success(bed, shell):
    r = bed.root
    if shell == "fish":
        body = (f"{init_line(shell)}; hop -q hop; and hop -q -b; and echo ran; "
                f"hop -q -r; and hop -q -define home '{r}/tmp'; and hop -q -h; and echo home; "
                "printf '%s\\n' $PWD")
    else:
        body = (f"set -e; {init_line(shell)}; hop -q hop && hop -q -b && echo ran; "
                f"hop -q -r; hop -q -define home '{r}/tmp'; hop -q -h; hop -q; hop -q -add .; "
                "echo home; printf '%s\\n' \"$PWD\"")
    status, out, err = run_shell(bed, shell, body)
    assert out.splitlines() == ["ran", "home", f"{r}/tmp"], err
    assert status == 0


# ---- --help and --version ----------------------------------------------------------------

def test_help_and_version_go_to_standard_output_and_h_stays_home(bed):
    version = bed.hop("--version", "-q", "hop")  # printed at once: no search follows
    assert (version.returncode, version.stdout.decode(), version.stderr) == (0, f"hop {VERSION}\n", b"")
    listing = bed.hop("--help")
    text = listing.stdout.decode()
    assert listing.returncode == 0 and listing.stderr == b""
    for line in ("-r[escan]", "-init shell", "--help", "--version", "-f[requent first]", "-add path"):
        assert f"    {line} " in text, line
    # What a newcomer needs besides the options: keys of several words, and
    # the variable that narrows the tree.
    assert "hop [Options] [Search key ...]" in text
    assert 'A key may have several words' in text and '"hop acme src"' in text
    assert '"HOPROOT"' in text
    assert "-init knows the shells bash, zsh, fish, posix, ksh, tcsh, elvish and xonsh." in text
    notes = text.split("\n\n")[-1].splitlines()
    assert len(notes) == 5 and all(len(line) < 80 for line in notes)
    assert bed.hop("-q", "-help").stdout == bed.hop("-q", "-?").stdout == bed.hop("-q", "--help").stdout
    home = bed.hop("-h")  # home, and there is none yet
    assert home.returncode == 25 and b"home.hop" in home.stderr and b"--help" not in home.stdout


# ---- -init --------------------------------------------------------------------------------

@pytest.mark.parametrize("shell", SHELLS)
def test_init_prints_what_install_writes_and_gives_a_working_function(bed, shell):
    printed = bed.hop("-init", shell, cwd=bed.home)
    assert printed.returncode == 0 and printed.stderr == b""
    written = bed.inst / ("hop.fish" if shell == "fish" else "hop.sh")
    assert printed.stdout == written.read_bytes()  # the same program path: the same text
    first, second = bed.whole_name_matches("hop")
    show = "printf '%s\\n' $PWD" if shell == "fish" else "printf '%s\\n' \"$PWD\""
    hook = {"bash": "printf '%s\\n' \"$PROMPT_COMMAND\"",
            "zsh": "print -r -- $chpwd_functions",
            "fish": "functions -q __hop_hook; and echo __hop_hook"}[shell]
    status, out, err = run_shell(bed, shell, f"{init_line(shell)}; hop -q -t hop; {show}; hop -q -t hop; {show}; "
                                             f"hop -q -b; {show}; {hook}")
    # Back after a cycle: where the cycle began, not the match before.
    want = {"bash": "__hop_hook && :", "zsh": "__hop_zsh_hook", "fish": "__hop_hook"}[shell]
    assert out.splitlines() == [first, second, str(bed.root), want], err
    assert status == 0


def test_init_of_an_unknown_shell_says_so_and_prints_nothing(bed):
    known = b"bash, zsh, fish, posix, ksh, tcsh, elvish"
    for words, status, message in ((["-init", "nushell"], 31, b'Unknown shell "nushell": hop knows ' + known),
                                   (["-init"], 111, b'write "-init SHELL"')):
        result = bed.hop(*words)
        assert (result.returncode, result.stdout) == (status, b""), words
        assert message in result.stderr


# ---- the hooks ------------------------------------------------------------------------------

@pytest.mark.parametrize("shell", SHELLS)
def test_a_directory_entered_by_hand_is_recorded_and_ranked_first(bed, shell):
    first, target = bed.whole_name_matches("hop")  # the second in the tree's order
    if shell == "bash":  # bash runs its hook at each prompt: an interactive shell
        interactive_bash(bed, [init_line(shell), f"cd '{target}'", "cd /"])
    else:
        run_shell(bed, shell, f"{init_line(shell)}; cd '{target}'; cd /")
    assert target in UseFile.at(bed.data / "use.hop").paths()
    ranked = bed.hop("-q", "-f", "-l", "hop", cwd=bed.home)
    assert ranked.returncode == 0 and ranked.stdout.decode().splitlines()[0] == target, ranked


def logging_program(bed):
    """A stand-in for the program on PATH that logs each call's words, and
    for -add also prints on both streams and fails after the real run: a
    hook that let any of that through would show it."""
    bindir = bed.base / "bin"
    bindir.mkdir()
    log = bed.base / "calls.log"
    wrapper = bindir / "hop"
    wrapper.write_text(f"""#!/bin/bash
printf '%s\\n' "$*" >> '{log}'
case " $* " in
    *" -add "*) echo NOISE; echo NOISE >&2; '{HOP}' "$@"; exit 7 ;;
esac
exec -a "$0" '{HOP}' "$@"
""")
    wrapper.chmod(0o755)
    bed.env["PATH"] = f"{bindir}:/usr/bin:/bin"
    return wrapper, log


def adds(log):
    return [line.split(" -add ", 1)[1] for line in log.read_text().splitlines() if " -add " in line]


def test_bash_hook_runs_once_per_change_keeps_status_and_prompt_command(bed):
    wrapper, log = logging_program(bed)
    r = bed.root
    out, err = interactive_bash(bed, [
        "PROMPT_COMMAND='echo pc=$?'",
        init_line("bash"),
        init_line("bash"),  # sourced twice: one hook
        f"cd '{r}/tools'",
        "",
        "",
        "false",
        "echo st=$?",
        f"cd '{r}/src'",
        "true",
        "echo st=$?",
        "hop -q hopper",
        "declare -p PROMPT_COMMAND",
    ])
    assert adds(log) == [str(r), f"{r}/tools", f"{r}/src", f"{r}/src/hopper"]
    assert [line for line in out.splitlines() if line.startswith("st=")] == ["st=1", "st=0"]
    # The user's PROMPT_COMMAND still runs after the hook, and sees the status
    # of the command before it, not that of the failing add.
    pcs = [line for line in out.splitlines() if line.startswith("pc=")]
    assert "pc=1" in pcs and "pc=7" not in pcs and len(pcs) >= 12, out
    assert "declare -- PROMPT_COMMAND=\"__hop_hook && :\necho pc=\\$?\"" in out or \
        "declare -- PROMPT_COMMAND=$'__hop_hook && :\\necho pc=$?'" in out, out
    assert "NOISE" not in out and "NOISE" not in err
    # The program gone, the hook stays silent.
    saved = bed.base / "hop.sh"
    saved.write_bytes(subprocess.run([str(wrapper), "-init", "bash"], capture_output=True).stdout)
    wrapper.unlink()
    out, err = interactive_bash(bed, [f". '{saved}'", f"cd '{r}/tmp'", "echo st=$?"])
    assert "st=0" in out.splitlines() and str(wrapper) not in err and "No such file" not in err


def test_bash_hook_keeps_the_array_form_of_prompt_command(bed):
    _, log = logging_program(bed)
    r = bed.root
    out, err = interactive_bash(bed, [
        "PROMPT_COMMAND=('echo one' 'echo two')",
        init_line("bash"),
        f"cd '{r}/tools'",
        "declare -p PROMPT_COMMAND",
    ])
    assert adds(log) == [str(r), f"{r}/tools"]
    assert out.count("one") >= 2 and out.count("two") >= 2
    assert '[1]="echo two"' in out and "__hop_hook" in out


@pytest.mark.parametrize("shell", ["zsh", "fish"])
def test_zsh_and_fish_hooks_run_once_per_change_and_keep_status(bed, shell):
    wrapper, log = logging_program(bed)
    r = bed.root
    st = "$status" if shell == "fish" else "$?"
    body = "; ".join([
        init_line(shell), init_line(shell),
        f"cd '{r}/tools'", "false", f"echo st={st}",
        f"cd '{r}/src'", f"echo st={st}",
        "hop -q hopper",
        "print -r -- $chpwd_functions $precmd_functions" if shell == "zsh" else
        "functions __hop_hook | grep -c on-variable",
    ])
    status, out, err = run_shell(bed, shell, body)
    assert adds(log) == [f"{r}/tools", f"{r}/src", f"{r}/src/hopper"]
    want = "__hop_zsh_hook __hop_zsh_hook" if shell == "zsh" else "1"
    assert out.splitlines() == ["st=1", "st=0", want], err
    assert "NOISE" not in out + err
    # The program gone, the hook stays silent.
    saved = bed.base / "hop.init"
    saved.write_bytes(subprocess.run([str(wrapper), "-init", shell], capture_output=True).stdout)
    wrapper.unlink()
    status, out, err = run_shell(bed, shell, f"source '{saved}'; cd '{r}/tmp'; echo st={st}")
    assert (out, err) == ("st=0\n", "")


# ---- make install and the manual page ------------------------------------------------------

def rendered_page(page: Path):
    """The manual page as text, its words separated by single blanks."""
    text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", str(page)], capture_output=True,
                          check=True).stdout.decode()
    return " ".join(text.split())


def test_make_install_lays_out_program_and_page_and_uninstall_removes_them(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    stage = tmp_path / "stage"
    # -o: the test installs what is built and never builds the program itself.
    make = ["make", "-s", "-C", str(REPO), "-o", "build/hop", "PREFIX=/usr/local", f"DESTDIR={stage}"]
    result = subprocess.run(make + ["install"], capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr
    program = stage / "usr/local/bin/hop"
    page = stage / "usr/local/share/man/man1/hop.1"
    assert sorted(p for p in stage.rglob("*") if not p.is_dir()) == [program, page]
    assert program.read_bytes() == HOP.read_bytes() and os.access(program, os.X_OK)
    assert page.read_bytes() == (REPO / "doc" / "hop.1").read_bytes()
    version = subprocess.run([str(program), "--version"], capture_output=True)
    assert (version.returncode, version.stdout) == (0, f"hop {VERSION}\n".encode())
    check = subprocess.run(["groff", "-man", "-ww", "-z", str(page)], capture_output=True)
    assert (check.returncode, check.stdout, check.stderr) == (0, b"", b"")
    result = subprocess.run(make + ["uninstall"], capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert [p for p in stage.rglob("*") if not p.is_dir()] == []


def test_the_manual_page_covers_every_option_status_file_and_variable():
    if not HOP.exists():
        pytest.skip("build/hop not built")
    page = rendered_page(REPO / "doc" / "hop.1")
    listing = subprocess.run([str(HOP), "-q", "--help"], capture_output=True).stdout.decode()
    options = [line[4:25].strip() for line in listing.splitlines() if line.startswith("    -")]
    assert len(options) > 20
    # Each in the OPTIONS section itself (none left to FILES or elsewhere).
    section = page.split(" OPTIONS ", 1)[1].split(" FILES ", 1)[0]
    missing = [option for option in options if option not in section]
    assert missing == []
    statuses = {int(n) for n in re.findall(r"STATUS_\w+ = (\d+);", (REPO / "base" / "fatal.h").read_text())}
    statuses -= {11, 106}  # drive letters: never on POSIX
    exit_section = page.split("EXIT STATUS", 1)[1].split("EXAMPLES", 1)[0]
    documented = {int(n) for n in re.findall(r"\b(\d+)\b", exit_section)}
    assert sorted(statuses - documented) == []
    assert {0, 130} <= documented
    for word in ("hop.cfg", "dirtree", "home.hop", "back.hop", "use.hop", "HOPDATADIR", "HOPROOT",
                 "XDG_DATA_HOME", "HOME", "HOP_RESULT_FD", "~/.local/share/hop"):
        assert word in page, word
