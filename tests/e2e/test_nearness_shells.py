"""build/hop ranks by default (f[requent first]): one score per match, of
its class, use, recency and nearness to where the key was typed, weighed
as this user's stays have taught. From inside a repository its own
directories come first, from outside every repository use decides; `-l -v`
shows each match's features, its score and the weights; the stays the user
makes move the weights; `-t` keeps the tree's order, and a -t cycle through
the shells' hook records only where the user stayed. Real bash, zsh and
fish on beds like those of test_posix_shells.py."""

import subprocess
import time

import pytest

from posixbed import HOP, SHELLS, Bed, show_pwd
from usefile import UseFile

# Two repositories side by side (acme has a dependency tree of its own),
# and a third src: key "src" has four whole-name matches. In the TreeFile
# (byte order): acme/node_modules/x/src, acme/src, beta/src, client/src.
REPOS = ["acme/src", "acme/tests", "acme/node_modules/x/src", "beta/src", "beta/tests",
         "client/src"]
DAY = 86400


class NearBed(Bed):
    """Bed's data directory, home and installed files, on a tree of REPOS
    (and of more, when given) instead of Bed's own."""

    def __init__(self, base, more=()):
        super().__init__(base, [*REPOS, *more])

    def path(self, rel):
        return str(self.root / rel) if rel else str(self.root)

    def seed(self, visits=None):
        """use.hop with visits {rel: (visits, age in s)}."""
        now = int(time.time())
        lines = []
        for rel, (count, age) in (visits or {}).items():
            lines.append(f"{count:.2f} {now - age} {self.path(rel)}")
        (self.data / "use.hop").write_text("".join(line + "\n" for line in lines))

    def use_file(self):
        return UseFile.at(self.data / "use.hop")

    def recorded(self):
        """path -> score of the UseFile's entries (landing, from, offers, weights, moves left out)."""
        return self.use_file().scores()

    def listing(self, key, cwd, *options):
        r = self.hop("-q", *options, "-l", *key.split(), cwd=cwd)
        assert r.returncode == 0, r.stderr
        return r.stdout.decode().splitlines()

    def press(self, key, cwd):
        """One `hop key` as the shell function runs it: where it lands."""
        r = self.hop("-q", *key.split(), cwd=cwd)
        assert r.returncode == 0, r.stderr
        return r.stdout.decode().strip()

    def visit(self, rel_or_path):
        """What the shells' hook does when the user enters a directory."""
        path = rel_or_path if rel_or_path.startswith("/") else self.path(rel_or_path)
        assert self.hop("-m", "-add", path).returncode == 0


@pytest.fixture
def near(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    b = NearBed(tmp_path)
    b.install("-q")
    assert b.hop("-q", "-r").returncode == 0
    return b


def distance(a, b):
    """Steps up from a to the deepest directory a and b share, and down to b."""
    pa, pb = a.strip("/").split("/"), b.strip("/").split("/")
    shared = 0
    while shared < min(len(pa), len(pb)) and pa[shared] == pb[shared]:
        shared += 1
    return len(pa) - shared + len(pb) - shared


FEATURES = ["class", "frecency", "recency", "distance", "shared", "recorded", "moves"]
NEARNESS_CASES = {
    # cwd (None: the home, outside the tree), visits, order
    "inside a repository, nothing recorded: its own src, then the rest, nearest first":
        ("acme/tests", {},
         ["acme/src", "acme/node_modules/x/src", "beta/src", "client/src"]),
    "inside, another repository's src recorded: a visited one before the unvisited":
        ("acme/tests", {"beta/src": (3, 2 * DAY), "client/src": (1, 3 * DAY)},
         ["beta/src", "client/src", "acme/src", "acme/node_modules/x/src"]),
    "inside, the own src recorded too: the own one first":
        ("acme/tests", {"beta/src": (3, 2 * DAY), "acme/src": (1, 2 * DAY)},
         ["acme/src", "beta/src", "acme/node_modules/x/src", "client/src"]),
    "inside the dependency tree: its child first, then the recorded":
        ("acme/node_modules/x", {"beta/src": (3, 2 * DAY)},
         ["beta/src", "acme/node_modules/x/src", "acme/src", "client/src"]),
    "a src visited within the minute far more elsewhere comes before the own one":
        ("acme/tests", {"beta/src": (20, 60), "acme/src": (1, 20 * DAY)},
         ["beta/src", "acme/src", "acme/node_modules/x/src", "client/src"]),
    "outside every repository: use decides":
        (None, {"beta/src": (3, 2 * DAY), "client/src": (1, 2 * DAY)},
         ["beta/src", "client/src", "acme/src", "acme/node_modules/x/src"]),
    "outside, a dependency tree's src visited most comes first":
        (None, {"acme/node_modules/x/src": (20, 60), "beta/src": (1, 2 * DAY)},
         ["acme/node_modules/x/src", "beta/src", "acme/src", "client/src"]),
}


@pytest.mark.parametrize("cwd, visits, order", NEARNESS_CASES.values(),
                         ids=NEARNESS_CASES.keys())
def test_matches_are_ranked_by_one_score_and_l_v_shows_its_features(near, cwd, visits, order):
    near.seed(visits)
    where = near.root / cwd if cwd else near.home
    expected = [near.path(rel) for rel in order]
    assert near.listing("src", where) == expected
    # -v: the columns' names, a row per match in the same order (the
    # features, the score, the path), then the weights' line.
    r = near.hop("-v", "-l", "src", cwd=where)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().splitlines()
    assert lines[0].startswith("hop ") and lines[1].startswith("Free software")
    assert lines[2].split() == FEATURES + ["score", "path"]
    rows = [line.split(None, len(FEATURES) + 1) for line in lines[3:-1]]
    assert [row[-1] for row in rows] == expected
    assert lines[-1].startswith("hop: Weights class "), lines[-1]
    assert lines[-1].endswith("; learned from 0 stays."), lines[-1]
    weights = dict(part.strip().split(" ") for part in
                   lines[-1][len("hop: Weights"):].split(";")[0].split(","))
    assert list(weights) == FEATURES
    scores = []
    for row, rel in zip(rows, order):
        features = dict(zip(FEATURES, map(float, row[:len(FEATURES)])))
        path = row[-1]
        recorded = rel in visits
        assert features["recorded"] == (1.0 if recorded else 0.0), path
        assert (features["frecency"] > 0) == recorded, path
        assert features["class"] == 3.0, path  # all whole names
        assert features["distance"] == min(8, distance(str(where), path)), path
        score = float(row[len(FEATURES)])
        # The score is the weighted sum (each term rounded as shown).
        assert abs(score - sum(features[f] * float(weights[f]) for f in FEATURES)) < 0.2, path
        scores.append(score)
    assert scores == sorted(scores, reverse=True)
    assert near.press("src", where) == expected[0]


# ---- learning from the stays --------------------------------------------------------------

# Eight more repositories and a src visited far more than any of theirs.
LEARNING = [f"r{n}/{part}" for n in range(1, 9) for part in ("src", "tests")] + ["big/src"]


def reach(bed, start, target, limit=12):
    """The user enters start (the hook records it) and types `hop src` until
    hop lands on target, where the user stays. Returns where each press
    landed."""
    bed.visit(start)
    here, landed = bed.path(start), []
    while here != bed.path(target):
        assert len(landed) < limit, landed
        here = bed.press("src", here)
        landed.append(here)
    bed.visit(here)  # the hook, after hop's own change: nothing more
    return landed


def test_stays_beside_teach_the_weights_and_the_record_stays_bounded(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    bed = NearBed(tmp_path, more=LEARNING)
    assert bed.hop("-q", "-r").returncode == 0
    bed.seed({"big/src": (20, 2 * DAY)})
    # Again and again the user wants the src beside the tests they are in:
    # big/src, visited twenty times, comes first, so they step on until
    # they are there. Each stay moves the weights toward nearness, a
    # bounded step at a time, until the first press lands beside.
    firsts = []
    for n in list(range(1, 9)) * 4:
        landed = reach(bed, f"r{n}/tests", f"r{n}/src")
        firsts.append(landed[0] == bed.path(f"r{n}/src"))
        if all(firsts[-3:]) and len(firsts) >= 3:
            break
    assert not firsts[0], "the first time, big/src comes first"
    assert firsts[-3:] == [True] * 3, firsts
    assert len(firsts) > 2, "one stay should not turn the order round"
    bed.visit(str(bed.home))  # the user moves on: the last stay ends too
    use = bed.use_file()
    assert use.stays == len(firsts)
    assert set(use.weights) == set(FEATURES)
    # The stays that land beside from a repository's tests: what was
    # visited there before counts as a move from there.
    assert use.moves and len(use.moves) <= 512
    # Toward nearness: steps away cost more, or the shared directories count
    # more, than they did at the start.
    assert use.weights["distance"] < -128 or use.weights["shared"] > 256, use.weights


def test_a_wrong_landing_then_a_match_entered_by_hand_is_a_stay(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    bed = NearBed(tmp_path, more=LEARNING)
    assert bed.hop("-q", "-r").returncode == 0
    bed.seed({"big/src": (20, 2 * DAY)})
    bed.visit("r1/tests")
    assert bed.press("src", bed.path("r1/tests")) == bed.path("big/src")
    held = bed.use_file()
    assert held.landing == bed.path("big/src") and held.offers
    assert held.origin == bed.path("r1/tests")
    bed.visit("r1/src")  # the user goes there by hand: a match of the key
    use = bed.use_file()
    assert use.stays == 1 and use.landing is None and use.offers == []
    assert use.weights and use.weights != {}
    # A directory that is no match of the key: the landing was the stay.
    bed.visit("r2/tests")
    assert bed.press("src", bed.path("r2/tests")) in (bed.path("big/src"), bed.path("r2/src"))
    weights = bed.use_file().weights
    bed.visit("r3/tests")
    assert bed.use_file().stays == 2
    # forget still works, and takes the moves to and from it along.
    forgotten = bed.path("r1/src")
    before = bed.use_file().moves
    assert bed.hop("-q", "-forget", forgotten).returncode == 0
    assert forgotten not in bed.recorded()
    assert len(bed.use_file().moves) < len(before)
    assert bed.hop("-q", "-forget", forgotten).returncode != 0
    assert weights  # the weights stay as learned


@pytest.mark.parametrize("moved_by_hand", [True, False], ids=["stay ended by a visit",
                                                           "stay ended by the next key"])
def test_a_cycle_lands_in_the_order_l_lists_even_when_its_first_press_ends_a_stay(
        tmp_path, moved_by_hand):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    bed = NearBed(tmp_path, more=LEARNING + ["big/tests"] + [f"r{n}/tests" for n in range(1, 9)])
    assert bed.hop("-q", "-r").returncode == 0
    bed.seed({"big/src": (20, 2 * DAY), "big/tests": (20, 2 * DAY)})
    # The user steps on from big/src to the src beside and stays there: a
    # stay that the weights learn from when it ends, by a visit or by the
    # next key's first press; l, which ends nothing, lists what that press
    # will do.
    assert reach(bed, "r1/tests", "r1/src") == [bed.path("big/src"), bed.path("r1/src")]
    if moved_by_hand:
        bed.visit("r1")  # cd .. and back, as the hook sees it
        bed.visit("r1/src")
    here = bed.path("r1/src")
    listed = bed.listing("tests", here)
    landed = []
    for _ in range(len(listed) + 1):
        here = bed.press("tests", here)
        landed.append(here)
    assert landed == listed + listed[:1]
    assert bed.use_file().stays == 1


# ---- the POSIX default and tree order ------------------------------------------------------

DEFAULT_CASES = {
    # words, cwd (None: the home), what stdout holds (status 0) or a status
    "a key ranks by default": (["src"], "acme/tests", ["acme/src"]),
    "as with -f": (["-f", "src"], "acme/tests", ["acme/src"]),
    "-t: the next in the tree after the current directory": (["-t", "src"], "acme/tests", ["beta/src"]),
    "two words by default": (["acme", "src"], None, ["acme/src"]),
    "two words with -t: an error": (["-t", "acme", "src"], None, 102),
    "a piece of a name by default": (["lien"], None, ["client"]),
    "no piece of a name with -t": (["-t", "lien"], None, 3),
    "-l lists the ranking": (["-l", "src"], "acme/tests",
                             ["acme/src", "acme/node_modules/x/src", "beta/src", "client/src"]),
    "-t -l lists the tree's order from there":
        (["-t", "-l", "src"], "acme/tests",
         ["beta/src", "client/src", "acme/node_modules/x/src", "acme/src"]),
}


@pytest.mark.parametrize("words, cwd, expected", DEFAULT_CASES.values(), ids=DEFAULT_CASES.keys())
def test_the_posix_program_ranks_by_default_and_t_keeps_the_tree_order(near, words, cwd, expected):
    r = near.hop("-q", *words, cwd=near.root / cwd if cwd else near.home)
    if isinstance(expected, int):
        assert (r.returncode, r.stdout) == (expected, b""), r.stderr
    else:
        assert r.returncode == 0, r.stderr
        assert r.stdout.decode().splitlines() == [near.path(rel) for rel in expected]


def test_in_each_shell_hop_ranks_and_hop_t_takes_the_tree_s_order(near, shell):
    tests = near.path("acme/tests")
    status, out, err = near.shell(shell, "; ".join([
        f"cd '{tests}'", "hop -q src", show_pwd(shell),
        f"cd '{tests}'", "hop -q -t src", show_pwd(shell),
        f"cd '{tests}'", "hop -q acme src", show_pwd(shell)]))
    assert out.splitlines() == [near.path("acme/src"), near.path("beta/src"),
                                near.path("acme/src")], err
    assert status == 0


@pytest.fixture(params=SHELLS)
def shell(request):
    return request.param


def interactive_bash(bed, lines):
    """Types lines into an interactive bash, which runs the hook at each
    prompt; returns (stdout, stderr)."""
    result = subprocess.run(["bash", "--norc", "--noprofile", "-i"], cwd=bed.root, env=bed.env,
                            input="\n".join([f". '{bed.inst}/hop.sh'", *lines, "exit"]) + "\n",
                            capture_output=True, text=True, timeout=120)
    return result.stdout, result.stderr


def test_a_t_cycle_through_the_hook_records_only_where_the_user_stayed(near, shell):
    steps = ["hop -q -t src"] * 3 + [f"cd '{near.home}'"]
    if shell == "bash":  # bash runs its hook at each prompt
        out, err = interactive_bash(near, steps)
    else:
        status, out, err = near.shell(shell, "; ".join(steps))
    # From the root, in the tree's order: acme/node_modules/x/src, acme/src,
    # then beta/src, where the user stayed before going home by hand.
    recorded = near.recorded()
    assert {p: s for p, s in recorded.items() if p.endswith("/src")} == \
        {near.path("beta/src"): "1.00"}, (recorded, err)
    assert recorded[str(near.home)] == "1.00"
    assert set(recorded) <= {near.path("beta/src"), str(near.home), near.path("")}
    assert near.use_file().landing is None
