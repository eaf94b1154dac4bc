"""The generated developer's machine of the landing bench (bench/landing.py):
about 3,000 directories under one root: 40 repositories in five shapes (C++,
JavaScript, Go, Python, Rust) whose parts repeat the same names, their
dependency trees, home folders, downloads, notes, a Go module cache and a few
system folders, and the directories made during the month (two repositories
cloned, a download unpacked, notes folders). Drawn from a seeded generator:
the same machine every run."""
from __future__ import annotations

import random
import shutil
from dataclasses import dataclass, field
from pathlib import Path

MACHINE_SEED = 15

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

