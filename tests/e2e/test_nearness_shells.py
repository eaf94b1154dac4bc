"""build/hop ranks by default (f[requent first]): a key's matches by their
nearness to where it was typed and by use, in the order this user's stays
have taught. From inside a repository its own directories come first, from
outside every repository frecency decides; `-l -v` shows why; the stays the
user makes switch the order between nearness and use; `-t` keeps the tree's
order, and a -t cycle through the shells' hook records only where the user
stayed. Real bash, zsh and fish on beds like those of test_posix_shells.py."""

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

    def seed(self, learned="", visits=None):
        """use.hop with the learned line and visits {rel: (visits, age in s)}."""
        now = int(time.time())
        lines = [f"learned {learned}"] if learned else []
        for rel, (count, age) in (visits or {}).items():
            lines.append(f"{count:.2f} {now - age} {self.path(rel)}")
        (self.data / "use.hop").write_text("".join(line + "\n" for line in lines))

    def use_file(self):
        return UseFile.at(self.data / "use.hop")

    def learned(self):
        return self.use_file().learned

    def recorded(self):
        """path -> score of the UseFile's entries (landing, from, learned left out)."""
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


BLEND = "a blend of use and nearness"
NEARNESS_CASES = {
    # cwd (None: the home, outside the tree), learned, visits, order, the
    # order's name
    "inside a repository, nothing recorded: its own src, then the rest by path":
        ("acme/tests", "", {},
         ["acme/src", "acme/node_modules/x/src", "beta/src", "client/src"], BLEND),
    "inside, another repository's src recorded: the own one still first":
        ("acme/tests", "", {"beta/src": (3, 2 * DAY), "client/src": (1, 3 * DAY)},
         ["acme/src", "beta/src", "client/src", "acme/node_modules/x/src"], BLEND),
    "inside, the own src recorded too":
        ("acme/tests", "", {"beta/src": (3, 2 * DAY), "acme/src": (1, 2 * DAY)},
         ["acme/src", "beta/src", "acme/node_modules/x/src", "client/src"], BLEND),
    "inside the dependency tree: its child first, then the repository's":
        ("acme/node_modules/x", "", {"beta/src": (3, 2 * DAY)},
         ["acme/node_modules/x/src", "acme/src", "beta/src", "client/src"], BLEND),
    "by nearness, a src visited far more elsewhere comes after the own one":
        ("acme/tests", "2222", {"beta/src": (20, 60)},
         ["acme/src", "beta/src", "acme/node_modules/x/src", "client/src"], "nearness"),
    "by use, the visited ones first wherever they are":
        ("acme/tests", "1111", {"beta/src": (3, 2 * DAY), "acme/node_modules/x/src": (2, 2 * DAY)},
         ["beta/src", "acme/node_modules/x/src", "acme/src", "client/src"], "use"),
    "outside every repository: frecency decides":
        (None, "", {"beta/src": (3, 2 * DAY), "client/src": (1, 2 * DAY)},
         ["beta/src", "client/src", "acme/src", "acme/node_modules/x/src"], BLEND),
    "outside, a dependency tree's src visited most comes first":
        (None, "", {"acme/node_modules/x/src": (20, 60), "beta/src": (1, 2 * DAY)},
         ["acme/node_modules/x/src", "beta/src", "acme/src", "client/src"], BLEND),
}


@pytest.mark.parametrize("cwd, learned, visits, order, name", NEARNESS_CASES.values(),
                         ids=NEARNESS_CASES.keys())
def test_matches_are_ranked_by_nearness_and_use_and_l_v_says_why(
        near, cwd, learned, visits, order, name):
    near.seed(learned, visits)
    where = near.root / cwd if cwd else near.home
    expected = [near.path(rel) for rel in order]
    assert near.listing("src", where) == expected
    # -v: a row per match, the same order; then the order's line.
    r = near.hop("-v", "-l", "src", cwd=where)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().splitlines()
    assert lines[0].startswith("hop ") and lines[1].startswith("Free software")
    rows = [line.split(None, 3) for line in lines[2:-1]]
    assert [path for *_, path in rows] == expected
    stays = len(learned)
    assert lines[-1] == f"hop: Ranked by {name}, learned from {stays} stays."
    for (score, frecency, steps, path), rel in zip(rows, order):
        count = visits.get(rel, (0, 0))[0]
        assert score == f"{count:.2f}", path
        assert (int(frecency) > 0) == (count > 0), path
        assert int(steps) == distance(str(where), path), path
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


def order_line(bed):
    return bed.hop("-v", "-l", "src", cwd=bed.home).stdout.decode().splitlines()[-1]


def test_stays_near_switch_to_nearness_stays_across_switch_back_and_the_record_stays_bounded(tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    bed = NearBed(tmp_path, more=LEARNING)
    assert bed.hop("-q", "-r").returncode == 0
    # By use, with big/src visited twenty times two days ago.
    bed.seed("1111", {"big/src": (20, 2 * DAY)})

    # Four times the user wants the src beside the tests they are in: by
    # use big/src comes first, so they step on until they are there. Each
    # stay is one that only nearness had first (2); with as many right by
    # nearness as by use, nearness is taken.
    for n in range(1, 5):
        landed = reach(bed, f"r{n}/tests", f"r{n}/src")
        assert landed[0] == bed.path("big/src"), (n, landed)
    bed.visit(str(bed.home))  # the user moves on: the last stay ends too
    assert bed.learned() == "1111" + "2" * 4
    assert order_line(bed) == "hop: Ranked by nearness, learned from 8 stays."
    # Now the first press lands beside.
    for n in (5, 6):
        assert reach(bed, f"r{n}/tests", f"r{n}/src") == [bed.path(f"r{n}/src")]

    # Three times the user wants big/src from a repository's tests: by
    # nearness its own src comes first, then big/src; use had it first.
    # After the third, use has been right more often.
    for n in (7, 8, 1):
        assert order_line(bed) == "hop: Ranked by nearness, learned from %d stays." % (
            len(bed.learned()))
        assert reach(bed, f"r{n}/tests", "big/src") == [bed.path(f"r{n}/src"), bed.path("big/src")]
    bed.visit(str(bed.home))
    learned = bed.learned()
    assert len(learned) == 13 and learned.startswith("1111" + "2" * 6), learned
    assert all(int(d) & 1 and not int(d) & 2 for d in learned[10:]), learned
    assert order_line(bed) == "hop: Ranked by use, learned from 13 stays."

    # Eight more stays: only the newest sixteen are kept.
    for n in range(1, 9):
        assert reach(bed, f"r{n}/tests", "big/src") == [bed.path("big/src")]
    bed.visit(str(bed.home))
    newest = bed.learned()
    assert len(newest) == 16 and newest[:8] == learned[-8:], (learned, newest)
    # big/src, visited within the hour, is the blend's first too (5): the
    # blend is now as often right as use, and a tie goes to the blend.
    assert newest[8:] == "5" * 8, newest
    assert newest.count("2") == 5
    assert order_line(bed) == f"hop: Ranked by {BLEND}, learned from 16 stays."


@pytest.mark.parametrize("moved_by_hand", [True, False], ids=["stay ended by a visit",
                                                           "stay ended by the next key"])
def test_a_cycle_lands_in_the_order_l_lists_even_when_its_first_press_ends_a_stay(
        tmp_path, moved_by_hand):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    bed = NearBed(tmp_path, more=LEARNING + ["big/tests"] + [f"r{n}/tests" for n in range(1, 9)])
    assert bed.hop("-q", "-r").returncode == 0
    # By use (four stays to three): big/src first from anywhere.
    bed.seed("1111222", {"big/src": (20, 2 * DAY), "big/tests": (20, 2 * DAY)})
    # The user steps on from big/src to the src beside and stays there: a
    # stay that nearness alone had first, and with it four to four, which
    # makes the order nearness.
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
    # Nearness: the tests beside first.
    assert listed[0] == bed.path("r1/tests")
    assert bed.learned() == "11112222"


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
