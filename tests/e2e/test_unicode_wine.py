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


# ---- data files of an earlier build, in the ANSI code page (1252 here) ------------

OLD_TREE = (b"M:\\SRC\r\nM:\\SRC\\caf\xe9\r\nM:\\SRC\\caf\xe9\\sub\r\nM:\\SRC\\na\xefve&co\r\n"
            b"M:\\TOOLS\r\nM:\\WORK\r\n")
# cmd.exe reads dohop.bat in the OEM code page (437) without a console.
CAFE_BATCH = b'M:\r\ncd "M:\\SRC\\caf\x82"\r\n'


def old_drive(wine, files):
    wine.tree({"SRC/café/sub/": None, "SRC/naïve&co/": None, "WORK/": None})
    wine.tree({"TOOLS/" + name: data for name, data in files.items()})


def test_an_ansi_tree_file_leads_to_its_directories_without_a_rescan(wine):
    old_drive(wine, {"dirtree.M": OLD_TREE})
    for key in ("café", "CAFÉ", "caf"):
        r = wine.run("/q", key, cwd="WORK")
        assert (r.status, r.result_batch.raw) == (0, CAFE_BATCH), (key, r.stderr)
        assert r.tree_file().raw == OLD_TREE, key  # not rebuilt
    r = wine.run("/q", "CAFÉ\\sub", cwd="WORK")  # aligned by characters
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\SRC\\caf\x82\\sub"\r\n'), r.stderr
    r = wine.run("/q", "NAÏVE", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\SRC\\na\x8bve&co"\r\n')
    assert r.tree_file().raw == OLD_TREE


def test_an_ansi_current_directory_line_is_found(wine):
    old_drive(wine, {"dirtree.M": OLD_TREE})
    r = wine.run("/q", "work", cwd="SRC\\café")
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\WORK"\r\n'), r.stderr
    assert r.back_file.raw == "M:\\SRC\\café\r\n".encode()
    assert r.tree_file().raw == OLD_TREE


def test_ansi_home_and_back_files_are_read(wine):
    old_drive(wine, {"home.hop": b"M:\\SRC\\caf\xe9\r\n", "back.hop": b"M:\\SRC\\caf\xe9\r\n"})
    r = wine.run("/q", "/b", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (127, CAFE_BATCH), r.stderr
    assert r.back_file.raw == b"M:\\WORK\r\n"
    r = wine.run("/q", "/h", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (127, CAFE_BATCH), r.stderr


def test_an_ansi_config_file_is_read(wine):
    old_drive(wine, {"hop.cfg": b"/q\r\n/define home M:\\SRC\\na\xefve&co\r\n"})
    r = wine.run(cwd="WORK")
    assert r.status == 127, r.stderr
    assert r.home_file.raw == "M:\\SRC\\naïve&co\r\n".encode()
