"""hop.exe's pick list (/i) in DOSBox: a numbered list of the first matches
on standard output and one key from standard input, here redirected from a
file as COMMAND.COM redirects it (hop.exe reads the keyboard itself when
standard input is the console)."""

import pytest

from dosbed import DosCase, HOP_EXE

HOP = r"C:\TOOLS\HOP.EXE"

# Runs hop.exe with the words %1 to %3 and the keys of C:\K\%4.TXT, then
# says its status: COMMAND.COM /C gives none of its own.
PICK_BAT = "".join(line + "\r\n" for line in [
    "@echo off",
    rf"{HOP} %1 %2 %3 < C:\K\%4.TXT",
    *[f"if errorlevel {n} if not errorlevel {n + 1} echo STATUS {n}" for n in (0, 3, 9, 10, 35, 36)],
])

KEYS = {
    "TWO": "2",
    "ENTER": "\r\n",
    "ESC": "\x1b",
    "CTRLC": "\x03",
    "EMPTY": "",
    "JUNK": "x0 9\x08\x001",  # no match's number, then the first
    "NINE": "9",
}

TREE = ["SRC/HOP/", "LIB/HOP/", "USR/HOPS/", "WORK/"] + [f"N/D{i:02d}/NEST/" for i in range(12)]


def pick(tail, keys, cwd=r"C:\WORK", **kw):
    return DosCase.shell(rf"C:\K\PICK.BAT {tail} {keys}", cwd=cwd, **kw)


def status_of(result):
    said = [line for line in result.lines if line.startswith("STATUS ")]
    assert len(said) == 1, result.stdout
    return int(said[0].split()[1])


@pytest.fixture
def bed(dos_bed):
    entries = {"TOOLS/HOP.EXE": HOP_EXE, "K/PICK.BAT": PICK_BAT}
    entries.update({f"K/{name}.TXT": text for name, text in KEYS.items()})
    entries.update({d: None for d in TREE})
    dos_bed.folder("C", entries)
    dos_bed.folder("D", {"SRC/HOP/": None, "X/HOP/": None})
    return dos_bed


PROMPT = "hop: Type the number of a directory (Esc leaves): "


def test_a_digit_or_enter_lands_and_the_list_is_the_landing_order(bed):
    listed, two, enter, junk = bed.run([
        DosCase(HOP, "/q /l hop", cwd=r"C:\WORK"),
        pick("/q /i hop", "TWO"),
        pick("/q /i hop", "ENTER", cwd=r"C:\SRC"),
        pick("/q /i hop", "JUNK", cwd=r"C:\SRC\HOP"),
    ])
    order = listed.lines
    assert order == [r"C:\LIB\HOP", r"C:\SRC\HOP"]
    assert two.lines[:3] == [f"1 {order[0]}", f"2 {order[1]}", PROMPT + "2"]
    assert (status_of(two), two.cwd) == (0, order[1])
    assert bed.read("C", r"TOOLS\BACK.HOP") is not None
    assert (status_of(enter), enter.cwd) == (0, r"C:\SRC\HOP")
    # From C:\SRC\HOP the cycle begins after it.
    assert junk.lines[:2] == [r"1 C:\LIB\HOP", r"2 C:\SRC\HOP"]
    assert (status_of(junk), junk.cwd) == (0, r"C:\LIB\HOP")
    assert bed.read("C", r"TOOLS\DOHOP.BAT") == b""  # hop.exe changes directory itself


def test_esc_ctrl_c_and_the_end_of_input_leave_with_status_35(bed):
    results = bed.run([pick("/q /i hop", keys) for keys in ("ESC", "CTRLC", "EMPTY")] +
                      [pick("/q /i d:hop", "ESC", setup=[r"cd D:\X"], drives="CD")])
    for r in results:
        assert status_of(r) == 35, r.case.tail
        assert r.cwd == r"C:\WORK", r.case.tail
        assert r.lines[-2] == PROMPT
    # A key with a drive: DOS is back on the drive it started from, and
    # that drive's directory is as it was.
    assert results[-1].drives == {"C": r"C:\WORK", "D": r"D:\X"}
    assert bed.read("C", r"TOOLS\BACK.HOP") is None


def test_the_list_holds_the_first_nine_matches(bed):
    nine, = bed.run([pick("/q /i nest", "NINE")])
    numbered = [line for line in nine.lines if line[:1].isdigit()]
    assert numbered == [f"{i + 1} C:\\N\\D{i:02d}\\NEST" for i in range(9)]
    assert "(the first 9 matches)" in nine.lines
    assert (status_of(nine), nine.cwd) == (0, r"C:\N\D08\NEST")


def test_no_match_fails_as_a_search_does(bed):
    none, = bed.run([pick("/q /i zzz", "ENTER")])
    assert status_of(none) == 3
    assert none.cwd == r"C:\WORK"


def test_with_frequent_first_an_empty_key_lists_the_recorded_and_a_pick_is_a_visit(bed):
    results = bed.run([
        DosCase(HOP, r"/q /add C:\USR\HOPS", cwd=r"C:\WORK"),
        DosCase(HOP, r"/q /add C:\USR\HOPS", cwd=r"C:\WORK"),
        DosCase(HOP, r"/q /add C:\LIB\HOP", cwd=r"C:\WORK"),
        pick("/q /f /i", "TWO"),
        DosCase.shell(r"type C:\TOOLS\USE.HOP", cwd=r"C:\WORK"),
    ])
    chosen, use = results[3], results[4]
    assert chosen.lines[:2] == [r"1 C:\USR\HOPS", r"2 C:\LIB\HOP"]
    assert (status_of(chosen), chosen.cwd) == (0, r"C:\LIB\HOP")
    scores = {line.split(" ", 2)[2]: line.split(" ")[0] for line in use.lines if " C:\\" in line}
    assert scores == {r"C:\USR\HOPS": "2.00", r"C:\LIB\HOP": "2.00"}
