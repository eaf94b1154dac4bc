"""Reading the UseFile (use.hop) that every build writes: its lines, the
held landing, its origin and offers, the ranking's weights and stays, the
moves, and the recorded entries."""

from pathlib import Path


class UseFile:
    """use.hop as read back by a test. lines: the text's lines; entries:
    (path, score, time) of each recorded directory in the file's order;
    landing: the held landing's path (or None) and landing_key its key;
    origin: the path of the landing's "from" line (or None); offers: the
    landing's offers as (hash, features); weights: name -> weight in
    sixteenths ({} while they are the starting ones); stays: the stays
    learned from; moves: (count, time, from hash, to hash)."""

    def __init__(self, data: bytes | None, encoding="utf-8"):
        self.lines = [] if data is None else data.decode(encoding).splitlines()
        self.entries = []
        self.landing = self.landing_key = self.origin = None
        self.offers, self.weights, self.stays, self.moves = [], {}, 0, []
        for line in self.lines:
            kind, _, rest = line.partition(" ")
            kind = kind.lower()
            if kind == "landing":
                _score, _time, length, tail = rest.split(" ", 3)
                self.landing_key, self.landing = tail[:int(length)], tail[int(length) + 1:]
            elif kind == "from":
                self.origin = rest
            elif kind == "offer":
                numbers = [int(n) for n in rest.split(" ")]
                self.offers.append((numbers[0], numbers[1:]))
            elif kind == "weight":
                name, value = rest.split(" ")
                self.weights[name] = int(value)
            elif kind == "stays":
                self.stays = int(rest)
            elif kind == "move":
                self.moves.append(tuple(int(n) for n in rest.split(" ")))
            elif line:
                score, time, path = line.split(" ", 2)
                self.entries.append((path, score, time))

    @classmethod
    def at(cls, path: Path, encoding="utf-8"):
        """The UseFile at path; an empty one when there is none."""
        return cls(path.read_bytes() if path.exists() else None, encoding)

    def text(self):
        return "".join(line + "\n" for line in self.lines)

    def scores(self):
        """path -> score as written, of the entries."""
        return {path: score for path, score, _time in self.entries}

    def paths(self):
        """Every directory the file names: the entries', the landing's, its origin's."""
        extra = [p for p in (self.landing, self.origin) if p is not None]
        return [path for path, _score, _time in self.entries] + extra
