"""hopi386.exe under Wine with names in many scripts: the names it lists,
stores and hands on whole, in UTF-8 inside and UTF-16 at the system."""

# Directory names in many scripts; each is written on disk in UTF-8, which
# Wine lists in UTF-16.
NAMES = ["café", "Straße", "Ελληνικά", "Москва", "日本語", "emoji\U0001F600", "עברית",
         "Cafe\u0301s", "naïve&co"]


def test_the_scan_writes_every_name_whole_in_utf8(wine):
    wine.tree({f"SRC/{name}/": None for name in NAMES})
    r = wine.run("/q", "/r", cwd="SRC")
    assert r.status == 127, r.stderr
    listed = r.tree_file().raw.split(b"\r\n")
    assert listed[-1] == b""
    assert sorted(listed[:-1]) == sorted(
        [b"M:\\SRC", b"M:\\TOOLS"] + [("M:\\SRC\\" + name).encode() for name in NAMES])


def test_a_home_outside_the_ansi_code_page_is_stored_whole(wine):
    wine.tree({"SRC/Москва/": None})
    r = wine.run("/q", "/define", "home", "M:\\SRC\\Москва")
    assert r.status == 127, r.stderr
    assert r.home_file.raw == "M:\\SRC\\Москва\r\n".encode()


def test_a_key_in_the_ansi_code_page_reaches_its_directory(wine):
    wine.tree({"SRC/café/": None, "WORK/": None})
    r = wine.run("/q", "café", cwd="WORK")
    assert r.status == 0, r.stderr
    # cmd.exe reads dohop.bat in the OEM code page without a console: é is 0x82
    assert r.result_batch.raw == b'M:\r\ncd "M:\\SRC\\caf\x82"\r\n'
    assert r.back_file.raw == b"M:\\WORK\r\n"
