"""build/hop's standard output carries only what a command is for (the
directory chosen without the function, -l's list, help): no banner unless
asked; an empty HOPDATADIR or XDG_DATA_HOME counts as unset and a relative
HOPDATADIR is refused before any file is written; `--` ends the options; and
the messages a user meets first say what is wrong in POSIX words."""

import os
from pathlib import Path

import pytest

from posixbed import HOP, new_bed

BANNER = b"hop 1.0 - change to any directory by typing part of its name\n"


@pytest.fixture
def bed(tmp_path):
    return new_bed(tmp_path, install=None)  # no hop.cfg: the defaults, as after make install


def test_standard_output_holds_only_what_each_command_is_for(bed):
    r = bed.root
    hopper, tmp = f"{r}/src/hopper", f"{r}/tmp"
    cases = [  # in order: each may rely on the ones before
        (["hopper"], f"{hopper}\n"),              # the first run rescans: no note in a pipe
        (["-define", "home", tmp], ""),
        (["-h"], f"{tmp}\n"),
        (["-b"], f"{r}\n"),                        # where -h started
        (["-t", "-l", "hop"], "".join(f"{line}\n" for line in bed.whole_name_matches("hop"))),
        (["-r"], ""),
        ([], f"{r}\n"),
    ]
    for words, out in cases:
        result = bed.hop(*words)
        assert (result.returncode, result.stdout.decode(), result.stderr) == (0, out, b""), words


@pytest.mark.parametrize("words, banner", [
    (["-v", "hopper"], True),
    (["--help"], True),
    (["-?"], True),
    (["-q", "--help"], False),
    (["-v", "-q", "hopper"], False),
])
def test_the_banner_comes_only_when_asked_for(bed, words, banner):
    result = bed.hop(*words)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(BANNER) == banner, result.stdout
    if "-v" in words and banner:  # asked: the rescan's note too, in a pipe
        assert b"hop: Rescanning directory structure.\n" in result.stdout


def test_v_in_hop_cfg_asks_for_the_banner_too(bed):
    (bed.data / "hop.cfg").write_text("-v\n")
    assert bed.hop("hopper").stdout.startswith(BANNER)


@pytest.mark.parametrize("shell", ["bash", "zsh"])
def test_cd_to_what_the_program_prints_works_on_the_first_run(bed, shell):
    bed.install("-q")
    (bed.data / "hop.cfg").unlink()  # no -q: what a user without hop.cfg gets
    bed.env["PATH"] = f"{HOP.parent}:/usr/bin:/bin"  # the program by its name, as installed
    (bed.data / "dirtree").unlink(missing_ok=True)
    status, out, err = bed.shell(shell, 'cd "$(command hop hopper)" && printf "%s\\n" "$PWD"; '
                                        'hop tmp; printf "%s\\n" "$PWD"')
    assert out.splitlines() == [f"{bed.root}/src/hopper", f"{bed.root}/tmp"], err
    assert status == 0 and err == ""


# ---- the data directory ------------------------------------------------------------------

def created_at_root():
    return [name for name in ("dirtree", "hop.cfg", "home.hop", "back.hop", "use.hop")
            if Path("/", name).exists()]


@pytest.mark.parametrize("env", [
    {"HOPDATADIR": ""},
    {"HOPDATADIR": "", "XDG_DATA_HOME": ""},
])
def test_an_empty_data_directory_counts_as_unset(bed, env):
    before = created_at_root()
    default = bed.home / ".local" / "share" / "hop"
    result = bed.hop("-define", "home", str(bed.root / "tmp"), "hopper", env=env,
                     cwd=bed.root / "src")
    assert result.returncode == 0, result.stderr
    assert created_at_root() == before
    assert {"back.hop", "dirtree", "home.hop"} <= {p.name for p in default.iterdir()}
    assert (default / "back.hop").read_text() == f"{bed.root}/src\n"


def test_an_empty_xdg_data_home_counts_as_unset(bed):
    xdg = bed.base / "xdg"
    bed.env.pop("HOPDATADIR")
    assert bed.hop("-r", env={"XDG_DATA_HOME": str(xdg)}).returncode == 0
    assert (xdg / "hop" / "dirtree").is_file()
    assert bed.hop("-r", env={"XDG_DATA_HOME": ""}, cwd=bed.base).returncode == 0
    assert (bed.home / ".local" / "share" / "hop" / "dirtree").is_file()
    assert not (bed.base / "hop").exists()


@pytest.mark.parametrize("value", ["data", "./data", "../data", "~/data"])
def test_a_relative_data_directory_is_refused_before_any_file_is_written(bed, value):
    work = bed.root / "tmp"
    listing = sorted(os.listdir(bed.base)), sorted(os.listdir(work))
    for words in (["-r"], ["-define", "home", str(work)], ["-install"], ["hopper"]):
        result = bed.hop(*words, env={"HOPDATADIR": value}, cwd=work)
        assert result.returncode == 32, words
        assert result.stderr.decode() == f'hop: HOPDATADIR must be an absolute path, not "{value}".\n'
        assert result.stdout == b""
    assert (sorted(os.listdir(bed.base)), sorted(os.listdir(work))) == listing


# ---- -- -------------------------------------------------------------------------------------

def test_double_dash_ends_the_options(bed):
    for name in ("-weird", "--x", "-q"):
        (bed.root / "tmp" / name).mkdir()
    cases = [
        (["--", "-weird"], 0, f"{bed.root}/tmp/-weird\n"),
        (["-q", "--", "--x"], 0, f"{bed.root}/tmp/--x\n"),
        (["--", "-q"], 0, f"{bed.root}/tmp/-q\n"),          # a key, not quiet
        (["-ex", "--", "-weird", "--"], 3, ""),             # both words make the key
        (["-weird"], 101, ""),                              # without it, an option
    ]
    for words, status, out in cases:
        result = bed.hop(*words)
        assert (result.returncode, result.stdout.decode()) == (status, out), (words, result.stderr)
    assert b'No match found for "-weird --".' in bed.hop("-ex", "--", "-weird", "--").stderr


@pytest.mark.parametrize("shell", ["bash", "zsh", "fish"])
def test_double_dash_reaches_the_program_through_the_function(bed, shell):
    bed.install("-q")
    (bed.root / "tmp" / "-weird").mkdir()
    show = "printf '%s\\n' $PWD" if shell == "fish" else "printf '%s\\n' \"$PWD\""
    status, out, err = bed.shell(shell, f"hop -- -weird; {show}")
    assert (status, out, err) == (0, f"{bed.root}/tmp/-weird\n", "")


# ---- messages -------------------------------------------------------------------------------

def test_messages_say_what_is_wrong_and_end_with_their_status(bed):
    home_file = bed.data / "home.hop"
    cases = [
        (["-h"], 25, f'No home directory is defined (no "{home_file}"); '
                     'define one with "-define home PATH".'),
        (["-t", "-l"], 33, 'Option "-l[ist]" needs a search key; "-f -l" lists the recorded directories.'),
    ]
    for words, status, message in cases:
        result = bed.hop(*words)
        assert (result.returncode, result.stdout) == (status, b""), words
        assert result.stderr.decode() == f"hop: {message}\n", words
    assert not (bed.data / "use.hop").exists()  # -add alone records nothing


def test_an_option_cut_short_or_without_its_argument_names_its_whole_form(bed):
    incomplete = [  # words, the part given, the whole form
        (["-add"], "-add", "-add PATH"),
        (["-add", "-q"], "-add", "-add PATH"),               # an option is no argument
        (["-define"], "-define", "-define home PATH"),
        (["-define", "home"], "-define home", "-define home PATH"),
        (["-define", "home", "-q"], "-define home", "-define home PATH"),
        (["-define", "hom"], "-define", "-define home PATH"),
        (["-disable"], "-disable", "-disable backlog"),
        (["-disable", "-q", "hop"], "-disable", "-disable backlog"),
        (["-case"], "-case", "-case sensitive"),
        (["-CASE", "x"], "-CASE", "-case sensitive"),
        (["-exact"], "-exact", "-exact match"),
        (["-frequent"], "-frequent", "-frequent first"),
        (["-tree"], "-tree", "-tree order"),
        (["-skip"], "-skip", "-skip NAME"),
        (["-skip", "-r"], "-skip", "-skip NAME"),
        (["-init"], "-init", "-init SHELL"),
    ]
    for words, given, form in incomplete:
        result = bed.hop(*words)
        assert (result.returncode, result.stdout) == (111, b""), words
        assert result.stderr.decode() == f'hop: Option "{given}" is incomplete; write "{form}".\n', words
    assert not (bed.data / "home.hop").exists()
    # Whole, or abbreviated as the help shows, they work; a word that is no
    # whole word of any option is still unknown.
    for words in (["-c", "-l", "hop"], ["-case", "sensitive", "-l", "hop"], ["-ex", "-l", "hop"],
                  ["-exact", "match", "-l", "hop"], ["-disable", "backlog", "-l", "hop"]):
        assert bed.hop(*words).returncode == 0, words
    for word in ("-cas", "-exa", "-define-home"):
        assert bed.hop(word).returncode == 101, word
    (bed.data / "hop.cfg").write_text("-q\n-disable\n")  # the same rule for hop.cfg
    result = bed.hop("hop")
    assert (result.returncode, result.stderr) == (111, b'hop: Option "-disable" is incomplete; '
                                                       b'write "-disable backlog".\n')


def test_add_back_forget_and_a_keyless_list_say_what_is_missing(bed):
    r = bed.root
    (r / "tmp" / "file").write_text("")
    cases = [
        (["-b"], 26, "There is no directory to go back to yet."),
        (["-f", "-l"], 3, "No directory recorded yet."),
        (["-add", f"{r}/missing"], 30, f'The directory "{r}/missing" does not exist.'),
        (["-add", "tmp/missing"], 30, f'The directory "{r}/tmp/missing" does not exist.'),
        (["-add", f"{r}/tmp/file"], 30, f'"{r}/tmp/file" is not a directory.'),
        (["-forget"], 37, f'The current directory "{r}" is not a recorded directory.'),
        (["-forget", f"{r}/tmp"], 37, f'"{r}/tmp" is not a recorded directory.'),
        (["-t", "a", "b"], 102, 'Too many occurrences of option "search key".'),
    ]
    for words, status, message in cases:
        result = bed.hop(*words)
        assert (result.returncode, result.stdout) == (status, b""), words
        assert result.stderr.decode() == f"hop: {message}\n", words
    (bed.data / "back.hop").write_text("")  # there, but empty: nothing to go back to either
    assert bed.hop("-b").stderr == b"hop: There is no directory to go back to yet.\n"

    # -forget alone forgets the directory it runs in, and names it unless quieted.
    for path in ("tools/hop", "src/hop"):
        assert bed.hop("-add", f"{r}/{path}").returncode == 0
    forgot = bed.hop("-forget", cwd=r / "tools" / "hop")
    assert (forgot.returncode, forgot.stderr) == (0, b"")
    assert forgot.stdout.decode() == f'hop: Forgot the current directory "{r}/tools/hop".\n'
    quiet = bed.hop("-forget", "-q", cwd=r / "src" / "hop")  # -q is an option, not the path
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (0, b"", b"")
    assert bed.hop("-f", "-l").stderr == b"hop: No directory recorded yet.\n"


def test_a_home_file_that_cannot_be_read_is_still_reported_as_such(bed):
    (bed.data / "home.hop").mkdir()  # there, but no file to open
    result = bed.hop("-h")
    assert result.returncode == 25
    assert result.stderr.decode() == f'hop: Couldn\'t open "{bed.data}/home.hop".\n'


def test_f_l_without_a_key_lists_the_recorded_directories_best_first(bed):
    r = bed.root
    visits = ["tools/hop", "src/hop", "tools/hop", "users/anna/hops", "tools/hop", "src/hop"]
    for path in visits:
        assert bed.hop("-add", f"{r}/{path}").returncode == 0
    (r / "users" / "anna" / "hops").rmdir()  # gone: not listed
    result = bed.hop("-f", "-l")
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode().splitlines() == [f"{r}/tools/hop", f"{r}/src/hop"]
    (bed.data / "hop.cfg").write_text("-f\n")
    assert bed.hop("-l").stdout == result.stdout  # f in effect from hop.cfg
    assert bed.hop("-t", "-l").returncode == 33
