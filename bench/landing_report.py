"""The landing bench's section of the report (bench/landing.py): each tool's
figures per month and kind of key, the targets beside them, and the pick
list's keystrokes against cycling."""
from __future__ import annotations


import keys
from months import START, key_of

MONTH_TITLES = {"drifting": "a working set that drifts across repositories",
                "one-repo": "one repository at a time, moving among its parts",
                "far-apart": "far-apart places (system folders, notes, dependencies, repositories)",
                "same-names": "deep trees with many directories of the same name",
                "first-week": "a newcomer's first week",
                "halfway": "a habit that changes halfway"}
KIND_TITLES = {"whole": "whole names", "typed": "typed keys"}

# The targets of hop -f of this build: (issue, month, kind of key, figure,
# least or most, value). Figures: "first" (first try right), "zoxide" (the
# first try's share over zoxide's), "missed" (not reached in 60).
TARGETS = [
    ("15", "drifting", "whole", "first", "least", 0.65),
    ("15", "drifting", "whole", "zoxide", "least", 1.3),
    ("15", "drifting", "whole", "missed", "most", 0.05),
    ("20", "drifting", "typed", "first", "least", 0.70),
    ("20", "drifting", "typed", "zoxide", "least", 0.97),
    ("20", "drifting", "typed", "missed", "most", 0.05),
    ("20", "one-repo", "typed", "zoxide", "least", 1.0),
    ("20", "one-repo", "typed", "missed", "most", 0.08),
    ("21", "one-repo", "whole", "first", "least", 0.75),
    ("21", "one-repo", "whole", "zoxide", "least", 1.4),
    ("21", "one-repo", "whole", "missed", "most", 0.06),
    ("21", "drifting", "whole", "first", "least", 0.68),
    ("21", "drifting", "whole", "zoxide", "least", 1.0),
    ("21", "drifting", "whole", "missed", "most", 0.05),
    ("21", "one-repo", "typed", "zoxide", "least", 1.3),
]
FIGURE_TITLES = {"first": "first try right", "zoxide": "first try right / zoxide's",
                 "missed": "not reached in 60"}
UP_ENTER = 2  # keystrokes of one more try when cycling: Up (the last command) and Enter


def figures(tries: list[int | None], changes) -> dict:
    n = len(tries)
    reached = [t for t in tries if t is not None]
    first = [t for t, c in zip(tries, changes) if c.first_visit]
    again = [t for t, c in zip(tries, changes) if not c.first_visit]

    def share(values, test):
        return sum(1 for t in values if test(t)) / len(values) if values else float("nan")
    return {
        "first": share(tries, lambda t: t == 1),
        "mean": sum(reached) / len(reached) if reached else float("nan"),
        "missed": (n - len(reached)) / n if n else float("nan"),
        "first_new": share(first, lambda t: t == 1),
        "first_again": share(again, lambda t: t == 1),
        "reached_new": share(first, lambda t: t is not None),
    }


def percent(value: float) -> str:
    return "–" if value != value else f"{100 * value:.1f}%"


def met(value: bool) -> str:
    return "met" if value else "not met"


def figure_of(figs: dict, tool: str, name: str) -> float | None:
    if tool not in figs:
        return None
    if name == "zoxide":
        if "zoxide" not in figs or not figs["zoxide"]["first"]:
            return None
        return figs[tool]["first"] / figs["zoxide"]["first"]
    return figs[tool][name]


def shown(name: str, value: float | None) -> str:
    if value is None:
        return "–"
    return f"{value:.2f}x" if name == "zoxide" else percent(value)


def report(made, months, kinds, tools, results, elapsed, versions, before) -> list[str]:
    lines = ["## Landing quality: months of use on a developer's machine", ""]
    machine = made[months[0]][0]
    late = sum(len(v) for v in machine.late.values())
    names: dict[str, int] = {}
    for d in machine.dirs:
        names[key_of(d)] = names.get(key_of(d), 0) + 1
    parts = []
    for month in months:
        changes = made[month][1]
        days = len({(c.when - int(START.timestamp())) // 86400 for c in changes})
        first_visits = sum(1 for c in changes if c.first_visit)
        repeated = sum(1 for c in changes if names.get(c.key, 0) > 1)
        forms: dict[str, int] = {}
        for c in changes:
            form = keys.form_of(c.typed, c.target)
            forms[form] = forms.get(form, 0) + 1
        parts.append(
            f"**{MONTH_TITLES[month]}**: {len(changes):,} directory changes on {days} days, "
            f"{first_visits} of them to a directory not visited before; "
            f"{percent(repeated / len(changes))} of the whole names name more than one "
            "directory of the first scan; typed keys: "
            + ", ".join(f"{forms.get(f, 0)} {f}" for f in keys.FORMS) + ".")
    lines.append(
        f"A generated machine of {len(machine.dirs):,} directories ({len(machine.projects)} "
        "repositories with their dependency trees, home folders, downloads, notes; "
        f"{late} more made during the month, after hop's scan) and two generated months "
        "(seeded: the same every run; bench/README.md says how each is drawn). "
        + " ".join(parts) + " A whole name is the target's last name in lower case; a typed "
        "key is, drawn per change, the whole last name, its first 3 to 5 letters, a piece of "
        "3 to 5 letters from inside it, or two words (a piece of the repository's or the "
        "parent's name, then a piece of the last name); a typed key counted as whole, start "
        "or inside above is what it came out as (a short name's piece is the name).")
    lines.append("")
    lines.append(
        "Tries: for hop, `hop KEY` (the words of the key as separate words) run again and "
        "again from where the previous try landed, as a user cycles, until it lands on the "
        "target or 60 tries pass (each landing recorded by the hook's `hop -add`); a run "
        "that lands nowhere (status 3: nothing holds the key; or a refusal such as status "
        "102 for two words) ends the cycling, and the target is not reached: the user goes "
        "there by hand, recorded the same way. hop scans once at the start and rescans when "
        "it decides to, the TreeFile's age being a simulated one. For zoxide, the target's "
        "place in `zoxide query -l W1 W2` from where the user stands (`z` takes the first; "
        "Debian's zoxide 0.4.3 keeps the current directory in the list, and `z` from the "
        "first entry stays put); for autojump, its place among the entries `autojump "
        "--complete \"W1 W2\"` offers (its completion takes one needle; at most 9 entries, "
        "the current directory left out). A target that the tool does not list, or lists "
        "below place 60, is not reached; either way the target is then recorded by the "
        "tool's own add (`zoxide add`, `autojump -a`), as their hooks do. Both are credited "
        "with a place in their list although neither lands there by typing the key again, "
        "and no wrong landing of theirs is recorded: their figures are the most they could "
        f"give. Every process runs on the simulated clock (libfaketime). {versions}. "
        f"\"hop -f before\" is build/hop of commit {before}.")
    lines.append("")
    figs: dict[tuple[str, str], dict[str, dict]] = {}
    for month in months:
        changes = made[month][1]
        for kind in kinds:
            lines.append(f"### {MONTH_TITLES[month].capitalize()}, {KIND_TITLES[kind]}")
            lines.append("")
            lines.append("| tool | first try right | mean tries (reached) | not reached in 60 | "
                         "first try, first visits | first try, revisits | "
                         "first visits reached |")
            lines.append("|---|---:|---:|---:|---:|---:|---:|")
            cell = figs.setdefault((month, kind), {})
            for tool in tools:
                result = results[(month, kind, tool)]
                f = figures(result["tries"], changes)
                cell[tool] = f
                lines.append(f"| {result['name']} | {percent(f['first'])} | {f['mean']:.2f} | "
                             f"{percent(f['missed'])} | {percent(f['first_new'])} | "
                             f"{percent(f['first_again'])} | {percent(f['reached_new'])} |")
            lines.append("")
            if kind == "typed":
                lines += by_form(changes, [results[(month, kind, t)] for t in tools])
            statuses = [f"{results[(month, kind, t)]['name']} "
                        + ", ".join(f"{n} ({s})" for s, n in
                                    sorted(results[(month, kind, t)]["statuses"].items(),
                                           key=lambda item: int(item[0])))
                        for t in tools if t.startswith("hop")]
            if statuses:
                lines.append("Status of each change's first try, by status (count): "
                             + "; ".join(statuses) + ".")
                lines.append("")
    lines += targets(figs, tools, results)
    lines += pick_list(made, months, kinds, tools, results)
    slowest = max(results.values(), key=lambda r: r["seconds"])
    calls = sum(r["calls"] for r in results.values())
    lines.append(f"{len(results)} replays side by side, each in a process of its own, "
                 f"{calls:,} processes of the tools in all; the longest "
                 f"({slowest['month']}, {KIND_TITLES[slowest['kind']]}, {slowest['name']}) "
                 f"took {slowest['seconds']:.0f} s; {elapsed:.0f} s in all.")
    for result in results.values():
        if result["errors"]:
            lines.append("")
            lines.append(f"{result['name']} ({result['month']}, {KIND_TITLES[result['kind']]}): "
                         f"runs that ended with an error status (first "
                         f"{len(result['errors'])}): "
                         + "; ".join(f"`{e}`" for e in result["errors"][:3]))
    lines.append("")
    return lines


def by_form(changes, results: list[dict]) -> list[str]:
    """The first try's share by the form of the typed key."""
    forms = [keys.form_of(c.typed, c.target) for c in changes]
    counts = {f: forms.count(f) for f in keys.FORMS}
    lines = ["First try right by the form the typed key took:", "",
             "| tool | " + " | ".join(f"{f} ({counts[f]})" for f in keys.FORMS) + " |",
             "|---|" + "---:|" * len(keys.FORMS)]
    for result in results:
        cells = []
        for form in keys.FORMS:
            picked = [t for t, f in zip(result["tries"], forms) if f == form]
            cells.append(percent(sum(1 for t in picked if t == 1) / len(picked))
                         if picked else "–")
        lines.append(f"| {result['name']} | " + " | ".join(cells) + " |")
    lines.append("")
    return lines


def targets(figs, tools, results) -> list[str]:
    lines = ["### Targets", "",
             "For hop -f of this build (hop -f of the build before beside it, not judged).", "",
             "| issue | month | keys | figure | hop -f | hop -f before | target | verdict |",
             "|---|---|---|---|---:|---:|---|---|"]
    for issue, month, kind, name, way, value in TARGETS:
        if (month, kind) not in figs:
            continue
        cell = figs[(month, kind)]
        now = figure_of(cell, "hop-f", name)
        old = figure_of(cell, "hop-f-before", name)
        goal = (f"at {way} " + (f"{value}x" if name == "zoxide" else percent(value)))
        if now is None:
            judged = "not measured"
        else:
            judged = met(now >= value if way == "least" else now <= value)
        lines.append(f"| {issue} | {MONTH_TITLES[month]} | {KIND_TITLES[kind]} | "
                     f"{FIGURE_TITLES[name]} | {shown(name, now)} | {shown(name, old)} | "
                     f"{goal} | {judged} |")
    lines.append("")
    return lines


def pick_list(made, months, kinds, tools, results) -> list[str]:
    """Keystrokes to the target, for the changes whose first try is wrong:
    with the pick list against cycling."""
    listed_tools = [t for t in tools if t in ("hop-f", "hop-f-before")]
    if not listed_tools:
        return []
    lines = ["### Pick list against cycling", "",
             "For the changes whose first try lands wrong (or nowhere), the keystrokes after "
             "the command has been typed and entered once: with the list, the target's place "
             "in `hop -f -l KEY` from where the user stands (the landing order: the list "
             "shows it with the first marked), so place-1 Down presses and Enter; by "
             f"cycling, {UP_ENTER} keystrokes (Up for the last command, Enter) for each "
             "further try. Narrowing the list by typing more letters is not modelled (it "
             "could only lower the list's count). A target that the list does not hold is "
             "not reached by the list; one not reached in 60 tries is not reached by "
             "cycling; the means are over the changes that both reach.", "",
             "| month | keys | tool | first try wrong | reached by the list | reached by "
             "cycling | mean keystrokes, list | mean keystrokes, cycling | list / cycling |",
             "|---|---|---|---:|---:|---:|---:|---:|---:|"]
    for month in months:
        for kind in kinds:
            for tool in listed_tools:
                result = results[(month, kind, tool)]
                wrong = [(t, p) for t, p in zip(result["tries"], result["listed"]) if t != 1]
                by_list = [p for _, p in wrong if p is not None]
                by_cycling = [t for t, _ in wrong if t is not None]
                both = [(t, p) for t, p in wrong if t is not None and p is not None]
                if both:
                    keys_list = sum(p for _, p in both) / len(both)
                    keys_cycling = sum(UP_ENTER * (t - 1) for t, _ in both) / len(both)
                    ratio = f"{keys_list / keys_cycling:.2f}" if keys_cycling else "–"
                    means = f"{keys_list:.2f} | {keys_cycling:.2f} | {ratio}"
                else:
                    means = "– | – | –"
                lines.append(f"| {MONTH_TITLES[month]} | {KIND_TITLES[kind]} | "
                             f"{result['name']} | {len(wrong)} | {len(by_list)} | "
                             f"{len(by_cycling)} | {means} |")
    lines.append("")
    return lines
