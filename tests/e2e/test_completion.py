"""Tab completion of the hop function in bash, zsh and fish: a key offers the
paths of its matches in landing order, at most a screenful, and records and
rescans nothing; options complete whole, word by word, with what their
arguments take. Interactive shells are driven in tmux as a person types;
the tables of cases call bash's completion function with COMP_WORDS set and
fish's `complete -C`, on beds of test_posix_shells.py."""

import re
import shlex
import subprocess
import time
from pathlib import Path

import pytest

from posixbed import HOP, SHELLS, Bed, new_bed
from tmuxbed import Pane

# Beside the bed's tree: a third "hop", visited once, so that the landing
# order from tools/hop (users/hop, then src/hop, the current one last) is not
# the sorted one, and a name with a blank that a key reaches alone.
EXTRA = ["users/hop", "odd/z01 with blank"]


@pytest.fixture
def bed(tmp_path):
    b = new_bed(tmp_path, install=None)
    for d in EXTRA:
        (b.root / d).mkdir(parents=True)
    b.install("-q")
    assert b.hop("-q", "-r").returncode == 0
    assert b.hop("-q", "-add", str(b.root / "tmp")).returncode == 0  # a UseFile to keep
    assert b.hop("-q", "-add", str(b.root / "users/hop")).returncode == 0
    return b


def data_snapshot(bed):
    return {p.name: p.read_bytes() for p in bed.data.iterdir()}


def landing_order(bed, cwd=None):
    """The matches of hop as `hop -l hop` lists them from cwd (the root when
    None): every class, the visited first; the whole names among the
    others before the names that begin with hop."""
    r = bed.root
    listed = bed.hop("-q", "-l", "hop", cwd=cwd or r).stdout.decode().splitlines()
    assert sorted(listed) == sorted(f"{r}/{d}" for d in ("users/hop", "src/hop", "tools/hop",
                                                        "src/hopper", "users/anna/hops"))
    assert listed.index(f"{r}/src/hop") < listed.index(f"{r}/src/hopper")
    return listed


# ---- interactive shells in tmux ------------------------------------------------------

class Terminal:
    """An interactive shell in a tmux pane (tmuxbed.Pane), with the installed
    hop file sourced at start-up."""

    def __init__(self, bed, shell, cwd, width=100, height=30):
        self.shell = shell
        env = {**bed.env, "TERM": "screen"}
        conf = bed.base / "conf"
        conf.mkdir(exist_ok=True)
        if shell == "bash":
            rc = conf / "bashrc"
            rc.write_text(f"PS1='$ '\n. '{bed.inst}/hop.sh'\n")
            argv = ["bash", "--noprofile", "--rcfile", str(rc), "-i"]
        elif shell == "zsh":
            (conf / ".zshrc").write_text(f"PS1='$ '\nautoload -U compinit\ncompinit -u -d '{conf}/zcompdump'\n"
                                         f". '{bed.inst}/hop.sh'\n")
            env["ZDOTDIR"] = str(conf)
            argv = ["zsh", "-i"]
        else:
            (conf / "fish").mkdir(exist_ok=True)
            (conf / "fish" / "config.fish").write_text(
                "function fish_prompt; echo -n '$ '; end\nfunction fish_greeting; end\n"
                f"source '{bed.inst}/hop.fish'\n")
            env["XDG_CONFIG_HOME"] = str(conf)
            argv = ["fish", "-i"]
        self.pane = Pane(bed.base, shlex.join(argv), width, height, env, cwd=cwd)
        self.wait(lambda lines: lines and lines[-1].startswith("$"))

    def close(self):
        self.pane.close()

    def screen(self):
        lines = self.pane.screen()
        while lines and not lines[-1].strip():
            lines.pop()
        return lines

    def wait(self, ready, timeout=10.0):
        """The screen once ready(lines) holds and it has stopped changing."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            lines = self.screen()
            if lines == last and ready(lines):
                return lines
            last = lines
            time.sleep(0.15)
        raise AssertionError("screen not as expected:\n" + "\n".join(last or []))

    def keys(self, *keys):
        self.pane.keys(*keys)

    def type(self, text):
        self.pane.type(text)

    def fresh_line(self):
        """Drops the line being edited and clears the screen."""
        self.keys("C-c")
        time.sleep(0.2)
        self.keys("C-l")
        self.wait(lambda lines: len(lines) == 1 and lines[0].strip() == "$")

    def complete(self, line, tabs):
        """Types line, presses Tab tabs times; the screen's lines."""
        self.type(line)
        typed = line.rstrip()  # the pane keeps no trailing blank
        self.wait(lambda lines: any(typed in x for x in lines))
        for _ in range(tabs):
            self.keys("Tab")
            time.sleep(0.3)
        return self.wait(lambda lines: True)


@pytest.fixture
def terminal(bed, shell):
    term = Terminal(bed, shell, cwd=bed.root / "tools" / "hop")
    yield term
    term.close()


@pytest.fixture(params=SHELLS)
def shell(request):
    return request.param


def offered_paths(lines, root):
    """The paths of the list under the prompt, in the order shown (one to a
    row: the pane is too narrow for two)."""
    return [x.strip() for x in lines if not x.startswith("$") and x.strip().startswith(str(root))]


# bash lists after a second Tab; zsh and fish after the first.
LIST_TABS = {"bash": 2, "zsh": 1, "fish": 1}


def test_a_key_offers_its_matches_in_landing_order_and_records_and_rescans_nothing(bed, shell, terminal):
    assert len(str(bed.root)) > 50  # longer than half the pane: one path to a row
    # Made after the scan: a rescan would offer them.
    (bed.root / "fresh" / "hop").mkdir(parents=True)
    (bed.root / "fresh" / "brandnew").mkdir()
    before = data_snapshot(bed)
    lines = terminal.complete("hop hop", LIST_TABS[shell])
    assert offered_paths(lines, bed.root) == landing_order(bed, bed.root / "tools" / "hop"), \
        "\n".join(lines)
    if shell == "bash":  # the key stays on the line, not the paths' common beginning
        assert lines[-1].rstrip() == "$ hop hop"
    terminal.fresh_line()
    # No match (a search would rescan), and a file of that name where the
    # shell stands: a key is never completed to a file's name.
    (bed.root / "tools" / "hop" / "brandnew-notes.txt").write_text("")
    lines = terminal.complete("hop brandnew", LIST_TABS[shell])
    time.sleep(0.5)
    lines = terminal.wait(lambda lines: True)
    assert lines[-1].rstrip() == "$ hop brandnew" and len(lines) == 1, "\n".join(lines)
    assert data_snapshot(bed) == before

    # A key that one directory matches becomes its path; Enter goes there.
    terminal.fresh_line()
    terminal.complete("hop z01", 1)
    show = "printf '%s\\n' $PWD" if shell == "fish" else "printf '%s\\n' \"$PWD\""
    terminal.keys("Enter")
    terminal.type(show)
    terminal.keys("Enter")
    lines = terminal.wait(lambda lines: lines[-1].strip() == "$" and len(lines) > 2)
    assert f"{bed.root}/odd/z01 with blank" in lines, "\n".join(lines)

    # Without a TreeFile nothing is offered and none is made.
    (bed.data / "dirtree").unlink()
    before = data_snapshot(bed)
    terminal.fresh_line()
    lines = terminal.complete("hop hop", LIST_TABS[shell])
    time.sleep(0.5)
    lines = terminal.wait(lambda lines: True)
    assert offered_paths(lines, bed.root) == [] and lines[-1].rstrip() == "$ hop hop", "\n".join(lines)
    assert data_snapshot(bed) == before


def test_zsh_offers_options_shells_and_directories(bed):
    term = Terminal(bed, "zsh", cwd=bed.root, height=40)
    try:
        lines = term.complete("hop -", 1)
        listed = {x.split()[0] for x in lines if " -- " in x}
        assert listed == expected_options(bed), "\n".join(lines)
        term.fresh_line()
        lines = term.complete("hop -init ", 1)
        assert lines[-1].split() == ["bash", "elvish", "fish", "ksh", "posix", "tcsh", "xonsh", "zsh"], \
            "\n".join(lines)
        term.fresh_line()
        lines = term.complete(f"hop -define home {bed.root}/", 1)
        assert lines[-1].split() == ["odd/", "src/", "tmp/", "tools/", "users/"], "\n".join(lines)
        term.fresh_line()
        lines = term.complete("hop -define ", 1)
        assert lines[-1].rstrip() == "$ hop -define home", "\n".join(lines)
    finally:
        term.close()


# ---- bash's function and fish's complete -C ---------------------------------------------

def expected_options(bed):
    """From the help listing: each option's long form ("-r[escan]" gives
    -rescan, "-c[ase sensitive]" -case), one per description (the longest:
    --help for -? and --help), and --."""
    listing = bed.hop("-q", "--help").stdout.decode()
    by_text = {}
    for line in listing.splitlines():
        m = re.match(r"    (-\S+(?: \S+)*?)\s{2,}(\S.*)$", line)
        if m:
            word = re.sub(r"[\[\]]", "", m.group(1)).split()[0]
            if len(word) > len(by_text.get(m.group(2), "")):
                by_text[m.group(2)] = word
    assert len(by_text) > 15
    return set(by_text.values()) | {"--"}


def offered(bed, shell, line, comp_type=63, env=None):
    """What the completion offers for line (the word at its end): bash's
    COMPREPLY (COMP_TYPE 63 lists, 9 is a first Tab), fish's candidates."""
    if shell == "fish":
        body = f"source '{bed.inst}/hop.fish'; complete -C {fish_quote(line)}"
        argv = ["fish", "--no-config", "-c", body]
    else:
        body = (f". '{bed.inst}/hop.sh'; read -r -a COMP_WORDS <<< {sh_quote(line)}; "
                f"case {sh_quote(line)} in *' ') COMP_WORDS+=('') ;; esac; "
                f"COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1)); COMP_TYPE={comp_type}; "
                "__hop_complete_bash; printf '%s\\n' \"${COMPREPLY[@]}\"")
        argv = ["bash", "--norc", "--noprofile", "-c", body]
    result = subprocess.run(argv, cwd=bed.root, env={**bed.env, **(env or {})}, capture_output=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    return [x.split("\t")[0] for x in result.stdout.decode().splitlines() if x]


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


@pytest.mark.parametrize("shell", ["bash", "fish"])
def test_options_complete_whole_and_word_by_word_with_what_they_take(bed, shell):
    r = bed.root
    assert set(offered(bed, shell, "hop -")) == expected_options(bed)
    dirs = [f"{r}/odd", f"{r}/src", f"{r}/tmp", f"{r}/tools", f"{r}/users"]
    cases = [
        ("hop -res", ["-rescan"]),
        ("hop -d", ["-disable", "-define"]),
        ("hop -case ", ["sensitive"]),
        ("hop -exact ", ["match"]),
        ("hop -disable ", ["backlog"]),
        ("hop -frequent ", ["first"]),
        ("hop -tree ", ["order"]),
        ("hop -define ", ["home"]),
        ("hop -init ", ["bash", "zsh", "fish", "posix", "ksh", "tcsh", "elvish", "xonsh"]),
        ("hop -q -init f", ["fish"]),
        ("hop -import ", ["zoxide", "autojump", "z", "fasd"]),
        (f"hop -define home {r}/", dirs),
        (f"hop -add {r}/", dirs),
        (f"hop -skip {r}/s", [f"{r}/src"]),
        ("hop -add src/hop", ["src/hop", "src/hopper"]),
        (f"hop {r}/t", [f"{r}/tmp", f"{r}/tools"]),  # a path key: its directories
        ("hop -- hop", landing_order(bed)),  # from the root: the visited one first
        ("hop -- -", []),  # after -- no options
        ("hop ", []),
    ]
    for line, want in cases:
        got = [x.rstrip("/") for x in offered(bed, shell, line)]
        if shell == "bash" or line.endswith("/") or "-add" in line or "-skip" in line or line == f"hop {r}/t":
            got, want = sorted(got), sorted(x.rstrip("/") for x in want)
        assert got == want, line


def test_bash_offers_at_most_a_screenful_and_keeps_the_key_on_a_first_tab(bed):
    for i in range(30):
        (bed.root / "many" / f"d{i:02}" / "deep").mkdir(parents=True)
    assert bed.hop("-q", "-r").returncode == 0
    every = bed.hop("-q", "-n", "-l", "deep").stdout.decode().splitlines()
    assert len(every) == 30
    for shell in ("bash", "fish"):
        assert offered(bed, shell, "hop deep", env={"LINES": "20"}) == every[:17], shell
    first_tab = offered(bed, "bash", "hop hop", comp_type=9)
    assert first_tab == landing_order(bed) + ["hop"]
    assert offered(bed, "bash", "hop z01", comp_type=9) == [f"{bed.root}/odd/z01\\ with\\ blank"]


# Where the program keeps its TreeFile, by the environment, and a place
# where it does not look.
DATA_PLACES = [
    ({"XDG_DATA_HOME": "{base}/xdg"}, "xdg/hop", "home/.local/share/hop"),
    ({"XDG_DATA_HOME": "relative"}, "home/.local/share/hop", "root/relative/hop"),  # from the root
    ({}, "home/.local/share/hop", "data"),
]


@pytest.mark.parametrize("shell", ["bash", "fish"])
@pytest.mark.parametrize("env, where, elsewhere", DATA_PLACES)
def test_the_tree_file_is_looked_for_where_the_program_keeps_it(tmp_path, shell, env, where, elsewhere):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    b = Bed(tmp_path)
    b.install("-q")
    b.env.pop("HOPDATADIR")
    b.env.update({k: v.format(base=tmp_path) for k, v in env.items()})
    decoy = tmp_path / elsewhere
    decoy.mkdir(parents=True, exist_ok=True)
    (decoy / "dirtree").write_text(f"{b.root}/src/hop\n")
    assert offered(b, shell, "hop hop") == []
    assert not (tmp_path / where / "dirtree").exists()  # nothing was built
    assert b.hop("-q", "-r").returncode == 0
    assert (tmp_path / where / "dirtree").is_file()
    b.data = tmp_path / where
    # From the root, nothing recorded: the landing order, every class, the
    # whole names first.
    listed = b.hop("-q", "-l", "hop", cwd=b.root).stdout.decode().splitlines()
    whole = b.whole_name_matches("hop")
    assert listed[:len(whole)] == whole and len(listed) > len(whole)
    assert offered(b, shell, "hop hop") == listed
