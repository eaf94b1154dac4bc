"""hopi386.exe's refresh by last-write times under Wine: /refresh lists
again only the folders that changed, and a ranked miss (/f) refreshes and
finds a folder made since the scan; under /t a miss rescans as before."""

import os

PAST = 1700000000  # long before any scan of a test


def date_past(root):
    for dirpath, _, _ in os.walk(root):
        os.utime(dirpath, (PAST, PAST))


def tree_lines(wine):
    return wine.read("TOOLS\\dirtree.M").decode().splitlines()


def test_refresh_lists_only_what_changed(wine):
    wine.tree({f"D{i}/SUB/": None for i in range(20)})
    date_past(wine.root)
    r = wine.run("/q", "/r")
    assert r.status == 127, r.stderr
    assert wine.exists("TOOLS\\dirinfo.M")
    date_past(wine.path("D3"))
    os.mkdir(wine.path("D3\\SUB\\NEW"))
    os.rmdir(wine.path("D7\\SUB"))
    r = wine.run("/v", "/refresh")
    assert r.status == 127, r.stderr
    assert "hop: Refreshed the tree:" in r.stderr, r.stderr
    relisted = int(r.stderr.split("Refreshed the tree: ")[1].split()[0])
    assert relisted <= 3  # D3\SUB and D7 (the root only when files changed in it)
    lines = tree_lines(wine)
    assert "M:\\D3\\SUB\\NEW" in lines and "M:\\D7\\SUB" not in lines
    assert len(lines) == 20 * 2 + 1 - 1 + 1  # NEW in, D7\SUB out, TOOLS


def test_a_ranked_miss_refreshes_and_a_tree_order_miss_rescans(wine):
    wine.tree({"SRC/HOP/": None})
    assert wine.run("/q", "/r").status == 127
    os.mkdir(wine.path("SRC\\FRESHLY"))
    r = wine.run("/f", "freshly", cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines[-1] == 'cd "M:\\SRC\\FRESHLY"'
    os.mkdir(wine.path("SRC\\LATER"))
    r = wine.run("/t", "later", cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines[-1] == 'cd "M:\\SRC\\LATER"'
