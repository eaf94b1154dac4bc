"""The sample drive of the ranking tests on Wine and DOS: four directories
named DOCS and one whose name begins with it, in the order of the TreeFile:
from <drive>:\\WORK the key "docs" leads in tree order to APP's, then LIB's,
TOOL's and NOTES's."""

TREE = ["WORK", "APP", "APP\\DOCS", "LIB", "LIB\\DOCS", "TOOL", "TOOL\\DOCS",
        "NOTES", "NOTES\\DOCS", "DOCSET", "TOOLS"]


def docs_dirs(drive):
    """APP's, LIB's, TOOL's and NOTES's DOCS on drive, in tree order."""
    return tuple(f"{drive}:\\{d}\\DOCS" for d in ("APP", "LIB", "TOOL", "NOTES"))


def tree_bytes(drive, lines=TREE):
    """The TreeFile of lines on drive, as the programs write it."""
    return b"".join(f"{drive}:\\{line}\r\n".encode() for line in lines)


def folders(more=()):
    """The bed's folder entries of TREE and of the directories more (which
    the TreeFile does not list)."""
    return {d.replace("\\", "/") + "/": None for d in [*TREE, *more]}
