"""build/hop in real shells: a word that the shell hands over whole is one
word, blanks and all: a key, a home and a -skip name, and hop.cfg, written
by -install, reads them back whole."""

import pytest

from posixbed import SHELLS, new_bed, show_pwd


@pytest.fixture
def bed(tmp_path):
    b = new_bed(tmp_path, install=None)
    for d in ("work/My Projects", "Skip Me/deep", "x/deep"):
        (b.root / d).mkdir(parents=True)
    (b.home / "My Projects").mkdir()
    b.install("-q", "-skip", "Skip Me")
    return b


@pytest.mark.parametrize("shell", SHELLS)
def test_a_key_a_home_and_a_skip_name_with_blanks_are_one_word_each(bed, shell):
    body = "\n".join([
        "hop 'My Projects'", show_pwd(shell),
        'hop -define home "$HOME/My Projects"', "hop -h", show_pwd(shell),
        "hop deep", show_pwd(shell),
        "hop deep", show_pwd(shell),  # "Skip Me/deep" is not listed: the cycle is x/deep alone
    ])
    status, out, err = bed.shell(shell, body)
    assert err == "", err
    assert out.splitlines() == [str(bed.root / "work/My Projects"), str(bed.home / "My Projects"),
                                str(bed.root / "x/deep"), str(bed.root / "x/deep")]
    assert (bed.data / "hop.cfg").read_text() == '-q \n-skip "Skip Me" \n'
    assert (bed.data / "home.hop").read_text() == str(bed.home / "My Projects") + "\n"
    lines = bed.tree_lines()
    assert str(bed.root / "Skip Me") in lines and str(bed.root / "Skip Me/deep") not in lines
