"""Reading the UseFile (use.hop) that every build writes: its lines, the
held landing and its origin, what was learned, and the recorded entries."""

from pathlib import Path


class UseFile:
    """use.hop as read back by a test. lines: the text's lines; entries:
    (path, score, time) of each recorded directory in the file's order;
    landing: the held landing's path (or None) and landing_key its key;
    origin: the path of the landing's "from" line (or None); learned: the
    digits of the "learned" line ("" when there is none)."""

    def __init__(self, data: bytes | None, encoding="utf-8"):
        self.lines = [] if data is None else data.decode(encoding).splitlines()
        self.entries = []
        self.landing = self.landing_key = self.origin = None
        self.learned = ""
        for line in self.lines:
            kind, _, rest = line.partition(" ")
            if kind.lower() == "landing":
                _score, _time, length, tail = rest.split(" ", 3)
                self.landing_key, self.landing = tail[:int(length)], tail[int(length) + 1:]
            elif kind.lower() == "from":
                self.origin = rest.split(" ", 3)[3]
            elif kind.lower() == "learned":
                self.learned = rest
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
