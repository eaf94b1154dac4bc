"""Keys as people type them, for the landing bench (bench/landing.py): for
each change of a month, a key drawn from a seeded generator by a fixed rule,
the same keys on every run. The rule is not tuned toward any tool's figures.

Each change's key takes one of four forms, all alike (a quarter each):
  whole      the target's whole last name;
  start      its first few letters: 3, 4 or 5 (all alike), the whole name
             when it is no longer;
  inside     a piece from inside it: 3, 4 or 5 letters (all alike) that do
             not begin at its first character, at a place drawn among those
             that fit; a shorter piece when none fits, the whole name when
             no piece of 3 fits (a name of three letters);
  two words  a piece of the repository's or the parent's name, then a piece
             of the last name. For a target inside a repository, below its
             root, the first name is the repository's or the parent's (all
             alike; the same when the parent is the root); for a
             repository's root and for a target outside every repository,
             the parent's. Each piece is, all alike, the whole name, its
             first letters or a piece from inside, as above. A target
             directly below the machine's root has no parent to name: its
             key is the last name alone.
No piece begins or ends with a character other than a letter or a digit
(nobody types `api-` for `api-gateway`): such a character is left off the
end of a start piece, and an inside piece is never placed so. Every key is in
lower case; the words of a two-word key are separated by a blank.
"""
from __future__ import annotations

import random

KEY_SEED = 3030
FORMS = ("whole", "start", "inside", "two words")
PIECE_FORMS = ("whole", "start", "inside")


def start_piece(name: str, rng: random.Random) -> str:
    """The first 3, 4 or 5 characters of name (drawn), without a trailing
    character that is not a letter or a digit; name itself when no longer."""
    length = rng.randint(3, 5)
    piece = name[:length]
    while len(piece) > 1 and not piece[-1].isalnum():
        piece = piece[:-1]
    return piece


def inside_piece(name: str, rng: random.Random) -> str:
    """A piece of 3, 4 or 5 characters (drawn) that does not begin at the
    first character of name and neither begins nor ends with a character
    that is not a letter or a digit; shorter when none fits, down to 3;
    name itself when no piece of 3 fits."""
    length = rng.randint(3, 5)
    for size in range(length, 2, -1):
        places = [at for at in range(1, len(name) - size + 1)
                  if name[at].isalnum() and name[at + size - 1].isalnum()]
        if places:
            at = rng.choice(places)
            return name[at:at + size]
    return name


def piece(name: str, form: str, rng: random.Random) -> str:
    if form == "start":
        return start_piece(name, rng)
    if form == "inside":
        return inside_piece(name, rng)
    return name


def typed_key(target: str, repository: str | None, rng: random.Random) -> str:
    """The key typed for target (a path relative to the machine's root, its
    parts separated by '/'), repository being the root of the repository
    that holds it (None when none does); drawn from rng."""
    parts = target.split("/")
    name = parts[-1].lower()
    form = rng.choice(FORMS)
    if form != "two words":
        return piece(name, form, rng)
    if len(parts) < 2:
        return name
    parent = parts[-2].lower()
    context = parent
    if repository is not None and target != repository:
        if rng.random() < 0.5:
            context = repository.rsplit("/", 1)[-1].lower()
    first = piece(context, rng.choice(PIECE_FORMS), rng)
    last = piece(name, rng.choice(PIECE_FORMS), rng)
    return f"{first} {last}"


def add_typed_keys(changes: list, repositories: list[str], seed: int = KEY_SEED) -> None:
    """Sets each change's typed key (its field typed), drawn in the order of
    the changes from a generator seeded with seed; repositories are the
    roots of every repository of the machine, the cloned ones too."""
    rng = random.Random(seed)
    roots = sorted(repositories, key=len, reverse=True)
    for change in changes:
        owner = next((r for r in roots
                      if change.target == r or change.target.startswith(r + "/")), None)
        change.typed = typed_key(change.target, owner, rng)


def form_of(key: str, target: str) -> str:
    """Which of the forms a typed key of target took (for the report)."""
    name = target.rsplit("/", 1)[-1].lower()
    if " " in key:
        return "two words"
    if key == name:
        return "whole"
    if name.startswith(key):
        return "start"
    return "inside"
