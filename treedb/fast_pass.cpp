// The search passes over whole read buffers: find, sixteen bytes at a time,
// the few TreeFile lines that can matter, and hand only those on, copied and
// terminated. The tree-order pass looks for the lines that the matcher or
// the current-directory test could take (every other line would be rejected
// by the matcher's first test and is not the current directory's, so
// skipping it changes nothing); the word pass of a ranked search for the
// lines whose last name holds the key's last word.
#include "base/run_state.h"
#include "platform/byte_vector.h"
#include "treedb/line_scan.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"
#include "treedb/utf8.h"

namespace {

constexpr int LONGEST_LINE = HOP_LINE_SIZE - 2;  // as the line reader takes it, newline and all

// The runs of whole lines of a file being read, as viewTextLines gives them,
// without the pieces of a line too long to judge.
struct LineRuns {
    TextFile *file;
    bool continuing;  // the next run starts inside a line too long to judge
};

// The next run of lines in [*from, *end); false at the end of the file.
bool nextLineRun(LineRuns *runs, const char **from, const char **end)
{
    const char *run;
    bool cut;
    int length;
    while ((length = viewTextLines(runs->file, &run, &cut)) > 0) {
        if (cut) {  // a piece of a line longer than the read buffer
            runs->continuing = true;
            continue;
        }
        const char *p = run;
        *end = run + length;
        if (runs->continuing) {
            while (p < *end && !isLineEnd(*p))
                p++;
            runs->continuing = false;
        }
        *from = p;
        return true;
    }
    return false;
}

// Copies the line [start, stop) into line, terminated; its length, or -1 for
// a line too long to judge.
int copyLine(char *line, const char *start, const char *stop)
{
    int lineLength = static_cast<int>(stop - start);
    if (lineLength > LONGEST_LINE)
        return -1;
    __builtin_memcpy(line, start, static_cast<size_t>(lineLength));
    line[lineLength] = '\0';
    return lineLength;
}


// The two forms of c when ASCII letters compare without case (both c
// itself when it has one form, or when case counts).
struct ByteForms {
    char a;
    char b;
};

ByteForms formsOf(char c, bool withoutCase)
{
    char upper = upperAscii(c);
    if (!withoutCase || upper < 'A' || upper > 'Z')
        return {c, c};
    return {upper, static_cast<char>(upper + 32)};
}

// A byte the scan can look for: an ASCII character, whose forms under the
// case rule are the two above and no other byte, that can stand in a line.
bool isProbeByte(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte != 0 && byte < 0x80 && !isLineEnd(c);
}

// What a line that can matter holds, as seen from a position p of the run:
//   the key's first character at p, and at p + keyBoundary the separator
//   (a key with a separator: its last separator then falls on the line's
//   last one, as the matcher aligns them); for a key without one
//   (keyBoundary -1), p is where a name begins: after a separator, after a
//   line end, or at the start of the run;
//   and, while the matcher needs more of the key than its first character
//   for a line to count (sharedToMatter), one more of them, the key's
//   character at extraOffset, at p + extraOffset (-1: none);
//   while the current directory's line is still to come, its name's first
//   character at p, where a name begins.
// For a key with a separator in the builds with UTF-8 names, any byte from
// 128 up counts as well: a line with a character of several bytes before
// its last separator holds the key's first character at another byte than
// the one the matcher, which aligns characters, compares.
struct Probe {
    ByteForms key;
    ByteForms current;
    ByteForms extra;
    int keyBoundary;
    int extraOffset;
    char separator;
    ByteVector keyA, keyB, currentA, currentB, extraA, extraB;
    LineLanes lines;
};

constexpr bool NON_ASCII_HITS = HOP_UTF8_NAMES;
constexpr char HIGH_BIT = static_cast<char>(0x80);

Probe makeProbe(const MatchKey &key, const char *currentDirectory)
{
    Probe probe;
    // The matcher's case rule for the key, the file system's for the
    // current directory's line (compareNames).
    probe.key = formsOf(key.text[0], runState.caseInsensitive);
    probe.current = formsOf(*lastComponent(currentDirectory),
                            HOP_NAMES_IGNORE_CASE && runState.caseInsensitive);
    probe.keyBoundary = key.nameStart - 1;
    probe.separator = runState.separator;
    probe.keyA = everyLane(probe.key.a);
    probe.keyB = everyLane(probe.key.b);
    probe.currentA = everyLane(probe.current.a);
    probe.currentB = everyLane(probe.current.b);
    probe.lines = lineLanesFor(probe.separator);
    probe.extraOffset = -1;
    return probe;
}

// Sets the probe's further character for a matcher that needs need leading
// characters of the key: the first of its last component after the
// separator when need takes it in, else its second, each if a probe byte.
void chooseExtra(Probe *probe, const MatchKey &key, int need)
{
    int boundary = probe->keyBoundary;
    int at = -1;
    if (boundary >= 0 && need > key.nameStart && key.nameStart < key.length &&
        isProbeByte(key.text[key.nameStart]))
        at = key.nameStart;
    else if (need > 1 && key.length > 1 && boundary != 1 && isProbeByte(key.text[1]))
        at = 1;
    probe->extraOffset = at;
    if (at < 0)
        return;
    probe->extra = formsOf(key.text[at], runState.caseInsensitive);
    probe->extraA = everyLane(probe->extra.a);
    probe->extraB = everyLane(probe->extra.b);
}

bool beginsName(const Probe &probe, const char *run, const char *p)
{
    return p == run || p[-1] == probe.separator || isLineEnd(p[-1]);
}

bool isCandidate(const Probe &probe, const char *run, const char *p, const char *end,
                 bool withCurrent)
{
    char c = *p;
    if (NON_ASCII_HITS && probe.keyBoundary >= 0 && isNonAscii(c))
        return true;
    if (c == probe.key.a || c == probe.key.b) {
        if (probe.keyBoundary < 0 ? beginsName(probe, run, p)
                                  : end - p > probe.keyBoundary && p[probe.keyBoundary] == probe.separator)
            return true;
    }
    return withCurrent && (c == probe.current.a || c == probe.current.b) &&
           beginsName(probe, run, p);
}

// The lanes of the sixteen bytes at p that can be candidates, tested
// without the byte before each (whether a name begins there): the key's
// characters where the probe has them, the current directory's first
// character, and the bytes from 128 up that count. A lane that fails here
// is no candidate.
template <bool withCurrent, bool pathKey, bool withExtra>
ByteVector roughHits(const Probe &probe, const char *p)
{
    ByteVector bytes = loadBytes(p);
    ByteVector hits = lanesEqual(bytes, probe.keyA) | lanesEqual(bytes, probe.keyB);
    if constexpr (pathKey)
        hits &= lanesEqual(loadBytes(p + probe.keyBoundary), probe.lines.separators);
    if constexpr (withExtra) {
        ByteVector further = loadBytes(p + probe.extraOffset);
        hits &= lanesEqual(further, probe.extraA) | lanesEqual(further, probe.extraB);
    }
    if constexpr (pathKey && NON_ASCII_HITS)
        hits |= lanesEqual(bytes & everyLane(HIGH_BIT), everyLane(HIGH_BIT));
    if constexpr (withCurrent)
        hits |= lanesEqual(bytes, probe.currentA) | lanesEqual(bytes, probe.currentB);
    return hits;
}

// The first candidate position of the run (run to end) at or after from, or
// end. Blocks of four vectors without a rough hit are passed over whole;
// the vectors of the others are looked at one by one. The vector steps stop
// where a load would pass end; single bytes finish the run.
template <bool withCurrent, bool pathKey, bool withExtra>
const char *nextCandidate(const Probe &probe, const char *run, const char *from, const char *end)
{
    constexpr int BLOCK = 4 * BYTE_VECTOR_SIZE;
    const char *p = from;
    if (p == run) {
        if (isCandidate(probe, run, p, end, withCurrent))
            return p;
        p++;
    }
    // The loads at p + keyBoundary and at p + extraOffset stay before end.
    int furthest = pathKey ? probe.keyBoundary : 0;
    if (withExtra && probe.extraOffset > furthest)
        furthest = probe.extraOffset;
    const int reach = furthest + BYTE_VECTOR_SIZE;
    while (end - p >= reach) {
        auto rough = [&](const char *q) {
            return roughHits<withCurrent, pathKey, withExtra>(probe, q);
        };
        for (; end - p >= reach + BLOCK - BYTE_VECTOR_SIZE; p += BLOCK)
            if (laneBits(rough(p) | rough(p + 16) | rough(p + 32) | rough(p + 48)))
                break;
        const char *blockEnd = p + BLOCK;
        for (; p < blockEnd && end - p >= reach; p += BYTE_VECTOR_SIZE) {
            ByteVector hits = rough(p);
            if constexpr (!pathKey || withCurrent) {
                ByteVector before = loadBytes(p - 1);  // p > run here
                ByteVector nameStarts = lanesEqual(before, probe.lines.separators) |
                                        lanesEqual(before, probe.lines.newlines) |
                                        lanesEqual(before, probe.lines.returns);
                if constexpr (pathKey) {
                    // Only the current directory's hits need a name start.
                    ByteVector bytes = loadBytes(p);
                    ByteVector current = lanesEqual(bytes, probe.currentA) |
                                         lanesEqual(bytes, probe.currentB);
                    ByteVector keyHits = roughHits<false, true, withExtra>(probe, p);
                    hits = keyHits | (current & nameStarts);
                } else {
                    hits &= nameStarts;
                }
            }
            if (unsigned bits = laneBits(hits))
                return p + __builtin_ctz(bits);
        }
    }
    for (; p < end; p++)
        if (isCandidate(probe, run, p, end, withCurrent))
            return p;
    return end;
}

const char *nextCandidate(const Probe &probe, const char *run, const char *from, const char *end,
                          bool withCurrent)
{
    bool pathKey = probe.keyBoundary >= 0, withExtra = probe.extraOffset >= 0;
    if (withCurrent) {
        if (pathKey)
            return withExtra ? nextCandidate<true, true, true>(probe, run, from, end)
                             : nextCandidate<true, true, false>(probe, run, from, end);
        return withExtra ? nextCandidate<true, false, true>(probe, run, from, end)
                         : nextCandidate<true, false, false>(probe, run, from, end);
    }
    if (pathKey)
        return withExtra ? nextCandidate<false, true, true>(probe, run, from, end)
                         : nextCandidate<false, true, false>(probe, run, from, end);
    return withExtra ? nextCandidate<false, false, true>(probe, run, from, end)
                     : nextCandidate<false, false, false>(probe, run, from, end);
}

// Whether a separator comes at or after from, before the line ends, within
// the next sixteen bytes (false when that cannot be told from them).
bool separatorFollows(const Probe &probe, const char *from, const char *end)
{
    if (end - from < BYTE_VECTOR_SIZE)
        return false;
    ByteVector bytes = loadBytes(from);
    unsigned separators = laneBits(lanesEqual(bytes, probe.lines.separators));
    unsigned ends = laneBits(lanesEqual(bytes, probe.lines.newlines) |
                             lanesEqual(bytes, probe.lines.returns));
    return separators && (ends == 0 || __builtin_ctz(separators) < __builtin_ctz(ends));
}

bool isForm(char c, ByteForms forms) { return c == forms.a || c == forms.b; }

// For the first hit p of a line that ends at stop, with lastSeparator the
// last separator after p (nullptr when none): whether the key's first
// character (and the probe's further one) stand where the matcher looks for
// them, or a character of several bytes comes before the last separator
// (see Probe), or, with withCurrent, the current directory's name's first
// character begins the line's name. The name begins after lastSeparator,
// or at p when none follows it (a hit that begins a name is never a
// separator itself: see fastTreePassFits). No line end lies in [p, stop).
bool lineCanMatter(const Probe &probe, const char *p, const char *lastSeparator,
                   const char *stop, bool withCurrent)
{
    const char *name = lastSeparator ? lastSeparator + 1 : p;
    const char *keyAt = probe.keyBoundary < 0 ? name
                        : lastSeparator    ? lastSeparator - probe.keyBoundary
                                           : nullptr;
    if (keyAt && keyAt >= p && keyAt < stop && isForm(*keyAt, probe.key) &&
        (probe.extraOffset < 0 ||
         (stop - keyAt > probe.extraOffset && isForm(keyAt[probe.extraOffset], probe.extra))))
        return true;
    if (NON_ASCII_HITS && lastSeparator && probe.keyBoundary >= 0 &&
        hasNonAscii(p, static_cast<int>(lastSeparator - p)))
        return true;
    return withCurrent && name < stop && isForm(*name, probe.current);
}

} // namespace

bool fastTreePassFits(const MatchKey &key, const char *currentDirectory, int pastCurrent)
{
    if (key.length == 0 || !isProbeByte(key.text[0]) || key.text[0] == runState.separator)
        return false;
    // The probe finds the key's last separator a fixed number of bytes after
    // its first character. That is where the matcher, which aligns
    // characters, has it only while the key's part before it is ASCII: a
    // line whose characters there are ASCII too holds them in as many bytes.
    if (HOP_UTF8_NAMES && hasNonAscii(key.text, key.nameStart))
        return false;
    return pastCurrent || isProbeByte(*lastComponent(currentDirectory));
}

int fastTreePass(TextFile *file, const MatchKey &key, const char *currentDirectory,
                 int pastCurrent)
{
    Probe probe = makeProbe(key, currentDirectory);
    chooseExtra(&probe, key, sharedToMatter(key, pastCurrent));
    char line[HOP_LINE_SIZE];
    LineRuns runs{file, false};
    const char *p, *end;
    while (nextLineRun(&runs, &p, &end)) {
        const char *run = p;
        const char *floor = p;  // every line before it is done
        while ((p = nextCandidate(probe, run, p, end, !pastCurrent)) < end) {
            // Most hits lie in a name that another one follows: a separator
            // comes after the place the key's would take, before the line
            // ends. Such a key hit is passed over at the cost of one look.
            // (Only a key hit: a byte from 128 up may end its line before
            // that place, and a separator after it is what makes it count.)
            if (pastCurrent && isForm(*p, probe.key) &&
                separatorFollows(probe, p + probe.keyBoundary + 1, end)) {
                p++;
                continue;
            }
            // The first hit of its line: the rest of the line tells where
            // the line's name begins, and so the one place that counts.
            const char *lastSeparator = nullptr;
            const char *stop = lineEndAfter(probe.lines, p + 1, end, &lastSeparator);
            if (lineCanMatter(probe, p, lastSeparator, stop, !pastCurrent)) {
                int lineLength = copyLine(line, lineStartBefore(probe.lines, p, floor), stop);
                if (lineLength >= 0) {
                    if (passTreeLine(line, lineLength, key, currentDirectory, &pastCurrent))
                        return pastCurrent;
                    chooseExtra(&probe, key, sharedToMatter(key, pastCurrent));
                }
            }
            floor = stop;
            p = stop < end ? stop + 1 : end;  // the next line, if any, starts after the end
        }
    }
    return pastCurrent;
}

// ---- the word pass of a ranked search ---------------------------------------------

namespace {

struct WordProbe {
    const char *word;  // the last word's part after its last separator
    int length;
    // A word with a byte from 128 up: the lines looked for are those whose
    // last name holds such a byte (a character from 128 up never equals an
    // ASCII one, under the case rule or without it).
    bool high;
    char first[2], second[2];  // each character's forms under the case rule
    ByteVector firstA, firstB, secondA, secondB;
    LineLanes lines;
};

void formsOf(char c, char *forms)
{
    char upper = upperAscii(c);
    forms[0] = forms[1] = c;
    if (runState.caseInsensitive && upper >= 'A' && upper <= 'Z') {
        forms[0] = upper;
        forms[1] = static_cast<char>(upper + 32);
    }
}

bool isForm(char c, const char *forms) { return c == forms[0] || c == forms[1]; }

bool wordAt(const WordProbe &probe, const char *p)
{
    for (int i = 0; i < probe.length; i++)
        if (!sameCharByCase(p[i], probe.word[i]))
            return false;
    return true;
}

// The first place at or after p, before end, where the word's first two
// characters stand (its only one, for a word of one).
const char *nextHit(const WordProbe &probe, const char *p, const char *end)
{
    if (probe.high) {
        for (; end - p >= BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
            ByteVector high = loadBytes(p) & everyLane(HIGH_BIT);
            if (unsigned bits = laneBits(lanesEqual(high, everyLane(HIGH_BIT))))
                return p + __builtin_ctz(bits);
        }
        for (; p < end; p++)
            if (isNonAscii(*p))
                return p;
        return end;
    }
    if (probe.length > 1) {
        for (; end - p > BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
            ByteVector here = loadBytes(p), next = loadBytes(p + 1);
            ByteVector hits = (lanesEqual(here, probe.firstA) | lanesEqual(here, probe.firstB)) &
                              (lanesEqual(next, probe.secondA) | lanesEqual(next, probe.secondB));
            if (unsigned bits = laneBits(hits))
                return p + __builtin_ctz(bits);
        }
        for (; end - p > 1; p++)
            if (isForm(p[0], probe.first) && isForm(p[1], probe.second))
                return p;
        return end;
    }
    for (; end - p >= BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
        ByteVector here = loadBytes(p);
        if (unsigned bits = laneBits(lanesEqual(here, probe.firstA) | lanesEqual(here, probe.firstB)))
            return p + __builtin_ctz(bits);
    }
    for (; p < end; p++)
        if (isForm(*p, probe.first))
            return p;
    return end;
}

} // namespace

bool fastWordPass(TextFile *file, const WordKey &key, WordLineVisitor visit, void *context)
{
    WordProbe probe;
    probe.word = key.text + key.tailStart;
    probe.length = tailLengthOf(key);
    probe.high = hasNonAscii(probe.word, probe.length);
    formsOf(probe.word[0], probe.first);
    formsOf(probe.length > 1 ? probe.word[1] : probe.word[0], probe.second);
    probe.firstA = everyLane(probe.first[0]);
    probe.firstB = everyLane(probe.first[1]);
    probe.secondA = everyLane(probe.second[0]);
    probe.secondB = everyLane(probe.second[1]);
    probe.lines = lineLanesFor(runState.separator);

    char line[HOP_LINE_SIZE];
    LineRuns runs{file, false};
    const char *p, *end;
    while (nextLineRun(&runs, &p, &end)) {
        const char *floor = p;
        while ((p = nextHit(probe, p, end)) < end) {
            if (!probe.high && (end - p < probe.length || !wordAt(probe, p))) {
                p++;
                continue;
            }
            // The word counts only in the line's own name: a hit that a
            // separator follows goes on from where the name begins. (A
            // byte from 128 up stands for the word there: see WordProbe.)
            const char *separator = nullptr;
            const char *stop =
                lineEndAfter(probe.lines, p + (probe.high ? 1 : probe.length), end, &separator);
            if (separator) {
                p = separator + 1;
                continue;
            }
            int lineLength = copyLine(line, lineStartBefore(probe.lines, p, floor), stop);
            if (lineLength >= 0 && !visit(line, lineLength, context))
                return false;
            floor = stop;
            p = stop < end ? stop + 1 : end;
        }
    }
    return true;
}

void fastNameLengthPass(TextFile *file, int shortest, int longest, const NameBytes &screen,
                        NameVisitor visit, void *context)
{
    // The bytes of a chunk that are strangers: below 128 (a byte from 128 up
    // is part of a character that only the visitor can judge), none of the
    // held ones, letters folded as foldedAscii folds them.
    bool caseless = runState.caseInsensitive;
    bool screening = screen.heldCount > 0 && screen.heldCount <= NAME_HELD_MOST;
    ByteVector heldLanes[NAME_HELD_MOST];
    int heldCount = screening ? screen.heldCount : 0;
    for (int h = 0; h < heldCount; h++)
        heldLanes[h] = everyLane(screen.held[h]);
    auto strangerBits = [&](ByteVector chunk) {
        if (caseless)
            chunk -= (chunk >= 'a') & (chunk <= 'z') & everyLane(0x20);
        ByteVector held = chunk < 0;
        for (int h = 0; h < heldCount; h++)
            held |= lanesEqual(chunk, heldLanes[h]);
        return ~laneBits(held) & 0xFFFFu;
    };
    // Whether more than screen.mostStrangers bits of bits are set.
    auto tooMany = [&](unsigned long long bits) {
        for (int s = 0; s < screen.mostStrangers; s++)
            bits &= bits - 1;
        return bits != 0;
    };
    auto strangerByte = [&](char c) {
        c = foldedAscii(c, caseless);
        if (c < 0)
            return 0u;
        for (int h = 0; h < screen.heldCount; h++)
            if (c == screen.held[h])
                return 0u;
        return 1u;
    };
    // The separators of the NAME_WINDOW bytes before and the sixteen of
    // the chunk in hand, a bit each (bit NAME_WINDOW + i: the chunk's byte
    // i), tell each line end where its name begins; a name longer than the
    // window is longer than any asked for.
    constexpr int NAME_WINDOW = 48;
    static_assert(NAME_WINDOW + BYTE_VECTOR_SIZE == 64, "the window fills a 64-bit word");
    if (longest >= NAME_WINDOW)
        longest = NAME_WINDOW - 1;
    char separator = runState.separator;
    LineLanes lanes = lineLanesFor(separator);
    LineRuns runs{file, false};
    const char *from, *end;
    while (nextLineRun(&runs, &from, &end)) {
        int size = static_cast<int>(end - from);
        int lineStart = 0;
        unsigned long long separators = 0, strangers = 0;
        // The line that ends at stop (an offset from the run's start).
        auto offer = [&](int stop, int nameStart) {
            int nameLength = stop - nameStart;
            if (nameLength >= shortest && nameLength <= longest &&
                stop - lineStart <= LONGEST_LINE && !holdsNul(from + nameStart, nameLength))
                visit(from + nameStart, nameLength, context);
            lineStart = stop + 1;
        };
        for (int chunk = 0; chunk < size; chunk += BYTE_VECTOR_SIZE) {
            unsigned ends = 0, seps = 0, odd = 0;
            if (size - chunk >= BYTE_VECTOR_SIZE) {
                ByteVector bytes = loadBytes(from + chunk);
                ends = lineEndBits(lanes, bytes);
                seps = laneBits(lanesEqual(bytes, lanes.separators));
                if (screening)
                    odd = strangerBits(bytes);
            } else {
                for (int i = 0; chunk + i < size; i++) {
                    ends |= static_cast<unsigned>(isLineEnd(from[chunk + i])) << i;
                    seps |= static_cast<unsigned>(from[chunk + i] == separator) << i;
                    if (screening)
                        odd |= strangerByte(from[chunk + i]) << i;
                }
            }
            separators = (separators >> BYTE_VECTOR_SIZE) |
                         (static_cast<unsigned long long>(seps) << NAME_WINDOW);
            strangers = (strangers >> BYTE_VECTOR_SIZE) |
                        (static_cast<unsigned long long>(odd) << NAME_WINDOW);
            while (ends) {
                int i = __builtin_ctz(ends);
                ends &= ends - 1;
                unsigned long long before = separators & ((1ull << (NAME_WINDOW + i)) - 1);
                int nameStart = lineStart;
                if (before) {
                    int at = chunk - NAME_WINDOW + 63 - __builtin_clzll(before);
                    if (at > lineStart)
                        nameStart = at + 1;
                }
                // The strangers of a name in reach of the window (one that
                // is not is longer than any asked for).
                int nameLength = chunk + i - nameStart;
                if (screening && nameLength >= shortest && nameLength <= longest) {
                    unsigned long long inName =
                        strangers & ((1ull << (NAME_WINDOW + i)) - 1) &
                        ~((1ull << (NAME_WINDOW + i - nameLength)) - 1);
                    if (tooMany(inName)) {
                        lineStart = chunk + i + 1;
                        continue;
                    }
                }
                offer(chunk + i, nameStart);
            }
        }
        if (lineStart < size) {  // the file's last line, which nothing ends
            int nameStart =
                static_cast<int>(lastComponentOf(from + lineStart, size - lineStart) - from);
            unsigned count = 0;
            for (int i = nameStart; screening && i < size; i++)
                count += strangerByte(from[i]);
            if (!screening || static_cast<int>(count) <= screen.mostStrangers)
                offer(size, nameStart);
        }
    }
}
