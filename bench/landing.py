#!/usr/bin/python3
"""Landing quality: how often each tool lands where the user means, on a
generated developer's machine over a generated month of use. Run by
`make bench` (after bench.py, adding its section to build/bench/report.md)
and alone by `make bench-landing` (build/bench/landing.md).

The machine: about 3,000 real directories under build/bench/landing: some
40 repositories in five shapes (C++, JavaScript, Go, Python, Rust) whose
parts repeat the same names (src, test, docs, core, impl, build, include,
lib, scripts ...), their dependency trees (node_modules, vendor, venv,
target, third_party), home folders, downloads, notes and a few system
folders. The month: about a thousand directory changes on a simulated clock
(30 days from 2026-03-02, working hours, fewer at weekends) from a working
set that drifts (a few active projects, one replaced every few days, each
with its own favourite places ranked by a Zipf-like preference), and new
places now and then: directories never visited before, among them some
created during the month, after hop's one scan. Everything is drawn from
seeded random generators: the same month every run.

Each change: the user stands somewhere (where the last change took them, or
the home folder when a new terminal is opened), wants a target T and types
the key: T's last name in lower case. Every tool replays the whole month on
its own copy of the machine (the same names, so the file system lists them
alike), with its own data, and records every visit as its shell hook would;
each process runs on the simulated clock (libfaketime), so that the tools
that weigh a score by the time of the last visit see a month and not a few
minutes. The tools:

  hop -f, hop -t   build/hop run for real, `hop KEY` again and again from
                   where the previous try landed, as a user cycles, until it
                   lands on T or 60 tries pass; after each landing the hook's
                   `hop -add` of the directory landed on (a no-op for hop's
                   own landing); when T is not reached the user goes there by
                   hand (the hook's `hop -add T`). hop scans the tree once at
                   the start (`hop -r`) and by itself when nothing matches.
  zoxide           `zoxide query -l KEY` from where the user stands: the
                   tries are T's position in that list, as `z` takes the
                   first entry (Debian's zoxide does not leave out the
                   current directory: `z KEY` from the first entry stays
                   there, so that entry costs a try); a target it does not
                   list, or lists below 60, is not reached. Then the hook's
                   `zoxide add T`.
  autojump         `autojump --complete KEY`: the entries that tab completion
                   offers (`KEY__N__` picks the N-th; at most 9 distinct,
                   the current directory left out by autojump itself); T's
                   position in it, or not reached. Then `autojump -a T`.

Figures: the share of changes whose first try lands right, the mean number
of tries over the changes reached, the share not reached in 60 tries, and
the first try's share on first visits and on revisits.

  landing.py [--changes N] [--tools hop-f,hop-t,zoxide,autojump]
"""
from __future__ import annotations

import argparse
import datetime as dt
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
OUT = REPO / "build" / "bench" / "landing"
HOP = REPO / "build" / "hop"
FAKETIME_LIBS = (Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
                 Path("/usr/lib/faketime/libfaketime.so.1"))
MACHINE_SEED = 15
MONTH_SEED = 1015
CHANGES = 1030
MAX_TRIES = 60
START = dt.datetime(2026, 3, 2, 0, 0, tzinfo=dt.timezone.utc)  # a Monday
DAYS = 30
TRY_SECONDS = 4  # simulated time between two tries of one change

# Targets (issue 15).
FIRST_TRY_TARGET = 0.65
OVER_ZOXIDE_TARGET = 1.3
NOT_REACHED_TARGET = 0.05

TOOLS = ("hop-f", "hop-t", "zoxide", "autojump")

# ---- the machine -----------------------------------------------------------------

REPOS = ["hopper", "libgeo", "webshop", "api-gateway", "dotfiles", "blog", "ml-pipeline",
         "parser", "kvstore", "scheduler", "auth-service", "mobile-app", "infra",
         "terraform-modules", "renderer", "audio-dsp", "compiler", "shell-utils", "dashboard",
         "crawler", "chat-server", "image-tools", "game-engine", "billing", "search-index",
         "metrics", "docs-site", "cli-kit", "pdf-tools", "raytracer", "notes-app", "tracker",
         "sync-daemon", "firmware", "emulator", "json-lib", "http-client", "orm", "cache",
         "queue"]
# Cloned during the month, after the scan.
LATE_REPOS = ["vector-db", "edge-proxy"]
KINDS = ["cpp", "js", "go", "py", "rust"]
NPM = ["react", "react-dom", "lodash", "express", "chalk", "debug", "ms", "commander", "yargs",
       "semver", "glob", "minimatch", "typescript", "eslint", "webpack", "babel-core", "jest",
       "mocha", "core-js", "uuid", "axios", "rxjs", "tslib", "moment", "dayjs", "vue",
       "postcss", "autoprefixer", "prettier", "rollup", "esbuild", "vite", "acorn", "ajv",
       "async", "bluebird", "body-parser", "cookie", "cors", "dotenv", "inherits", "mime",
       "qs", "readable-stream", "safe-buffer", "source-map", "supports-color", "through2",
       "ws", "zod", "graphql", "immer", "redux", "classnames", "picomatch", "micromatch",
       "fs-extra", "rimraf", "mkdirp", "nanoid"]
NPM_PARTS = ["lib", "dist", "src", "test", "docs", "bin", "types", "build", "esm", "cjs",
             "core", "utils", "internal"]
GO_MODS = [("golang", "protobuf"), ("google", "uuid"), ("spf13", "cobra"), ("spf13", "pflag"),
           ("stretchr", "testify"), ("gorilla", "mux"), ("sirupsen", "logrus"),
           ("pkg", "errors"), ("prometheus", "client_golang"), ("grpc", "grpc-go"),
           ("uber-go", "zap"), ("go-chi", "chi"), ("jackc", "pgx"), ("redis", "go-redis")]
GO_PARTS = ["internal", "cmd", "proto", "types", "impl", "util", "test", "core", "encoding",
            "codes", "status", "metadata"]
PYPI = ["requests", "numpy", "pandas", "urllib3", "certifi", "idna", "six", "attrs", "click",
        "jinja2", "markupsafe", "pytest", "pluggy", "packaging", "yaml", "dateutil", "pytz",
        "setuptools", "pip", "wheel", "flask", "werkzeug", "sqlalchemy", "pydantic"]
PY_PARTS = ["tests", "core", "utils", "_internal", "compat", "api", "lib", "templates", "data",
            "docs", "testing"]


def cpp_repo(name: str, rng: random.Random) -> list[str]:
    dirs = ["src", "src/core", "src/impl", "src/util", "include", f"include/{name}",
            f"include/{name}/core", f"include/{name}/detail", "test", "test/unit",
            "test/integration", "test/fixtures", "docs", "docs/api", "docs/design", "build",
            "build/debug", "build/release", "scripts", "cmake", "tools"]
    optional = ["src/net", "src/io", "src/platform", "bench", "examples", "lib",
                "build/debug/CMakeFiles", "build/release/CMakeFiles", "build/debug/test",
                "build/release/test", "docs/images", "tools/ci", "data"]
    dirs += [d for d in optional if rng.random() < 0.6]
    for dep, parts in (("googletest", ["include", "src", "test", "docs", "samples", "cmake"]),
                       ("fmt", ["include", "src", "test", "doc", "support"]),
                       ("spdlog", ["include", "src", "tests", "example", "bench"]),
                       ("zlib", ["contrib", "doc", "examples", "test"])):
        if rng.random() < 0.6:
            dirs += ["third_party", f"third_party/{dep}"]
            dirs += [f"third_party/{dep}/{p}" for p in parts if rng.random() < 0.8]
    return dirs


def js_repo(name: str, rng: random.Random) -> list[str]:
    dirs = ["src", "src/components", "src/lib", "src/pages", "src/utils", "src/styles",
            "src/api", "test", "test/unit", "test/e2e", "docs", "dist", "public",
            "public/images", "public/fonts", "scripts", "build"]
    optional = ["src/core", "src/hooks", "src/store", "src/assets", "test/fixtures",
                "docs/guide", "config", "storybook", "src/components/common", "src/types"]
    dirs += [d for d in optional if rng.random() < 0.6]
    dirs.append("node_modules")
    for package in rng.sample(NPM, rng.randrange(18, 40)):
        base = f"node_modules/{package}"
        dirs.append(base)
        dirs += [f"{base}/{p}" for p in rng.sample(NPM_PARTS, rng.randrange(1, 5))]
        if rng.random() < 0.15:  # a nested dependency
            inner = rng.choice([p for p in NPM if p != package])
            dirs += [f"{base}/node_modules", f"{base}/node_modules/{inner}",
                     f"{base}/node_modules/{inner}/lib"]
    if rng.random() < 0.5:
        dirs += ["node_modules/@types"] + [f"node_modules/@types/{t}"
                                           for t in ("node", "react", "jest", "lodash")]
    return dirs


def go_repo(name: str, rng: random.Random) -> list[str]:
    dirs = ["cmd", f"cmd/{name}", "internal", "internal/core", "internal/impl",
            "internal/server", "internal/store", "internal/config", "pkg", "pkg/api",
            "pkg/client", "pkg/util", "docs", "scripts", "test", "test/data",
            "test/integration", "build"]
    optional = [f"cmd/{name}-cli", "internal/auth", "internal/metrics", "api", "api/proto",
                "deploy", "deploy/k8s", "pkg/types"]
    dirs += [d for d in optional if rng.random() < 0.6]
    if rng.random() < 0.7:
        dirs += ["vendor", "vendor/github.com"]
        for org, mod in rng.sample(GO_MODS, rng.randrange(4, 9)):
            dirs += [f"vendor/github.com/{org}", f"vendor/github.com/{org}/{mod}"]
            dirs += [f"vendor/github.com/{org}/{mod}/{p}"
                     for p in rng.sample(GO_PARTS, rng.randrange(1, 5))]
    return dirs


def py_repo(name: str, rng: random.Random) -> list[str]:
    package = name.replace("-", "_")
    dirs = ["src", f"src/{package}", f"src/{package}/core", f"src/{package}/impl",
            f"src/{package}/utils", f"src/{package}/cli", "tests", "tests/unit",
            "tests/integration", "tests/data", "docs", "docs/source", "scripts"]
    optional = [f"src/{package}/api", "docs/build", "build", f"build/lib", f"build/lib/{package}",
                "notebooks", "data", "examples", "benchmarks"]
    dirs += [d for d in optional if rng.random() < 0.6]
    if rng.random() < 0.7:
        site = "venv/lib/python3.11/site-packages"
        dirs += ["venv", "venv/bin", "venv/include", "venv/lib", "venv/lib/python3.11", site]
        for dep in rng.sample(PYPI, rng.randrange(8, 20)):
            dirs.append(f"{site}/{dep}")
            dirs += [f"{site}/{dep}/{p}" for p in rng.sample(PY_PARTS, rng.randrange(1, 4))]
    return dirs


def rust_repo(name: str, rng: random.Random) -> list[str]:
    dirs = ["src", "src/bin", "src/core", "src/impl", "tests", "benches", "examples", "docs",
            "target", "target/debug", "target/debug/deps", "target/debug/build",
            "target/debug/incremental", "target/release", "target/release/deps",
            "target/release/build"]
    if rng.random() < 0.6:
        dirs.append("crates")
        for sub in rng.sample(["core", "macros", "cli", "util", "ffi", "test-utils"],
                              rng.randrange(2, 5)):
            dirs += [f"crates/{sub}", f"crates/{sub}/src"]
            dirs += [f"crates/{sub}/{p}" for p in ("tests", "benches") if rng.random() < 0.5]
    if rng.random() < 0.5:
        dirs += ["scripts", "target/debug/examples"]
    return dirs


SHAPES = {"cpp": cpp_repo, "js": js_repo, "go": go_repo, "py": py_repo, "rust": rust_repo}

HOME = "home/dev"
HOME_DIRS = [
    "Desktop", "Documents", "Documents/taxes", "Documents/taxes/2024", "Documents/taxes/2025",
    "Documents/letters", "Documents/manuals", "Documents/reports",
    "Documents/reports/2025-q3", "Documents/reports/2025-q4", "Documents/cv",
    "Downloads", "Downloads/linux-6.1", "Downloads/linux-6.1/arch",
    "Downloads/linux-6.1/arch/x86", "Downloads/linux-6.1/arch/x86/boot",
    "Downloads/linux-6.1/arch/arm64", "Downloads/linux-6.1/drivers",
    "Downloads/linux-6.1/drivers/net", "Downloads/linux-6.1/drivers/gpu",
    "Downloads/linux-6.1/drivers/usb", "Downloads/linux-6.1/Documentation",
    "Downloads/linux-6.1/scripts", "Downloads/linux-6.1/include",
    "Downloads/linux-6.1/include/linux", "Downloads/linux-6.1/tools",
    "Downloads/linux-6.1/tools/perf", "Downloads/linux-6.1/fs", "Downloads/linux-6.1/fs/ext4",
    "Downloads/linux-6.1/kernel", "Downloads/linux-6.1/lib", "Downloads/linux-6.1/net",
    "Downloads/linux-6.1/net/core", "Downloads/photos-2025", "Downloads/fonts",
    "Downloads/papers", "Downloads/installers", "Downloads/boost-1.84",
    "Downloads/boost-1.84/libs", "Downloads/boost-1.84/doc", "Downloads/boost-1.84/tools",
    "Downloads/boost-1.84/boost", "Downloads/boost-1.84/libs/core",
    "Downloads/boost-1.84/libs/test", "Downloads/boost-1.84/libs/filesystem",
    "Music", "Music/albums", "Music/albums/blue-train", "Music/albums/kind-of-blue",
    "Music/podcasts", "Pictures", "Pictures/2024", "Pictures/2025", "Pictures/screenshots",
    "Pictures/wallpapers", "Videos", "bin", "tmp",
    "notes", "notes/journal", "notes/journal/2025-11", "notes/journal/2025-12",
    "notes/journal/2026-01", "notes/journal/2026-02", "notes/projects", "notes/ideas",
    "notes/meetings", "notes/meetings/standup", "notes/meetings/planning",
    "notes/meetings/retro", "notes/drafts", "notes/reading",
    "go", "go/bin", "go/pkg", "go/pkg/mod", "go/pkg/mod/github.com",
    "src", "work",
]
SYSTEM_DIRS = [
    "opt", "opt/toolchains", "opt/toolchains/gcc-13", "opt/toolchains/gcc-13/bin",
    "opt/toolchains/gcc-13/lib", "opt/toolchains/gcc-13/include",
    "opt/toolchains/gcc-13/libexec", "opt/toolchains/gcc-13/share",
    "opt/cmake-3.28", "opt/cmake-3.28/bin", "opt/cmake-3.28/share", "opt/cmake-3.28/doc",
    "srv", "srv/www", "srv/www/site", "srv/www/site/static", "srv/www/site/static/css",
    "srv/www/site/static/js", "srv/www/site/static/images", "srv/www/site/templates",
    "srv/www/api", "srv/www/api/logs", "srv/www/api/config",
    "usr", "usr/local", "usr/local/bin", "usr/local/lib", "usr/local/include",
    "usr/local/share", "usr/local/share/man", "var", "var/log", "var/log/nginx",
    "var/log/apt", "etc", "etc/nginx", "etc/nginx/sites-available", "etc/nginx/sites-enabled",
    "etc/nginx/conf.d", "etc/ssh", "etc/systemd", "etc/systemd/system",
    "home/guest", "home/guest/Desktop", "home/guest/Documents", "home/guest/Downloads",
    "tmp",
]
DEPENDENCY_PARTS = ("node_modules", "vendor", "venv", "target", "third_party", "CMakeFiles",
                    "incremental")


@dataclass
class Project:
    name: str
    root: str            # relative to the machine's root
    dirs: list[str]      # relative to the machine's root, the root first
    popularity: float
    hot: list[str] = field(default_factory=list)  # favourite places, best first


@dataclass
class Machine:
    dirs: list[str]                  # made before the scan, parents first
    projects: list[Project]
    home_hot: list[str]              # favourite places outside the projects
    late: dict[str, list[str]]       # event name -> directories made later
    late_projects: dict[str, Project]


def repo_dirs(root: str, kind: str, name: str, rng: random.Random) -> list[str]:
    """The repository's directories, its root first, parents before children."""
    own = sorted(set(SHAPES[kind](name, rng)))
    out = [root]
    for d in own:
        parts = d.split("/")
        for depth in range(1, len(parts) + 1):
            path = root + "/" + "/".join(parts[:depth])
            if path not in out:
                out.append(path)
    return out


def build_machine(seed: int = MACHINE_SEED) -> Machine:
    rng = random.Random(seed)
    dirs: list[str] = []
    seen: set[str] = set()

    def add(path: str) -> None:
        parts = path.split("/")
        for depth in range(1, len(parts) + 1):
            prefix = "/".join(parts[:depth])
            if prefix not in seen:
                seen.add(prefix)
                dirs.append(prefix)

    for d in SYSTEM_DIRS:
        add(d)
    for d in HOME_DIRS:
        add(f"{HOME}/{d}")
    # The Go module cache: each module at a version, with its own parts.
    for org, mod in GO_MODS:
        for version in rng.sample(["v1.2.3", "v1.4.0", "v1.8.1", "v2.0.0"], rng.randrange(1, 3)):
            base = f"{HOME}/go/pkg/mod/github.com/{org}/{mod}@{version}"
            add(base)
            for part in rng.sample(GO_PARTS, rng.randrange(2, 6)):
                add(f"{base}/{part}")
    projects = []
    names = list(REPOS)
    rng.shuffle(names)
    for i, name in enumerate(names):
        where = "work" if i % 4 == 3 else "src"
        kind = KINDS[i % len(KINDS)] if rng.random() < 0.7 else rng.choice(KINDS)
        root = f"{HOME}/{where}/{name}"
        own = repo_dirs(root, kind, name, rng)
        for d in own:
            add(d)
        # A Zipf-like popularity: a few repositories are the user's main work.
        projects.append(Project(name, root, own, 1.0 / (i + 1) ** 0.8))
    for name in names[:10]:
        add(f"{HOME}/notes/projects/{name}")
    home_hot = [f"{HOME}/{d}" for d in ("Downloads", "notes", "notes/journal/2026-02",
                                         "Documents", "notes/meetings/standup",
                                         "Documents/reports", "Desktop", "notes/ideas",
                                         "Pictures/screenshots", "bin")]
    # Made during the month, after the scan.
    late = {
        "journal": [f"{HOME}/notes/journal/2026-03"],
        "meeting": [f"{HOME}/notes/meetings/offsite-2026"],
        "download": [f"{HOME}/Downloads/sqlite-3.45"] + [
            f"{HOME}/Downloads/sqlite-3.45/{p}" for p in ("src", "test", "doc", "ext",
                                                          "tool")],
        "notes": [f"{HOME}/notes/projects/vector-db"],
    }
    late_projects = {}
    for name, kind in zip(LATE_REPOS, ("rust", "go")):
        root = f"{HOME}/src/{name}"
        own = repo_dirs(root, kind, name, rng)
        late["clone-" + name] = [f"{HOME}/src"] + own
        late_projects["clone-" + name] = Project(name, root, own, 0.5)
    return Machine(dirs, projects, home_hot, late, late_projects)


def make_tree(machine: Machine, root: Path) -> None:
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    for d in machine.dirs:  # parents first
        (root / d).mkdir()


# ---- the month ---------------------------------------------------------------------

@dataclass
class Change:
    when: int            # seconds since 1970, simulated
    stand: str           # where the user stands (relative)
    target: str          # where the user wants to be (relative)
    key: str
    first_visit: bool
    make: list[str]      # directories made just before this change (relative)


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


def change_times(rng: random.Random, count: int) -> list[tuple[int, bool]]:
    """count moments over the month in working hours (weekends a fifth as
    busy), sorted; each with True when it opens a session (a new terminal
    in the home folder)."""
    days = []
    for day in range(DAYS):
        date = START + dt.timedelta(days=day)
        days.append((date, 0.2 if date.weekday() >= 5 else 1.0))
    per_day = [0] * DAYS
    for index in rng.choices(range(DAYS), [w for _, w in days], k=count):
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


def make_month(machine: Machine, seed: int = MONTH_SEED, count: int = CHANGES) -> list[Change]:
    rng = random.Random(seed)
    projects = list(machine.projects)
    by_root = {p.root: p for p in projects}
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
        inner = [d for d in p.dirs[1:] if not is_dependency(d)]
        weights = [1.0 / (d.count("/") - p.root.count("/")) ** 2 for d in inner]
        picked: list[str] = []
        while len(picked) < min(len(inner), rng.randrange(4, 9)):
            d = rng.choices(inner, weights)[0]
            if d not in picked:
                picked.append(d)
        deps = [d for d in p.dirs if is_dependency(d)]
        if deps and rng.random() < 0.3:
            picked.append(rng.choice(deps))
        picked.insert(min(len(picked), rng.randrange(1, 5)), p.root)
        p.hot = picked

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
    # The events that make directories: at moments spread over the month.
    events = list(machine.late)
    event_at = {}
    for name in events:
        if name == "journal":
            event_at[0] = name  # the new month's journal, on the first day
        else:
            while True:
                index = rng.randrange(count // 10, count - count // 10)
                if index not in event_at:
                    event_at[index] = name
                    break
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
            name = event_at[index]
            make = [d for d in machine.late[name] if d not in existing]
            existing.update(make)
            if name in machine.late_projects:
                p = machine.late_projects[name]
                projects.append(p)
                by_root[p.root] = p
                choose_hot(p)
                active[rng.randrange(len(active))] = p
                target = p.root
            else:
                target = machine.late[name][0]
                home_hot.insert(rng.randrange(0, 4), target)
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


# ---- running the tools on the simulated clock --------------------------------------------

def faketime_lib() -> Path:
    for lib in FAKETIME_LIBS:
        if lib.exists():
            return lib
    print("landing.py: libfaketime is missing (scripts/ensure-deps.sh bench)", file=sys.stderr)
    sys.exit(1)


def clock_env(base: dict, when: int) -> dict:
    stamp = dt.datetime.fromtimestamp(when, dt.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
    return dict(base, LD_PRELOAD=str(faketime_lib()), FAKETIME=f"@{stamp}", TZ="UTC",
                DONT_FAKE_MONOTONIC="1")


class Replay:
    """One tool's month on its own copy of the machine."""

    name = ""

    def __init__(self, machine: Machine, work: Path):
        self.work = work
        if work.exists():
            shutil.rmtree(work)
        work.mkdir(parents=True)
        self.root = (work / "root").resolve()
        make_tree(machine, self.root)
        self.root = self.root.resolve()
        self.calls = 0
        self.errors: list[str] = []

    def path(self, relative: str) -> str:
        return str(self.root / relative)

    def run(self, argv, env, cwd, **kw) -> subprocess.CompletedProcess:
        self.calls += 1
        return subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120, **kw)

    def change(self, change: Change) -> int | None:
        """The tries to T (None: not reached in MAX_TRIES); the user ends in
        T either way, and the hook has recorded it."""
        raise NotImplementedError

    def month(self, changes: list[Change]) -> list[int | None]:
        out = []
        for change in changes:
            for d in change.make:
                (self.root / d).mkdir(exist_ok=True)
            out.append(self.change(change))
        return out


class HopReplay(Replay):
    program = HOP  # a copy made at the start: one build for the whole month

    def __init__(self, machine: Machine, work: Path, mode: str):
        super().__init__(machine, work)
        self.mode = mode
        self.name = f"hop {mode}"
        self.data = work / "data"
        self.data.mkdir()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(work),
                    "LANG": "C.UTF-8", "HOPROOT": str(self.root), "HOPDATADIR": str(self.data)}
        self.rescans_seen = 0
        status = self.run([str(self.program), "-q", "-r"], clock_env(self.env, int(START.timestamp())),
                          self.root)
        if not (self.data / "dirtree").exists():
            fail(f"hop -r wrote no TreeFile (status {status.returncode}): "
                 f"{status.stderr.decode()[-300:]}")

    def hop(self, args: list[str], cwd: str, when: int) -> tuple[int, str]:
        """Runs build/hop with args from cwd as the shell function does: the
        status and the directory it chose ('' for none)."""
        read, write = os.pipe()
        try:
            env = dict(clock_env(self.env, when), HOP_RESULT_FD=str(write))
            result = self.run([str(self.program), "-q", *args], env, cwd, pass_fds=(write,))
        finally:
            os.close(write)
        with os.fdopen(read, "rb") as f:
            landed = f.read().decode("utf-8", "surrogateescape").rstrip("\n")
        if result.returncode != 0 and len(self.errors) < 20:
            self.errors.append(f"hop {' '.join(args)} from {cwd}: status {result.returncode}: "
                               f"{result.stderr.decode('utf-8', 'replace').strip()[-200:]}")
        return result.returncode, landed

    def add(self, path: str, when: int) -> None:
        """The shell's hook after a change of directory to path."""
        self.hop(["-add", path], path, when)

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        here = self.path(change.stand)
        when = change.when
        for attempt in range(1, MAX_TRIES + 1):
            status, landed = self.hop([self.mode, change.key], here, when)
            if not landed:
                break  # nothing to land on: the user gives up cycling
            if landed != here:
                self.add(landed, when)  # the hook, after the shell's cd
                here = landed
            if landed == target:
                return attempt
            when += TRY_SECONDS
        self.add(target, when)  # by hand: cd and the hook
        return None


class ZoxideReplay(Replay):
    name = "zoxide"

    def __init__(self, machine: Machine, work: Path):
        super().__init__(machine, work)
        self.data = work / "zoxide"
        self.data.mkdir()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(work),
                    "LANG": "C.UTF-8", "_ZO_DATA_DIR": str(self.data)}

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        env = clock_env(self.env, change.when)
        listed = self.run(["zoxide", "query", "-l", change.key], env,
                          self.path(change.stand)).stdout.decode().splitlines()
        tries = listed.index(target) + 1 if target in listed else None
        if tries is not None and tries > MAX_TRIES:
            tries = None
        self.run(["zoxide", "add", target], env, target)  # the hook, after the cd
        return tries


class AutojumpReplay(Replay):
    name = "autojump"

    def __init__(self, machine: Machine, work: Path):
        super().__init__(machine, work)
        home = work / "home"
        (home / ".local" / "share").mkdir(parents=True)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
                    "XDG_DATA_HOME": str(home / ".local" / "share"), "LANG": "C.UTF-8",
                    "AUTOJUMP_SOURCED": "1"}  # what sourcing autojump's shell file sets

    def change(self, change: Change) -> int | None:
        target = self.path(change.target)
        env = clock_env(self.env, change.when)
        offered = self.run(["autojump", "--complete", change.key], env,
                           self.path(change.stand)).stdout.decode().splitlines()
        listed: list[str] = []
        for line in offered:  # KEY__N__PATH, the same entries again for each kind of match
            _, _, path = line.partition("__")
            path = path.partition("__")[2]
            if path and path not in listed:
                listed.append(path)
        tries = listed.index(target) + 1 if target in listed else None
        self.run(["autojump", "-a", target], env, target)  # the hook
        return tries


def fail(message: str) -> None:
    print(f"landing.py: {message}", file=sys.stderr)
    sys.exit(1)


# ---- the figures -------------------------------------------------------------------------

def figures(tries: list[int | None], changes: list[Change]) -> dict:
    n = len(tries)
    reached = [t for t in tries if t is not None]
    first = [t for t, c in zip(tries, changes) if c.first_visit]
    again = [t for t, c in zip(tries, changes) if not c.first_visit]
    return {
        "first": sum(1 for t in tries if t == 1) / n,
        "mean": sum(reached) / len(reached) if reached else float("nan"),
        "missed": (n - len(reached)) / n,
        "first_new": sum(1 for t in first if t == 1) / len(first) if first else float("nan"),
        "first_again": sum(1 for t in again if t == 1) / len(again) if again else float("nan"),
        "reached_new": sum(1 for t in first if t is not None) / len(first) if first else 0.0,
    }


def percent(value: float) -> str:
    return f"{100 * value:.1f}%"


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--changes", type=int, default=CHANGES)
    parser.add_argument("--tools", default=",".join(TOOLS))
    args = parser.parse_args(argv[1:])
    tools = [t for t in args.tools.split(",") if t]
    for tool in tools:
        if tool not in TOOLS:
            fail(f"unknown tool {tool} (one of {', '.join(TOOLS)})")
    needed = {"zoxide": "zoxide", "autojump": "autojump"}
    for tool in tools:
        if tool in needed and not shutil.which(needed[tool]):
            fail(f"{needed[tool]} is missing (scripts/ensure-deps.sh bench)")
    if any(t.startswith("hop") for t in tools) and not HOP.exists():
        fail("build/hop is missing (make build/hop)")
    faketime_lib()
    started = time.monotonic()
    machine = build_machine()
    changes = make_month(machine, count=args.changes)
    late = sum(len(v) for v in machine.late.values())
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "month.json").write_text(json.dumps([c.__dict__ for c in changes], indent=0))

    if any(t.startswith("hop") for t in tools):
        HopReplay.program = OUT / "hop"
        shutil.copy2(HOP, HopReplay.program)
    replays = {}
    for tool in tools:
        work = OUT / tool
        if tool.startswith("hop"):
            replays[tool] = HopReplay(machine, work, "-" + tool[-1])
        elif tool == "zoxide":
            replays[tool] = ZoxideReplay(machine, work)
        else:
            replays[tool] = AutojumpReplay(machine, work)
    results: dict[str, list] = {}
    failures: list[str] = []

    def replay(tool: str) -> None:
        try:
            results[tool] = replays[tool].month(changes)
        except BaseException as error:  # reported after the others finish
            failures.append(f"{tool}: {error!r}")

    threads = [threading.Thread(target=replay, args=(tool,)) for tool in tools]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        fail("; ".join(failures))
    (OUT / "tries.json").write_text(json.dumps(results))
    elapsed = time.monotonic() - started

    lines = report(machine, changes, late, tools, replays, results, elapsed)
    text = "\n".join(lines) + "\n"
    print(text)
    (OUT.parent / "landing.md").write_text(text)
    main_report = OUT.parent / "report.md"
    if main_report.exists() and "## Landing quality" not in main_report.read_text():
        with open(main_report, "a") as f:
            f.write("\n" + text)
    return 0


def report(machine, changes, late, tools, replays, results, elapsed) -> list[str]:
    first_visits = sum(1 for c in changes if c.first_visit)
    keys = {}
    for d in machine.dirs:
        keys[key_of(d)] = keys.get(key_of(d), 0) + 1
    repeated = sum(1 for c in changes if keys.get(c.key, 0) > 1)
    days = len({(c.when - int(START.timestamp())) // 86400 for c in changes})
    lines = ["## Landing quality: a month of use on a developer's machine", ""]
    lines.append(
        f"A generated machine of {len(machine.dirs):,} directories ({len(machine.projects)} "
        f"repositories with their dependency trees, home folders, downloads, notes; {late} "
        f"more made during the month, after hop's scan) and a month of {len(changes):,} "
        f"directory changes on {days} days (seeded: the same every run), "
        f"{first_visits} of them to a directory not visited before; "
        f"{percent(repeated / len(changes))} of the keys name more than one directory of "
        "the first scan. Each key is the target's last name in lower case.")
    lines.append("")
    lines.append("Tries: for hop, `hop KEY` run again and again from where the previous try "
                 "landed, as a user cycles, until it lands on the target or 60 tries pass "
                 "(each landing recorded by the hook's `hop -add`, a target not reached then "
                 "entered by hand and recorded the same way); hop scans once at the start "
                 "and rescans by itself when nothing matches. For zoxide, the target's place "
                 "in `zoxide query -l KEY` from where the user stands (`z` takes the first; "
                 "Debian's zoxide 0.4.3 keeps the current directory in the list, and `z` "
                 "from the first entry stays put); for autojump, its place among the "
                 "entries `autojump --complete KEY` offers (at most 9, the current directory "
                 "left out). A target that the tool does not list, or lists below place 60, "
                 "is not reached; either way the target is then recorded by the tool's own "
                 "add (`zoxide add`, `autojump -a`), as their hooks do. Both are credited "
                 "with a place in their list although neither lands there by typing the key "
                 "again, and no wrong landing of theirs is recorded: their figures are the "
                 "most they could give. Every process runs on the simulated clock "
                 f"(libfaketime). {versions()}.")
    lines.append("")
    lines.append("| tool | first try right | mean tries (reached) | not reached in 60 | "
                 "first try, first visits | first try, revisits | first visits reached |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    figs = {}
    for tool in tools:
        f = figures(results[tool], changes)
        figs[tool] = f
        lines.append(f"| {replays[tool].name} | {percent(f['first'])} | {f['mean']:.2f} | "
                     f"{percent(f['missed'])} | {percent(f['first_new'])} | "
                     f"{percent(f['first_again'])} | {percent(f['reached_new'])} |")
    lines.append("")
    if "hop-f" in figs:
        f = figs["hop-f"]
        verdicts = [f"first try right {percent(f['first'])} (target at least "
                    f"{percent(FIRST_TRY_TARGET)}: {met(f['first'] >= FIRST_TRY_TARGET)})"]
        if "zoxide" in figs:
            z = figs["zoxide"]["first"]
            ratio = f["first"] / z if z else float("inf")
            verdicts.append(f"{ratio:.2f}x zoxide's share (target at least "
                            f"{OVER_ZOXIDE_TARGET}x: {met(ratio >= OVER_ZOXIDE_TARGET)})")
        verdicts.append(f"not reached in 60 {percent(f['missed'])} (target at most "
                        f"{percent(NOT_REACHED_TARGET)}: {met(f['missed'] <= NOT_REACHED_TARGET)})")
        lines.append("hop -f: " + "; ".join(verdicts) + ".")
        lines.append("")
    calls = ", ".join(f"{replays[t].name} {replays[t].calls:,}" for t in tools)
    lines.append(f"Processes run: {calls}; {elapsed:.0f} s in all, the tools side by side.")
    for tool in tools:
        if replays[tool].errors:
            lines.append("")
            lines.append(f"{replays[tool].name}: runs that ended with an error status "
                         f"(first {len(replays[tool].errors)}): "
                         + "; ".join(f"`{e}`" for e in replays[tool].errors[:5]))
    lines.append("")
    return lines


def versions() -> str:
    """The versions of zoxide and autojump, as they print them."""
    out = []
    for argv in (["zoxide", "--version"], ["autojump", "--version"]):
        if shutil.which(argv[0]):
            done = subprocess.run(argv, capture_output=True, text=True)
            out.append((done.stdout + done.stderr).strip())
    return ", ".join(out) or "neither zoxide nor autojump ran"


def met(value: bool) -> str:
    return "met" if value else "not met"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
