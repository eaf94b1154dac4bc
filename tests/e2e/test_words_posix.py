"""build/hop through the function of `hop -init` in bash, zsh and fish: keys
as people type them, several words in order anywhere before the last word's
match (the directory's own name too: `hop my proj`), and names in every
script compared without case as hopi386.exe compares them, in matching, in
the near misses named for a key that nothing holds, and in the paths that
Tab offers."""

import pytest

from posixbed import SHELLS, new_bed, show_pwd, status_of

TREE = ["work/acme/src", "work/beta/src", "users/anna/My Projects", "users/anna/projector",
        "docs/Проекты", "docs/Ελληνικά", "docs/ÉTÉ", "docs/Straße", "old/xmyproj"]


@pytest.fixture
def bed(tmp_path):
    b = new_bed(tmp_path, install=None, tree=TREE)
    b.install("-q")
    assert b.hop("-q", "-r").returncode == 0
    return b


# What the user types, and where the shell stands then (from the root).
TYPED = [
    ("hop my proj", "users/anna/My Projects"),      # both words in the name itself
    ("hop 'My Projects'", "users/anna/My Projects"),  # one word with its blank
    ("hop my projects", "users/anna/My Projects"),
    ("hop anna my proj", "users/anna/My Projects"),  # one above, one in the name
    ("hop acme src", "work/acme/src"),                # the earlier word above, as ever
    ("hop проекты", "docs/Проекты"),                  # Cyrillic without case
    ("hop ПРОЕКТ", "docs/Проекты"),
    ("hop ελληνικά", "docs/Ελληνικά"),                # Greek, accent and all
    ("hop été", "docs/ÉTÉ"),                          # Latin-1
    ("hop docs про", "docs/Проекты"),
]


@pytest.mark.parametrize("shell", SHELLS)
def test_words_and_every_script_land_as_the_rules_say(bed, shell):
    lines = []
    for typed, _ in TYPED:
        lines += [f"cd '{bed.root}'", typed, show_pwd(shell)]
    status, out, err = bed.shell(shell, "\n".join(lines))
    assert out.splitlines() == [f"{bed.root}/{where}" for _, where in TYPED], err
    assert status == 0, err


@pytest.mark.parametrize("shell", SHELLS)
def test_out_of_order_words_and_case_sensitive_keys_find_nothing(bed, shell):
    body = "\n".join([
        f"cd '{bed.root}'",
        "hop proj my; echo " + status_of(shell),
        "hop -c проекты; echo " + status_of(shell),
        "hop -c Проекты; echo " + status_of(shell),
        show_pwd(shell),
    ])
    status, out, err = bed.shell(shell, body)
    assert out.splitlines() == ["3", "3", "0", f"{bed.root}/docs/Проекты"], err


def test_near_misses_are_named_without_case_in_every_script(tmp_path):
    bed = new_bed(tmp_path, install=None, tree=TREE)  # not quieted by an installed -q
    assert bed.hop("-r").returncode == 0
    r = bed.hop("-l", "ПРОЕКТИ")
    assert r.returncode == 3
    assert r.stderr.decode().splitlines()[0] == "hop: Did you mean Проекты?"
    r = bed.hop("-l", "ελληνκά")
    assert r.returncode == 3
    assert r.stderr.decode().splitlines()[0] == "hop: Did you mean Ελληνικά?"


def complete(bed, shell, line):
    """What Tab offers for the last word of line: bash's COMPREPLY for a
    listing, fish's candidates."""
    if shell == "fish":
        body = f"complete -C '{line}'"
    else:
        body = (f"read -r -a COMP_WORDS <<< '{line}'; COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1)); "
                "COMP_TYPE=63; __hop_complete_bash; printf '%s\\n' \"${COMPREPLY[@]}\"")
    status, out, err = bed.shell(shell, body)
    assert status == 0, err
    return [x.split("\t")[0] for x in out.splitlines() if x]


# bash offers what the program lists; fish keeps of it only the candidates
# that hold the word as typed, as its own case rule has it (which, under
# C.UTF-8, leaves a Cyrillic capital apart from its small letter).
@pytest.mark.parametrize("key", ["ПРОЕК", "проек"])
def test_tab_offers_the_paths_that_a_key_in_another_case_matches(bed, key):
    assert complete(bed, "bash", f"hop {key}") == [f"{bed.root}/docs/Проекты"]
