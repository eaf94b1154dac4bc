"""hopi386.exe's standard output under /l and /i: the list alone, so that
`hopi386 /l src > list.txt` is a list, also on the first run, which scans
the drive first. /v still asks for the banner and the rescan's note."""

import pytest

from test_launcher_lookup_wine import Prompt

BANNER = ("hop 1.0 - change to any directory by typing part of its name\n"
          "Free software under the MIT License; see the file LICENSE.\n")
RESCAN = "hop: Rescanning directory structure.\n"
TREE = {"SRC/HOP/": None, "USERS/HOP/": None, "WORK/": None}
MATCHES = "M:\\SRC\\HOP\nM:\\USERS\\HOP\n"


@pytest.mark.parametrize("words", ["/l hop", "/f /l hop", "/r /l hop", "/n /l hop*"])
def test_a_list_redirected_to_a_file_holds_the_matches_alone(wine, words):
    wine.tree(TREE)
    s = wine.shell([rf"M:\TOOLS\hopi386.exe {words} > W:\list.txt", "echo %ERRORLEVEL%"],
                   cwd="WORK")
    assert s.lines == ["0"] and s.stderr == "", s
    assert wine.path("W:\\list.txt").read_bytes() == MATCHES.replace("\n", "\r\n").encode()
    assert wine.exists("TOOLS\\dirtree.M")  # scanned on the way


def test_a_list_with_the_words_in_hop_cfg_holds_the_matches_alone(wine):
    wine.tree({**TREE, "TOOLS/hop.cfg": "/f\r\n/l\r\n"})
    r = wine.run("hop", cwd="WORK")
    assert (r.status, r.stdout, r.stderr) == (0, MATCHES, "")


def test_verbose_asks_for_the_banner_and_the_note_again(wine):
    wine.tree(TREE)
    r = wine.run("/v", "/l", "hop", cwd="WORK")
    assert (r.status, r.stdout, r.stderr) == (0, BANNER + RESCAN + MATCHES, "")
    # Other runs keep both, as they always had them.
    wine.path("TOOLS\\dirtree.M").unlink()
    r = wine.run("hop", cwd="WORK")
    assert (r.status, r.stdout) == (0, BANNER + RESCAN), r


def test_a_pick_list_writes_nothing_on_standard_output(wine, tmp_path):
    wine.tree(TREE)
    prompt = Prompt(wine, tmp_path)
    try:
        prompt.wait_prompt("M:\\")
        prompt.pane.line(r"M:\TOOLS\hopi386.exe /i hop > W:\pick.txt")
        prompt.pane.wait_for(lambda rows: any(r.startswith("Key: hop") for r in rows))
        prompt.pane.keys("Enter")
        prompt.wait_prompt("M:\\")
    finally:
        prompt.pane.close()
    assert wine.path("W:\\pick.txt").read_bytes() == b""
    assert wine.exists("TOOLS\\dirtree.M")
