"""build/hop in real shells: bash, zsh and fish source the files that
`hop -install` writes and use the hop function as a user would, on a tree of
their own ($HOPROOT) with the data files in $HOPDATADIR."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from posixbed import HOP, REPO, SHELLS, TREE, Bed, new_bed, show_pwd, status_of

sys.path.insert(0, str(REPO / "bench"))
import gentree  # noqa: E402

# Directories named so that a shell which ran any part of them as code would
# show it (the file PWNED appears, or text is printed); each begins with a
# word of its own, so that the key "zNN*" reaches it alone.
ODD_NAMES = [
    "z01 with blank",
    "z02'quote",
    'z03"double',
    "z04$HOME",
    "z05`touch PWNED`",
    "z06$(touch PWNED)",
    "z07;touch PWNED",
    "z08&touch PWNED",
    "z09\ttab",
    "z10\\back\\slash",
    "z11café",
    "z12日本語",
    "z13 trailing ",
    "z14*?[glob]",
    "z15-- -dash",
]


@pytest.fixture
def bed(tmp_path):
    return new_bed(tmp_path)


@pytest.fixture(params=SHELLS)
def shell(request):
    return request.param


def test_install_writes_both_files_and_names_the_lines_to_add(tmp_path):
    b = Bed(tmp_path)
    out = b.install("-q", "-ex").stdout.decode()
    assert out == ""  # quieted
    assert (b.data / "hop.cfg").read_text() == "-q \n-ex \n"
    loud = b.install("-v").stdout.decode()  # the old hop.cfg's -q acts, -v wins
    assert f". '{b.inst}/hop.sh'" in loud
    assert f"source '{b.inst}/hop.fish'" in loud
    for rc in ("~/.bashrc", "~/.zshrc", "~/.config/fish/config.fish"):
        assert rc in loud
    assert (b.data / "hop.cfg").read_text() == "-v \n"
    sh = (b.inst / "hop.sh").read_text()
    assert f"command '{HOP}'" in sh and "builtin cd --" in sh
    assert f"command '{HOP}'" in (b.inst / "hop.fish").read_text()


def test_program_path_with_quotes_is_written_as_one_word(tmp_path, shell):
    odd = tmp_path / "it's a \\dir"
    odd.mkdir()
    program = odd / "hop"
    program.write_bytes(HOP.read_bytes())
    program.chmod(0o755)
    b = Bed(tmp_path / "bed")
    result = subprocess.run([str(program), "-install", "-q"], cwd=b.inst, env=b.env,
                            capture_output=True, timeout=60)
    assert result.returncode == 0
    status, out, err = b.shell(shell, f"hop -q -r; hop -q -t hop; {show_pwd(shell)}")
    assert out.splitlines()[-1] == b.whole_name_matches("hop")[0], err


def test_search_cycles_through_the_matches_and_wraps_round(bed, shell):
    # -t: the TreeFile's order
    status, out, err = bed.shell(shell, "; ".join(
        ["hop -q -t hop", show_pwd(shell)] * 4))
    first, second = bed.whole_name_matches("hop")
    assert out.splitlines() == [first, second, first, second], err
    assert status == 0


def test_path_keys_back_and_home(bed, shell):
    r = bed.root
    steps = [
        ("hop -q tools/hop", f"{r}/tools/hop"),
        ("hop -q ..", f"{r}/tools"),
        (f"hop -q '{r}/users/anna'", f"{r}/users/anna"),
        ("hop -q ./hops", f"{r}/users/anna/hops"),
        ("hop -q -b", f"{r}/users/anna"),
        (f"hop -q -define home '{r}/src'", f"{r}/users/anna"),
        ("hop -q -h", f"{r}/src"),
    ]
    body = "; ".join(f"{cmd}; {show_pwd(shell)}" for cmd, _ in steps)
    status, out, err = bed.shell(shell, body)
    assert out.splitlines() == [want for _, want in steps], err
    assert (bed.data / "home.hop").read_text() == f"{r}/src\n"


@pytest.mark.parametrize("index", range(len(ODD_NAMES)))
def test_names_that_shells_would_read_as_code_are_entered_as_they_are(tmp_path, index):
    b = Bed(tmp_path)
    b.install("-q")
    name = ODD_NAMES[index]
    target = b.root / "odd" / name
    target.mkdir(parents=True)
    assert b.hop("-q", "-r").returncode == 0
    key = name[:3] + "*"
    for sh in SHELLS:
        status, out, err = b.shell(sh, f"hop -q '{key}'; {show_pwd(sh)}; echo status={status_of(sh)}")
        assert out.splitlines()[-2:] == [str(target), "status=0"], (sh, out, err)
        assert err == ""
        assert not list(b.base.rglob("PWNED"))


def test_cdpath_and_a_redefined_cd_change_nothing_and_cd_minus_goes_back(bed, shell):
    elsewhere = bed.base / "elsewhere"
    (elsewhere / "hop").mkdir(parents=True)
    r = bed.root
    if shell == "fish":
        setup = f"set -gx CDPATH '{elsewhere}'; functions -c cd saved_cd; function cd; echo REDEFINED; end"
        after = "functions -e cd; functions -c saved_cd cd; cd -"
        oldpwd = "true"
    else:
        setup = f"CDPATH='{elsewhere}'; export CDPATH; cd() {{ echo REDEFINED; }}"
        after = "unset -f cd; cd - >/dev/null"
        oldpwd = "printf 'OLDPWD=%s\\n' \"$OLDPWD\""
    body = f"{setup}; cd {r}/tmp 2>/dev/null; builtin cd '{r}'; hop -q -t hop; {show_pwd(shell)}; " \
           f"{oldpwd}; {after}; {show_pwd(shell)}"
    status, out, err = bed.shell(shell, body)
    lines = [line for line in out.splitlines() if not line.startswith("OLDPWD")]
    assert lines == ["REDEFINED", bed.whole_name_matches("hop")[0], str(r)], (out, err)
    if shell != "fish":
        assert f"OLDPWD={r}\n" in out


def test_a_failed_search_returns_its_status_and_stays(bed, shell):
    status, out, err = bed.shell(shell, f"cd '{bed.root}/tmp'; hop -q nosuchdir; echo status={status_of(shell)}; "
                                        f"{show_pwd(shell)}; hop -q -nonsense; echo status={status_of(shell)}")
    assert out.splitlines() == ["status=3", f"{bed.root}/tmp", "status=101"]
    assert 'No match found for "nosuchdir"' in err


def test_a_current_directory_removed_under_the_shell_is_named_as_the_shell_names_it(bed, shell):
    gone = f"{bed.root}/tmp/gone"
    status, out, err = bed.shell(shell, f"mkdir '{gone}'; cd '{gone}'; rmdir '{gone}'; "
                                        f"'{HOP}'; echo status={status_of(shell)}; "
                                        f"hop -q hopper; echo status={status_of(shell)}; {show_pwd(shell)}")
    assert out.splitlines() == [gone, "status=0", "status=0", f"{bed.root}/src/hopper"], (out, err)
    assert err == ""
    assert (bed.data / "back.hop").read_text() == gone + "\n"


def test_messages_reach_standard_output_and_the_change_still_happens(bed, shell):
    status, out, err = bed.shell(shell, f"hop -v hopper; {show_pwd(shell)}")
    lines = out.splitlines()
    assert lines[0].startswith("hop 1.0")
    assert lines[-1] == f"{bed.root}/src/hopper"


def test_rescan_skips_links_pseudo_file_systems_and_names_with_line_ends(bed):
    r = bed.root
    os.symlink(".", r / "src" / "loop")
    os.symlink("..", r / "tools" / "up")
    os.symlink(str(r / "users"), r / "tmp" / "users-link")
    (r / "tmp" / "with\nnewline").mkdir()
    (r / "tmp" / "with\rreturn").mkdir()
    (r / ".hidden" / "below").mkdir(parents=True)
    (r / "deep").mkdir()
    (r / "deep" / "file").write_text("x")
    mounts = []
    proc = r / "proc"
    mem = r / "mem"
    for target, argv in ((proc, ["mount", "-t", "proc", "proc"]),
                         (mem, ["mount", "-t", "tmpfs", "-o", "nodev,size=1m", "tmpfs"])):
        target.mkdir()
        if subprocess.run(argv + [str(target)], capture_output=True).returncode == 0:
            mounts.append(target)
    try:
        if mem in mounts:
            (mem / "inmem").mkdir()
        assert bed.hop("-q", "-r").returncode == 0
        lines = bed.tree_lines()
    finally:
        for target in mounts:
            subprocess.run(["umount", str(target)], capture_output=True)
    prefix = f"{r}/"
    rel = [line[len(prefix):] for line in lines]
    assert all(line.startswith(prefix) for line in lines)
    for d in TREE:
        assert d in rel
    assert not [x for x in rel if "loop" in x or "up" in x.split("/") or "users-link" in x]
    assert not [x for x in rel if "newline" in x or "return" in x or "hidden" in x]
    assert "deep" in rel and "deep/file" not in rel
    if proc in mounts:
        assert "proc" in rel  # the mount point keeps its line
        assert not [x for x in rel if x.startswith("proc/")]
    else:
        pytest.skip("cannot mount proc here (not root?)")
    if mem in mounts:
        assert "mem/inmem" in rel  # a tmpfs for files is walked


def test_unlisted_directory_keeps_its_line_and_the_walk_goes_on(bed):
    deep = bed.root / "a"
    cur = deep
    for _ in range(300):  # deeper than the walk lists
        cur = cur / "d"
    cur.mkdir(parents=True)
    (bed.root / "zz").mkdir()
    assert bed.hop("-q", "-r").returncode == 0
    rel = [line[len(str(bed.root)) + 1:] for line in bed.tree_lines()]
    assert "zz" in rel and "a" in rel
    assert max(x.count("/") for x in rel) < 300


@pytest.mark.parametrize("env, where", [
    ({"HOPDATADIR": "{base}/chosen"}, "chosen"),
    ({"HOPDATADIR": None, "XDG_DATA_HOME": "{base}/xdg"}, "xdg/hop"),
    ({"HOPDATADIR": None, "XDG_DATA_HOME": "relative/ignored"}, "home/.local/share/hop"),
    ({"HOPDATADIR": None}, "home/.local/share/hop"),
])
def test_data_files_go_to_the_data_directory(tmp_path, env, where):
    b = Bed(tmp_path)
    full = {k: v.format(base=tmp_path) for k, v in env.items() if v is not None}
    for k, v in env.items():
        if v is None:
            b.env.pop(k)
    result = b.hop("-q", "-define", "home", str(b.root / "tmp"), "hop", env=full, cwd=b.root / "src")
    assert result.returncode == 0, result.stderr
    for name in ("dirtree", "home.hop", "back.hop"):
        assert (tmp_path / where / name).is_file(), name
    assert (tmp_path / where / "back.hop").read_text() == f"{b.root}/src\n"


def test_without_the_function_the_directory_goes_to_standard_output(bed):
    result = bed.hop("-q", "hopper")
    assert result.returncode == 0
    assert result.stdout.decode() == f"{bed.root}/src/hopper\n"


def test_options_begin_with_a_dash_only(bed):
    result = bed.hop("-q", f"{bed.root}/tools")  # a path, not an option
    assert result.returncode == 0 and result.stdout.decode() == f"{bed.root}/tools\n"
    result = bed.hop("-q", "c:tools")  # no drive prefix: a key like any other
    assert result.returncode == 3


def test_interrupt_ends_with_130_and_leaves_the_old_tree_file(tmp_path):
    b = Bed(tmp_path)
    assert b.hop("-q", "-r").returncode == 0
    before = (b.data / "dirtree").read_bytes()
    sys.setrecursionlimit(10000)
    for path in gentree.walk(30000, seed=3):
        (b.root / "big" / "/".join(path)).mkdir(parents=True, exist_ok=True)
    process = subprocess.Popen([str(HOP), "-q", "-r"], cwd=b.root, env=b.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not list(b.data.glob("dirtree.*")) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.0005)
    if process.poll() is not None:
        pytest.skip("the rescan ended before it could be interrupted")
    process.send_signal(signal.SIGINT)
    assert process.wait(timeout=30) == 130
    assert (b.data / "dirtree").read_bytes() == before
    # Beside the TreeFile: its side file and the tree's lock, nothing else.
    left = sorted(p.name for p in b.data.iterdir() if p.name not in ("dirinfo", "treelck"))
    assert left == ["dirtree", "hop.cfg"] or left == ["dirtree"]


@pytest.mark.parametrize("words, kept, left_out", [
    (["-skip", "tools"], ["tools", "src/hop"], ["tools/hop"]),
    (["-skip", "TOOLS"], ["tools/hop"], []),  # names compare as the file system does
    (["-skip", "src/hop*"], ["src/hop", "src/hopper", "tools/hop"], []),
    (["-skip", "{root}/users"], ["users", "tools/hop"], ["users/anna"]),
])
def test_skip_leaves_out_the_subtrees_it_names(bed, words, kept, left_out):
    (bed.root / "src" / "hop" / "inner").mkdir()
    words = [w.format(root=bed.root) for w in words]
    assert bed.hop("-q", "-r", *words).returncode == 0
    rel = [line[len(str(bed.root)) + 1:] for line in bed.tree_lines()]
    for d in kept:
        assert d in rel
    for d in left_out:
        assert d not in rel
    assert ("src/hop/inner" in rel) == ("src/hop*" not in words)


HIDDEN_TREE = [".config/nvim/lua", ".config/.private", ".cache/thumbs", "src/.git/objects",
               "tools/.venv/bin"]


@pytest.mark.parametrize("words, walked", [
    ([], []),  # the default: no hidden directory, nor anything below one
    (["-hidden", ".config"], [".config", ".config/nvim", ".config/nvim/lua"]),
    (["-hidden", ".c*", "-hidden", ".git"],
     [".config", ".config/nvim", ".config/nvim/lua", ".cache", ".cache/thumbs",
      "src/.git", "src/.git/objects"]),
    (["-hidden", "*"], [".config", ".config/nvim", ".config/nvim/lua", ".config/.private",
                        ".cache", ".cache/thumbs", "src/.git", "src/.git/objects",
                        "tools/.venv", "tools/.venv/bin"]),
    (["-hidden", "*", "-skip", "nvim"], [".config", ".config/nvim", ".config/.private",
                                          ".cache", ".cache/thumbs", "src/.git",
                                          "src/.git/objects", "tools/.venv", "tools/.venv/bin"]),
])
def test_hidden_walks_the_hidden_directories_it_names(bed, words, walked):
    for d in HIDDEN_TREE:
        (bed.root / d).mkdir(parents=True)
    assert bed.hop("-q", "-r", *words).returncode == 0
    rel = [line[len(str(bed.root)) + 1:] for line in bed.tree_lines()]
    assert sorted(x for x in rel if "/." in "/" + x) == sorted(walked)
    for d in TREE:
        assert d in rel


def test_hidden_in_hop_cfg_reaches_an_unvisited_directory_below_dot_config(bed, shell):
    (bed.root / ".config" / "nvim").mkdir(parents=True)
    with open(bed.data / "hop.cfg", "a") as cfg:
        cfg.write("-hidden .config\n")
    assert bed.hop("-q", "-r").returncode == 0
    status, out, err = bed.shell(shell, f"hop -q nvim; {show_pwd(shell)}")
    assert out.splitlines() == [f"{bed.root}/.config/nvim"], err


def test_hidden_without_a_name_ends_as_skip_does(bed):
    for words, status in ((["-hidden"], 111), (["-hidden", "-r"], 111), (["-hidden", "/"], 109),
                          (["-skip", "/"], 109)):
        result = bed.hop("-q", *words)
        assert result.returncode == status, words
        assert f'"{words[0]}'.encode() in result.stderr


def test_started_outside_the_tree_the_search_starts_at_its_first_line(bed, shell):
    first = bed.whole_name_matches("hop")[0]
    status, out, err = bed.shell(shell, f"hop -q -t hop; {show_pwd(shell)}", cwd=bed.home)
    assert out.splitlines() == [first], err


def test_a_tree_root_named_through_a_link_is_walked_as_its_target(bed):
    link = bed.base / "root-link"
    link.symlink_to(bed.root)
    env = {"HOPROOT": str(link)}
    assert bed.hop("-q", "-r", env=env).returncode == 0
    assert all(line.startswith(f"{bed.root}/") for line in bed.tree_lines())
    first, second = bed.whole_name_matches("hop")
    # From inside the tree the current directory is found, so the key cycles.
    result = bed.hop("-q", "-t", "hop", env=env, cwd=first)
    assert result.returncode == 0 and result.stdout.decode() == f"{second}\n"


def test_started_by_name_through_path_install_names_the_program_by_its_full_path(tmp_path):
    b = Bed(tmp_path)
    bindir = tmp_path / "bin"
    bindir.mkdir()
    (bindir / "hop").symlink_to(HOP)  # the link's target is what hop.sh names
    env = {**b.env, "PATH": f"{tmp_path}/empty:{bindir}:/usr/bin:/bin"}
    result = subprocess.run(["hop", "-install", "-q"], cwd=b.inst, env=env, capture_output=True)
    assert result.returncode == 0, result.stderr
    assert f"command '{HOP}' " in (b.inst / "hop.sh").read_text()


def test_temporary_files_of_ended_runs_are_removed_by_a_rescan_and_live_ones_kept(bed):
    assert bed.hop("-q", "-r").returncode == 0  # the search below does not rescan
    names = ("back.hop", "use.hop", "dirtree")
    stale = [bed.data / f"{name}.~4194305" for name in names]  # above every pid_max
    live = bed.data / "back.hop.~1"         # init runs as long as the machine
    other = bed.data / "back.hop.~12x"      # not a temporary name of hop's
    foreign = bed.data / "notes.~4194305"   # not one of hop's files
    for path in (*stale, live, other, foreign):
        path.write_text("half\n")
    # A search lists no folder for them: they wait for the next rescan.
    assert bed.hop("-q", "hop").returncode == 0
    assert (bed.data / "back.hop").read_text() == f"{bed.root}\n"
    assert all(path.exists() for path in stale)
    assert bed.hop("-q", "-r").returncode == 0
    assert not [path for path in stale if path.exists()]
    assert live.exists() and other.exists() and foreign.exists()
    assert not [p for p in bed.data.iterdir() if ".~" in p.name and
                p not in (live, other, foreign)]


def test_a_path_holding_a_line_end_is_refused_and_the_shell_stays(bed):
    odd = bed.root / "tmp" / "line\nend"
    odd.mkdir()
    status, out, err = bed.shell("bash", f"cd '{bed.root}'; hop -q \"$(printf '%s/tmp/line\\nend' '{bed.root}')\"; "
                                         f"echo status=$?; {show_pwd('bash')}")
    assert out.splitlines() == ["status=9", str(bed.root)], err
    assert "Unable to change to" in err
