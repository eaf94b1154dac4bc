"""The generated months of the landing bench (bench/landing.py): the
directory changes a person makes on the generated machine (machine.py), on a
simulated clock, each drawn from a seeded generator by the rule below, the
same month on every run. Neither rule is tuned toward any tool's figures.

Both months share the clock: changes at moments over 30 days from
2026-03-02, in working hours (9:00-12:30, 13:30-18:00), weekends a fifth as
busy; the first change of each half day opens a new terminal in the home
folder, and so does one change in twenty. A change starts where the last one
ended. The directories made during the month (machine.late) come at changes
spread over the month, each visited when it is made; a cloned repository
becomes part of the work.

drifting_month: a working set that drifts across repositories (about 1,030
changes). Three active projects, one replaced by another (drawn by the
repositories' Zipf-like popularity) on three days in ten; each project has
its favourite places, drawn when it first becomes active: its root and four
to eight of its parts, weighted by 1/depth^2 outside the dependency trees,
in three cases in ten a dependency too. A change goes, six times in ten
when the user stands in an active project, to one of that project's
favourite places (Zipf-like preference, exponent 1.1), otherwise to the
favourite places of an active project or of the home folders, the projects
weighted 1/rank^0.9 and the home 0.35; 7.5% of the changes go to a place
never visited before (six in ten within an active project), of which four
in ten join the favourite places. One change in twenty swaps two adjacent
favourite places of some area.

one_repo_month: one repository at a time, moving among its parts (about
1,200 changes). The user works in one repository, the focus, drawn by
popularity; after each change, with a chance of 2%, the focus passes to
another repository drawn the same way (a cloned repository becomes the
focus when it is cloned). Each repository's favourite places are drawn when
it first becomes the focus: its root and five to ten of its parts (the same
weighting as above; a dependency in three cases in ten). From outside the
focus (after a new terminal or an errand) the change goes back to one of
its favourite places. From inside: 8% an errand to a home place (Zipf-like
over the home folders' favourite places), 35% a move near where the user
stands (a directory of the repository at most two steps away in the tree:
parent, grandparent, child, grandchild or sibling, outside the dependency
trees unless the user stands in one, all alike), 8% a part of the
repository not visited before (outside the dependency trees four times in
five), of which four in ten join the favourite places, and otherwise one of
the favourite places (Zipf-like, exponent 1.1). One change in twenty swaps
two adjacent favourite places of the focus.

far_apart_month: far-apart places (about 1,000 changes). The user's places
lie in four areas far apart in the tree: the system folders (outside the
home folder), the notes and home folders, the dependency trees of the
repositories, and the repositories themselves. Each area has its favourite
places, drawn at the start: eight system folders (weighted 1/depth), the
home places, eight dependency directories of the ten most popular
repositories, and the favourite places of two repositories (drawn as in the
drifting month). A change goes to an area drawn with weights 0.4 (the
repositories), 0.2, 0.2 and 0.2, then to one of its favourite places
(Zipf-like, exponent 1.1); 6% go to a place never visited before in the
same area, of which four in ten join its favourite places; one change in
twenty swaps two adjacent favourite places.

same_names_month: deep trees with many directories of the same name (about
1,100 changes). The user's places are the directories whose own name
stands in at least five repositories (src, test, docs, core, lib, ...):
four active repositories, each with five to nine such places (weighted by
1/depth), its root first; one active repository gives way to another
(drawn by popularity) on three days in ten. A change goes, seven times in
ten when the user stands in an active repository, to one of its places
(Zipf-like), otherwise to the places of an active repository drawn with
weights 1/rank^0.9; 5% go to a same-named directory of an active
repository not visited before, of which four in ten join its places.

first_week: a newcomer's first week (about 330 changes over seven days,
from an empty history). Two repositories are the newcomer's from the first
day, a third from the fourth day, each drawn by popularity; a
repository's places are found by visiting them: a change goes to a place
never visited before with a chance that falls from 50% on the first day to
15% on the fifth (within the newcomer's repositories, in two cases in ten a
home place), and otherwise to a place already visited in the newcomer's
repositories or home places (Zipf-like over the order in which they were
found, the first found first).

halfway_month: a habit that changes halfway (about 1,050 changes). For the
first fifteen days the user works on three repositories (their favourite
places drawn as in the drifting month), with the home places; from the
sixteenth day on, on three other repositories and with other home places
(the next ten home folders by the machine's order), as after a change of
team; afterwards the old places are visited in 3% of the changes. Within
either half a change goes, six times in ten when the user stands in one of
the half's repositories, to one of its favourite places, otherwise to the
favourite places of a repository of the half or of its home places
(weights 1/rank^0.9, home 0.35); 6% go to a place never visited before in
the half's repositories.
"""
from __future__ import annotations

import datetime as dt
import random
from dataclasses import dataclass

from machine import DEPENDENCY_PARTS, HOME, Machine, Project

START = dt.datetime(2026, 3, 2, 0, 0, tzinfo=dt.timezone.utc)  # a Monday
DAYS = 30
DRIFT_SEED = 1015
DRIFT_CHANGES = 1030
ONE_REPO_SEED = 2015
ONE_REPO_CHANGES = 1200
# The one-repository month's rule (see above).
FOCUS_SWITCH = 0.02
ERRAND = 0.08
NEAR = 0.35
NEW_PLACE = 0.08

@dataclass
class Change:
    when: int            # seconds since 1970, simulated
    stand: str           # where the user stands (relative)
    target: str          # where the user wants to be (relative)
    key: str
    first_visit: bool
    make: list[str]      # directories made just before this change (relative)
    typed: str = ""      # the key as typed (keys.py): words separated by a blank


def key_of(path: str) -> str:
    return path.rsplit("/", 1)[-1].lower()


def is_dependency(path: str) -> bool:
    return any(part in DEPENDENCY_PARTS for part in path.split("/"))


def zipf_pick(rng: random.Random, items: list[str], exponent: float = 1.1,
              avoid: str | None = None) -> str | None:
    choices = [item for item in items if item != avoid]
    if not choices:
        return None
    weights = [1.0 / (rank + 1) ** exponent for rank in range(len(choices))]
    return rng.choices(choices, weights)[0]


def change_times(rng: random.Random, count: int, span: int = DAYS) -> list[tuple[int, bool]]:
    """count moments over span days from START in working hours (weekends a
    fifth as busy), sorted; each with True when it opens a session (a new
    terminal in the home folder)."""
    days = []
    for day in range(span):
        date = START + dt.timedelta(days=day)
        days.append((date, 0.2 if date.weekday() >= 5 else 1.0))
    per_day = [0] * span
    for index in rng.choices(range(span), [w for _, w in days], k=count):
        per_day[index] += 1
    moments = []
    for (date, _), n in zip(days, per_day):
        sessions = [(9 * 3600, 12 * 3600 + 1800), (13 * 3600 + 1800, 18 * 3600)]
        stamps = []
        for _ in range(n):
            low, high = rng.choice(sessions)
            stamps.append(rng.randrange(low, high))
        stamps.sort()
        opened = set()
        for i, stamp in enumerate(stamps):
            session = 0 if stamp < 13 * 3600 else 1
            first = session not in opened
            opened.add(session)
            moments.append((int(date.timestamp()) + stamp, first))
    return moments


def events_at(rng: random.Random, machine: Machine, count: int) -> dict[int, str]:
    """The events that make directories (machine.late), by the index of the
    change they come before: the new month's journal at the first change,
    the others at changes spread over the month but its first and last
    tenth."""
    event_at = {}
    for name in machine.late:
        if name == "journal":
            event_at[0] = name
        else:
            while True:
                index = rng.randrange(count // 10, count - count // 10)
                if index not in event_at:
                    event_at[index] = name
                    break
    return event_at


def made_late(machine: Machine, name: str, existing: set[str]) -> list[str]:
    """The directories that the late event name makes, now added to existing."""
    make = [d for d in machine.late[name] if d not in existing]
    existing.update(make)
    return make


def home_place(rng: random.Random, made: str, home_hot: list[str]) -> str:
    """made (a download unpacked, a notes folder) among the first four of
    the home places; returns it."""
    home_hot.insert(rng.randrange(0, 4), made)
    return made


def late_event(rng: random.Random, machine: Machine, name: str, existing: set[str],
               home_hot: list[str], projects: list[Project],
               adopt) -> tuple[list[str], str, Project | None]:
    """What the late event name makes, the place the user goes to, and the
    project cloned by it (None for a home place): a clone joins projects and
    is handed to adopt, which draws its favourite places."""
    make = made_late(machine, name, existing)
    if name in machine.late_projects:
        p = machine.late_projects[name]
        projects.append(p)
        adopt(p)
        return make, p.root, p
    return make, home_place(rng, machine.late[name][0], home_hot), None


def favourite_places(rng: random.Random, p: Project, wanted, root_from: int,
                     root_to: int) -> list[str]:
    """p's favourite places: parts outside the dependency trees weighted
    1/depth², drawn until there are min(their number, wanted()) of them, in
    three cases in ten a dependency too, and p's root put at a place drawn
    from root_from to root_to - 1 (or last)."""
    inner = [d for d in p.dirs[1:] if not is_dependency(d)]
    weights = [1.0 / (d.count("/") - p.root.count("/")) ** 2 for d in inner]
    picked: list[str] = []
    while len(picked) < min(len(inner), wanted()):
        d = rng.choices(inner, weights)[0]
        if d not in picked:
            picked.append(d)
    deps = [d for d in p.dirs if is_dependency(d)]
    if deps and rng.random() < 0.3:
        picked.append(rng.choice(deps))
    picked.insert(min(len(picked), rng.randrange(root_from, root_to)), p.root)
    return picked


def drifting_month(machine: Machine, seed: int = DRIFT_SEED,
                   count: int = DRIFT_CHANGES) -> list[Change]:
    """The month whose working set drifts across repositories (see the
    module's text)."""
    rng = random.Random(seed)
    projects = list(machine.projects)
    existing = set(machine.dirs)
    visited: set[str] = set()

    def project_of(path: str) -> Project | None:
        for p in projects:
            if path == p.root or path.startswith(p.root + "/"):
                return p
        return None

    def choose_hot(p: Project) -> None:
        """The project's favourite places, chosen when it first becomes
        active: its root and a few parts, mostly shallow ones outside the
        dependency trees, now and then a dependency."""
        if p.hot:
            return
        # The number wanted is drawn again before every pick.
        p.hot = favourite_places(rng, p, lambda: rng.randrange(4, 9), 1, 5)

    def draw_active(exclude: list[Project]) -> Project:
        pool = [p for p in projects if p not in exclude]
        return rng.choices(pool, [p.popularity for p in pool])[0]

    active: list[Project] = []
    while len(active) < 3:
        active.append(draw_active(active))
    for p in active:
        choose_hot(p)
    home_hot = list(machine.home_hot)

    moments = change_times(rng, count)
    event_at = events_at(rng, machine, count)
    changes: list[Change] = []
    stand = HOME
    day = -1
    for index, (when, opens) in enumerate(moments):
        today = (when - int(START.timestamp())) // 86400
        if today != day:
            # Drift: every few days one active project gives way to another.
            if day >= 0 and rng.random() < 0.3:
                leaving = rng.randrange(len(active))
                active[leaving] = draw_active(active)
                choose_hot(active[leaving])
            day = today
        if opens or rng.random() < 0.05:
            stand = HOME
        make: list[str] = []
        target = None
        here = project_of(stand)
        if index in event_at:
            def adopt(p: Project) -> None:
                choose_hot(p)
                active[rng.randrange(len(active))] = p
            make, target, _ = late_event(rng, machine, event_at[index], existing, home_hot,
                                         projects, adopt)
        elif rng.random() < 0.075:
            # A place never visited before.
            if rng.random() < 0.6:
                p = rng.choice(active)
                pool = [d for d in p.dirs if d not in visited and d != stand]
            else:
                pool = [d for d in sorted(existing) if d not in visited and d != stand
                        and d.count("/") >= 1]
            if pool:
                target = rng.choice(pool)
                if rng.random() < 0.4:  # it becomes a place of the working set
                    owner = project_of(target)
                    hot = owner.hot if owner and owner.hot else home_hot
                    hot.insert(rng.randrange(len(hot) // 2, len(hot) + 1), target)
        if target is None:
            if here in active and rng.random() < 0.6:
                target = zipf_pick(rng, here.hot, avoid=stand)
            if target is None:
                areas = active + ["home"]
                weights = [1.0 / (rank + 1) ** 0.9 for rank in range(len(active))] + [0.35]
                area = rng.choices(areas, weights)[0]
                hot = home_hot if area == "home" else area.hot
                target = zipf_pick(rng, hot, avoid=stand)
        if target is None or target == stand:
            continue
        # The preference drifts slowly too.
        if rng.random() < 0.05:
            hot = rng.choice([p.hot for p in active] + [home_hot])
            if len(hot) > 1:
                i = rng.randrange(len(hot) - 1)
                hot[i], hot[i + 1] = hot[i + 1], hot[i]
        changes.append(Change(when, stand, target, key_of(target), target not in visited, make))
        visited.add(target)
        stand = target
    return changes




def one_repo_month(machine: Machine, seed: int = ONE_REPO_SEED,
                   count: int = ONE_REPO_CHANGES) -> list[Change]:
    """The month of one repository at a time (see the module's text)."""
    rng = random.Random(seed)
    projects = list(machine.projects)
    existing = set(machine.dirs)
    visited: set[str] = set()
    places: dict[str, list[str]] = {}  # a repository's favourite places, best first
    home_hot = list(machine.home_hot)

    def inside(path: str, p: Project) -> bool:
        return path == p.root or path.startswith(p.root + "/")

    def favourites(p: Project) -> list[str]:
        if p.name not in places:
            wanted = rng.randrange(5, 11)
            places[p.name] = favourite_places(rng, p, lambda: wanted, 0, 3)
        return places[p.name]

    def draw_focus(exclude: Project | None) -> Project:
        pool = [p for p in projects if p is not exclude]
        return rng.choices(pool, [p.popularity for p in pool])[0]

    def near(stand: str, p: Project) -> str | None:
        """A directory of p at most two steps from stand, all alike."""
        own = [d for d in p.dirs if d in existing]
        parent = stand.rsplit("/", 1)[0]
        grand = parent.rsplit("/", 1)[0]
        ups = {d for d in (parent, grand) if inside(d, p)}
        downs = {d for d in own if d.startswith(stand + "/") and d.count("/") - stand.count("/") <= 2}
        siblings = {d for d in own if d.rsplit("/", 1)[0] == parent and d != stand
                    and inside(parent, p)}
        pool = sorted((ups | downs | siblings) - {stand})
        if not is_dependency(stand):
            pool = [d for d in pool if not is_dependency(d)]
        return rng.choice(pool) if pool else None

    focus = draw_focus(None)
    favourites(focus)
    moments = change_times(rng, count)
    event_at = events_at(rng, machine, count)
    changes: list[Change] = []
    stand = HOME
    for index, (when, opens) in enumerate(moments):
        if opens or rng.random() < 0.05:
            stand = HOME
        make: list[str] = []
        target = None
        if index in event_at:
            make, target, cloned = late_event(rng, machine, event_at[index], existing,
                                              home_hot, projects, favourites)
            focus = cloned or focus
        elif not inside(stand, focus):
            target = zipf_pick(rng, favourites(focus), avoid=stand)
        else:
            draw = rng.random()
            if draw < ERRAND:
                target = zipf_pick(rng, home_hot, avoid=stand)
            elif draw < ERRAND + NEAR:
                target = near(stand, focus)
            elif draw < ERRAND + NEAR + NEW_PLACE:
                fresh = [d for d in focus.dirs if d in existing and d not in visited
                         and d != stand]
                plain = [d for d in fresh if not is_dependency(d)]
                deps = [d for d in fresh if is_dependency(d)]
                pool = plain if plain and (not deps or rng.random() < 0.8) else deps
                if pool:
                    target = rng.choice(pool)
                    if rng.random() < 0.4:
                        hot = favourites(focus)
                        hot.insert(rng.randrange(len(hot) // 2, len(hot) + 1), target)
        if target is None:
            target = zipf_pick(rng, favourites(focus), avoid=stand)
        if target is None or target == stand:
            continue
        if rng.random() < 0.05:
            hot = favourites(focus)
            if len(hot) > 1:
                i = rng.randrange(len(hot) - 1)
                hot[i], hot[i + 1] = hot[i + 1], hot[i]
        changes.append(Change(when, stand, target, key_of(target), target not in visited, make))
        visited.add(target)
        stand = target
        if rng.random() < FOCUS_SWITCH:
            focus = draw_focus(focus)
            favourites(focus)
    return changes


FAR_APART_SEED = 3015
FAR_APART_CHANGES = 1000
SAME_NAMES_SEED = 4015
SAME_NAMES_CHANGES = 1100
FIRST_WEEK_SEED = 5015
FIRST_WEEK_CHANGES = 330
HALFWAY_SEED = 6015
HALFWAY_CHANGES = 1050


def depth_weighted(rng: random.Random, pool: list[str], wanted: int, base: int = 0,
                   power: float = 1.0) -> list[str]:
    """wanted of pool (or all), drawn without repeat, weighted by
    1/(depth - base)^power."""
    pool = list(pool)
    picked: list[str] = []
    while pool and len(picked) < wanted:
        weights = [1.0 / max(1, d.count("/") + 1 - base) ** power for d in pool]
        d = rng.choices(pool, weights)[0]
        pool.remove(d)
        picked.append(d)
    return picked


def replay_areas(rng: random.Random, machine: Machine, count: int, span: int,
                 choose) -> list[Change]:
    """The changes of a month whose rule choose(index, when, stand, visited,
    existing) returns the target (or None to pass), with the late events of
    the machine at their changes (a clone handed to choose as
    choose.adopt(project) when it has one)."""
    existing = set(machine.dirs)
    visited: set[str] = set()
    projects = list(machine.projects)
    home_hot = list(machine.home_hot)
    moments = change_times(rng, count, span)
    event_at = events_at(rng, machine, count) if span == DAYS else {}
    changes: list[Change] = []
    stand = HOME
    for index, (when, opens) in enumerate(moments):
        if opens or rng.random() < 0.05:
            stand = HOME
        make: list[str] = []
        if index in event_at:
            make, target, _ = late_event(rng, machine, event_at[index], existing, home_hot,
                                         projects, getattr(choose, "adopt", lambda p: None))
        else:
            target = choose(index, when, stand, visited, existing)
        if target is None or target == stand:
            continue
        changes.append(Change(when, stand, target, key_of(target), target not in visited, make))
        visited.add(target)
        stand = target
    return changes


def swap_adjacent(rng: random.Random, places: list[str]) -> None:
    if len(places) > 1:
        i = rng.randrange(len(places) - 1)
        places[i], places[i + 1] = places[i + 1], places[i]


def far_apart_month(machine: Machine, seed: int = FAR_APART_SEED,
                    count: int = FAR_APART_CHANGES) -> list[Change]:
    """The month of far-apart places (see the module's text)."""
    rng = random.Random(seed)
    system = [d for d in machine.dirs if not d.startswith("home/") and d.count("/") >= 1]
    deps = [d for p in machine.projects[:10] for d in p.dirs if is_dependency(d)]
    repos = [p for p in rng.sample(machine.projects[:12], 2)]
    areas = {
        "system": depth_weighted(rng, system, 8),
        "home": list(machine.home_hot),
        "deps": rng.sample(deps, min(8, len(deps))),
        "repos": [],
    }
    for p in repos:
        areas["repos"] += favourite_places(rng, p, lambda: rng.randrange(4, 9), 1, 5)
    pools = {"system": system,
             "home": [d for d in machine.dirs if d.startswith(HOME + "/")
                      and not any(d == p.root or d.startswith(p.root + "/")
                                  for p in machine.projects)],
             "deps": deps,
             "repos": [d for p in repos for d in p.dirs]}
    names = list(areas)
    weights = [0.2, 0.2, 0.2, 0.4]

    def choose(index, when, stand, visited, existing):
        area = rng.choices(names, weights)[0]
        if rng.random() < 0.06:
            fresh = [d for d in pools[area] if d not in visited and d in existing and d != stand]
            if fresh:
                target = rng.choice(fresh)
                if rng.random() < 0.4:
                    hot = areas[area]
                    hot.insert(rng.randrange(len(hot) // 2, len(hot) + 1), target)
                return target
        if rng.random() < 0.05:
            swap_adjacent(rng, areas[area])
        return zipf_pick(rng, areas[area], avoid=stand)

    def adopt(p: Project) -> None:
        areas["repos"] += favourite_places(rng, p, lambda: rng.randrange(4, 9), 1, 5)
        pools["repos"] += p.dirs
    choose.adopt = adopt
    return replay_areas(rng, machine, count, DAYS, choose)


def same_names_month(machine: Machine, seed: int = SAME_NAMES_SEED,
                     count: int = SAME_NAMES_CHANGES) -> list[Change]:
    """The month of deep trees with many directories of the same name (see
    the module's text)."""
    rng = random.Random(seed)
    projects = list(machine.projects)
    owners: dict[str, set[str]] = {}
    for p in projects:
        for d in p.dirs[1:]:
            owners.setdefault(key_of(d), set()).add(p.name)
    common = {name for name, held in owners.items() if len(held) >= 5}
    places: dict[str, list[str]] = {}

    def places_of(p: Project) -> list[str]:
        if p.name not in places:
            pool = [d for d in p.dirs[1:] if key_of(d) in common]
            places[p.name] = [p.root] + depth_weighted(rng, pool, rng.randrange(5, 10),
                                                       p.root.count("/") + 1)
        return places[p.name]

    def draw(exclude: list[Project]) -> Project:
        pool = [p for p in projects if p not in exclude]
        return rng.choices(pool, [p.popularity for p in pool])[0]

    active: list[Project] = []
    while len(active) < 4:
        active.append(draw(active))
    day = [-1]

    def owner_of(path: str) -> Project | None:
        return next((p for p in active if path == p.root or path.startswith(p.root + "/")), None)

    def choose(index, when, stand, visited, existing):
        today = (when - int(START.timestamp())) // 86400
        if today != day[0]:
            if day[0] >= 0 and rng.random() < 0.3:
                active[rng.randrange(len(active))] = draw(active)
            day[0] = today
        here = owner_of(stand)
        if rng.random() < 0.05:
            p = rng.choice(active)
            fresh = [d for d in p.dirs[1:] if key_of(d) in common and d not in visited
                     and d in existing and d != stand]
            if fresh:
                target = rng.choice(fresh)
                if rng.random() < 0.4:
                    hot = places_of(p)
                    hot.insert(rng.randrange(len(hot) // 2, len(hot) + 1), target)
                return target
        if here is not None and rng.random() < 0.7:
            return zipf_pick(rng, places_of(here), avoid=stand)
        weights = [1.0 / (rank + 1) ** 0.9 for rank in range(len(active))]
        p = rng.choices(active, weights)[0]
        if rng.random() < 0.05:
            swap_adjacent(rng, places_of(p))
        return zipf_pick(rng, places_of(p), avoid=stand)

    def adopt(p: Project) -> None:
        projects.append(p)
        active[rng.randrange(len(active))] = p
    choose.adopt = adopt
    return replay_areas(rng, machine, count, DAYS, choose)


def first_week(machine: Machine, seed: int = FIRST_WEEK_SEED,
               count: int = FIRST_WEEK_CHANGES) -> list[Change]:
    """A newcomer's first week (see the module's text)."""
    rng = random.Random(seed)
    projects = list(machine.projects)

    def draw(exclude: list[Project]) -> Project:
        pool = [p for p in projects if p not in exclude]
        return rng.choices(pool, [p.popularity for p in pool])[0]

    mine = [draw([])]
    mine.append(draw(mine))
    third = draw(mine)
    found: list[str] = []  # the places the newcomer has found, in order
    home_pool = [d for d in machine.dirs if d.startswith(HOME + "/")
                 and not any(d == p.root or d.startswith(p.root + "/") for p in projects)]

    def choose(index, when, stand, visited, existing):
        today = (when - int(START.timestamp())) // 86400
        if today >= 3 and third not in mine:
            mine.append(third)
        chance = max(0.15, 0.5 - 0.0875 * today)
        if not found or rng.random() < chance:
            if rng.random() < 0.2:
                pool = [d for d in home_pool if d not in visited and d != stand]
            else:
                p = rng.choice(mine)
                pool = [d for d in p.dirs if d not in visited and d != stand
                        and not is_dependency(d)]
                if not any(d == p.root for d in found) and p.root != stand:
                    pool = [p.root]  # a repository is entered at its root first
            if pool:
                target = rng.choice(pool) if len(pool) > 1 else pool[0]
                found.append(target)
                return target
        return zipf_pick(rng, found, exponent=0.9, avoid=stand)

    return replay_areas(rng, machine, count, 7, choose)


def halfway_month(machine: Machine, seed: int = HALFWAY_SEED,
                  count: int = HALFWAY_CHANGES) -> list[Change]:
    """The month whose habit changes halfway (see the module's text)."""
    rng = random.Random(seed)
    projects = list(machine.projects)

    def draw(exclude: list[Project]) -> Project:
        pool = [p for p in projects if p not in exclude]
        return rng.choices(pool, [p.popularity for p in pool])[0]

    first: list[Project] = []
    while len(first) < 3:
        first.append(draw(first))
    second: list[Project] = []
    while len(second) < 3:
        second.append(draw(first + second))
    hot = {p.name: favourite_places(rng, p, lambda: rng.randrange(4, 9), 1, 5)
           for p in first + second}
    home_pool = [d for d in machine.dirs if d.startswith(HOME + "/") and d.count("/") >= 3
                 and not any(d == p.root or d.startswith(p.root + "/") for p in projects)]
    first_home = list(machine.home_hot)
    second_home = [d for d in home_pool if d not in first_home][:10]
    old_places = [d for p in first for d in hot[p.name]] + first_home

    def choose(index, when, stand, visited, existing):
        today = (when - int(START.timestamp())) // 86400
        team = first if today < 15 else second
        home = first_home if today < 15 else second_home
        if today >= 15 and rng.random() < 0.03:
            return rng.choice(old_places)
        here = next((p for p in team if stand == p.root or stand.startswith(p.root + "/")), None)
        if rng.random() < 0.06:
            p = rng.choice(team)
            fresh = [d for d in p.dirs if d not in visited and d != stand and d in existing]
            if fresh:
                return rng.choice(fresh)
        if here is not None and rng.random() < 0.6:
            return zipf_pick(rng, hot[here.name], avoid=stand)
        areas = team + ["home"]
        weights = [1.0 / (rank + 1) ** 0.9 for rank in range(len(team))] + [0.35]
        area = rng.choices(areas, weights)[0]
        places = home if area == "home" else hot[area.name]
        if rng.random() < 0.05:
            swap_adjacent(rng, places)
        return zipf_pick(rng, places, avoid=stand)

    return replay_areas(rng, machine, count, DAYS, choose)


MONTHS = {"drifting": drifting_month, "one-repo": one_repo_month, "far-apart": far_apart_month,
          "same-names": same_names_month, "first-week": first_week, "halfway": halfway_month}
