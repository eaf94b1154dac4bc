#!/usr/bin/python3
"""Compares two runs of make bench, figure by figure.

  compare.py BEFORE AFTER     each a build/bench folder of a finished run

Reads the reports both runs wrote (report.md, shells.md, landing.md,
keys.md), pairs their tables' rows by the row's first cell and the column's
heading, and prints a Markdown table of every figure that differs: a time
or size given with its range ("8.2 ms (7.5-9.0)") is slower beyond the
spread when the later median lies above the earlier range; any other
figure (shares, ratios, counts) is shown as it changed. Then every target
whose verdict (met, missed) changed, and whether the TreeFiles that each
run generated under data/ hold the same bytes.
"""
import filecmp
import os
import re
import sys

# report.md takes in the sections of the others: those are compared once,
# from their own files.
REPORTS = ("shells.md", "landing.md", "keys.md", "report.md")
NUMBER = r"-?[\d,]*\.?\d+"
RANGED = re.compile(rf"^({NUMBER}) ?(ms|s|KB|KiB)? \(({NUMBER})(?: ms| s)?(?:–| to )"
                    rf"({NUMBER})(?: ms| s)?\)")
PLAIN = re.compile(rf"^({NUMBER})\s*(x|%|ms|s|KB|KiB)?$")
VERDICT = re.compile(r"([^;:(]*?):? (met|missed)\b")


def number(text):
    return float(text.replace(",", ""))


def tables(path):
    """{(section, table index, row label, column heading): cell} and the
    list of (section, prose line) of the report at path."""
    cells, prose = {}, []
    section, heading, table = "", None, 0
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("#"):
            section, heading, table = line.lstrip("# "), None, 0
        elif line.startswith("|"):
            row = [c.strip() for c in line.strip("|").split("|")]
            if heading is None:
                heading, table, seen = row, table + 1, {}
            elif not set("".join(row)) <= set("-: "):
                # Rows are told apart by their first cell, and where several
                # share it (a program with two keys), by its next cells
                # that hold no figure, and by their order.
                label = " ".join([row[0]] + [c for c in row[1:3] if not re.search(r"\d", c)])
                seen[label] = seen.get(label, 0) + 1
                if seen[label] > 1:
                    label += f" ({seen[label]})"
                for column, cell in zip(heading[1:], row[1:]):
                    cells[(section, table, label, column)] = cell
        else:
            heading = None
            if " met" in line or "missed" in line:
                prose.append((section, line))
    return cells, prose


def judge(before, after):
    """The verdict on one cell's change, or None when nothing changed."""
    if before == after:
        return None
    b, a = RANGED.match(before), RANGED.match(after)
    if b and a and b.group(2) == a.group(2):
        more, less = ("larger", "smaller") if b.group(2) in ("KB", "KiB") else ("slower", "faster")
        median_b, high_b = number(b.group(1)), number(b.group(4))
        median_a = number(a.group(1))
        if median_a > high_b:
            return f"{more} beyond the spread"
        if median_a > median_b:
            return f"{more}, within the spread"
        return less if number(b.group(3)) > median_a else f"{less}, within the spread"
    b, a = PLAIN.match(before), PLAIN.match(after)
    if b and a:
        return f"{number(a.group(1)) - number(b.group(1)):+g}"
    return "changed"


def verdicts(prose):
    found = {}
    for section, line in prose:
        for what, verdict in VERDICT.findall(line):
            found[(section, re.sub(NUMBER, "#", what.strip()))] = verdict
    return found


def main(before_dir, after_dir):
    print("| report | section | row | column | before | after | change |")
    print("|---|---|---|---|---|---|---|")
    changed_targets = []
    compared = set()
    for name in REPORTS:
        paths = [os.path.join(d, name) for d in (before_dir, after_dir)]
        if not all(os.path.exists(p) for p in paths):
            print(f"| {name} | – | – | – | – | – | missing in one run |")
            continue
        (before, prose_b), (after, prose_a) = tables(paths[0]), tables(paths[1])
        sections = {key[0] for key in before} | {section for section, _ in prose_b}
        before = {k: v for k, v in before.items() if k[0] not in compared}
        prose_b = [(section, line) for section, line in prose_b if section not in compared]
        compared |= sections
        for key in before:
            if key in after:
                change = judge(before[key], after[key])
                if change:
                    section, _, row, column = key
                    print(f"| {name} | {section} | {row} | {column} | {before[key]} | "
                          f"{after[key]} | {change} |")
        vb, va = verdicts(prose_b), verdicts(prose_a)
        changed_targets += [(name, k, vb[k], va[k]) for k in vb if k in va and vb[k] != va[k]]
    print()
    print("Targets whose verdict changed:" + ("" if changed_targets else " none"))
    for name, (section, what), b, a in changed_targets:
        print(f"- {name}, {section}: {what}: {b} -> {a}")
    data = [os.path.join(d, "data") for d in (before_dir, after_dir)]
    same, differ, alone = [], [], []
    for root, _, files in os.walk(data[0]):
        for f in files:
            p = os.path.join(root, f)
            q = os.path.join(data[1], os.path.relpath(p, data[0]))
            if not os.path.exists(q):
                alone.append(os.path.relpath(p, data[0]))
            elif filecmp.cmp(p, q, shallow=False):
                same.append(p)
            else:
                differ.append(os.path.relpath(p, data[0]))
    print(f"\nGenerated data files: {len(same)} byte-identical, {len(differ)} different"
          f"{': ' + ', '.join(differ) if differ else ''}, {len(alone)} only in the first run"
          f"{': ' + ', '.join(alone) if alone else ''}.")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
