// Search key matching: whole-name, prefix and partial matches, the order in
// which they win, and the cycling through matches after the current
// directory.
#include "treedb/matcher.h"

#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

MatchState matchState;

void resetMatchState()
{
    matchState.candidatePath[0] = '\0';
    matchState.candidateIsPartial = 0;
    matchState.candidatePrefixLength = 0;
    matchState.candidateIsWholeName = 0;
    matchState.candidateIsAfterCurrent = 0;
    matchState.candidateIsFinal = 0;
}

namespace {

// Every line of a pass goes through the next one, so it lives here, where
// the compiler keeps it inline.

// Where the last component of a text of known length starts, by
// lastComponent's rule (searched from the end, the first character not
// examined): the index after the last separator, or 0.
int lastComponentStart(const char *text, int length)
{
    for (int i = length - 1; i > 0; i--)
        if (text[i] == runState.separator)
            return i + 1;
    return 0;
}

void storeCandidate(const char *line, MatchKind kind, int prefixLength)
{
    MatchState &m = matchState;
    copyText(m.candidatePath, HOP_PATH_SIZE, line);
    m.candidateIsPartial = kind == MatchKind::partial;
    m.candidatePrefixLength = prefixLength;
}

} // namespace

MatchKey measureKey(const char *key)
{
    MatchKey measured;
    measured.text = key;
    measured.length = 0;
    measured.nameStart = 0;
    measured.byChars = 0;
    measured.charCount = 0;
    measured.charNameStart = 0;
    if (!key[0])
        return measured;
    int length = 1;
    for (; key[length]; length++)
        if (key[length] == runState.separator)
            measured.nameStart = length + 1;
    measured.length = length;
    if (HOP_UTF8_NAMES) {
        measured.byChars = hasNonAscii(key, length);
        // Fits: a text has at least as many bytes as characters.
        measured.charCount = foldedChars(key, length, measured.chars, HOP_PATH_SIZE);
        for (int i = measured.charCount - 1; i > 0; i--)
            if (measured.chars[i] == static_cast<unsigned char>(runState.separator)) {
                measured.charNameStart = i + 1;
                break;
            }
    }
    return measured;
}

int judgeTreeLine(const char *line, const char *key, int pastCurrent)
{
    return judgeMeasuredLine(line, textLength(line), measureKey(key), pastCurrent);
}

namespace {

// Whether partial matches count for the next line (they wait for a rebuilt
// TreeFile, and for as long as no better kind is held).
bool partialAllowed()
{
    const MatchState &m = matchState;
    return partialMatchesAllowed() && !m.candidateIsWholeName &&
           (m.candidateIsPartial || isEmptyText(m.candidatePath));
}

} // namespace

bool partialMatchesAllowed()
{
    const RunState &run = runState;
    return (run.rescanned || run.noRescan) && !run.exactOnly;
}

int compareMatchClass(const MatchClass &a, const MatchClass &b)
{
    if (a.kind != b.kind)
        return a.kind > b.kind ? 1 : -1;
    if (a.kind != MatchKind::partial || a.prefixLength == b.prefixLength)
        return 0;
    return a.prefixLength > b.prefixLength ? 1 : -1;
}

int sharedToMatter(const MatchKey &key, int pastCurrent)
{
    const MatchState &m = matchState;
    int whole = key.byChars ? key.charCount : key.length;
    if (!partialAllowed())
        return whole;
    if (isEmptyText(m.candidatePath))
        return 1;
    // A partial candidate is held (partialAllowed). One that shares as much
    // replaces it only past the current directory's line when the held one
    // was found before it (takeMatch).
    int held = m.candidatePrefixLength;
    int need = pastCurrent && !m.candidateIsAfterCurrent ? held : held + 1;
    return need < whole ? need : whole;
}

namespace {

// The kind of match that line[0, lineLength), whose last component starts at
// nameStart, makes with key[0, keyLength), whose last component starts at
// keyNameStart, comparing units (bytes or characters) with same. false when
// it makes none; *prefixLength is the shared length of a partial match, which
// counts only from heldPrefix characters up.
template <typename Unit, typename Same>
bool classifyLine(const Unit *line, int lineLength, int nameStart, const Unit *key,
                  int keyLength, int keyNameStart, bool partial, int heldPrefix, Same same,
                  MatchKind *kind, int *prefixLength)
{
    int nameLength = lineLength - nameStart;
    int keyNameLength = keyLength - keyNameStart;
    if (nameLength == 0)
        return false;
    if (!partial && nameLength < keyNameLength)
        return false;
    bool possibleWholeName = !runState.trailingWildcard && nameLength == keyNameLength;

    int start = nameStart;
    if (keyNameStart != 0) {  // the key holds a separator: align the last ones
        int d = nameLength - keyNameLength;
        if (d < 0 || lineLength < keyLength + d)
            return false;
        start = lineLength - (keyLength + d);
    }

    const Unit *from = line + start;
    int room = lineLength - start;
    int shared = 0;
    while (shared < room && shared < keyLength && same(from[shared], key[shared]))
        shared++;
    if (shared == keyLength) {
        *kind = possibleWholeName ? MatchKind::wholeName : MatchKind::prefix;
        *prefixLength = 0;
        return true;
    }
    if (!partial || shared == 0 || shared < heldPrefix)
        return false;
    *kind = MatchKind::partial;
    *prefixLength = shared;
    return true;
}

// What a line of kind does to MatchState, by where it lies; 1 when it was
// chosen at once.
int takeMatch(const char *line, MatchKind kind, int prefixLength, int pastCurrent)
{
    MatchState &m = matchState;
    if (pastCurrent) {
        if (kind == MatchKind::wholeName) {
            storeCandidate(line, kind, 0);
            m.candidateIsAfterCurrent = 1;
            m.candidateIsFinal = 1;
            return 1;
        }
        if (m.candidateIsWholeName)
            return 0;
        if (kind == MatchKind::partial && m.candidateIsPartial && m.candidateIsAfterCurrent &&
            prefixLength == m.candidatePrefixLength)
            return 0;
        if (m.candidateIsAfterCurrent && !m.candidateIsPartial)
            return 0;
        storeCandidate(line, kind, prefixLength);
        m.candidateIsAfterCurrent = 1;
        return 0;
    }

    if (m.candidateIsWholeName)
        return 0;
    if (kind != MatchKind::wholeName) {
        if (!isEmptyText(m.candidatePath) && !m.candidateIsPartial)
            return 0;
        if (kind == MatchKind::partial && m.candidateIsPartial &&
            prefixLength == m.candidatePrefixLength)
            return 0;
    }
    storeCandidate(line, kind, prefixLength);
    m.candidateIsWholeName = kind == MatchKind::wholeName;
    return 0;
}

// A line read character by character, as the builds with HOP_UTF8_NAMES
// judge a line when it or the key holds a byte from 128 up. A line that is
// not valid UTF-8 comes from an earlier build's ANSI TreeFile: it is read,
// and chosen, in its UTF-8 form, which text then points to.
struct LineChars {
    char work[ANSI_UTF8_GROWTH * HOP_LINE_SIZE];
    const char *text;
    unsigned chars[HOP_LINE_SIZE];
    int count;
    int nameStart;
};

// Fills chars from line; false when it is no path this program can hold.
bool readLineChars(const char *line, int lineLength, LineChars *chars)
{
    chars->text = utf8Line(line, lineLength, chars->work, static_cast<int>(sizeof chars->work));
    if (!chars->text)
        return false;
    int length = chars->text == line ? lineLength : textLength(chars->text);
    if (length >= HOP_PATH_SIZE)
        return false;
    chars->count = foldedChars(chars->text, length, chars->chars, HOP_LINE_SIZE);
    if (chars->count < 0)
        return false;
    chars->nameStart = 0;
    for (int i = chars->count - 1; i > 0; i--)
        if (chars->chars[i] == static_cast<unsigned char>(runState.separator)) {
            chars->nameStart = i + 1;
            break;
        }
    return true;
}

bool sameChar(unsigned a, unsigned b) { return a == b; }

int judgeByChars(const char *line, int lineLength, const MatchKey &key, int pastCurrent)
{
    LineChars chars;
    if (!readLineChars(line, lineLength, &chars))
        return 0;
    MatchKind kind;
    int prefixLength;
    if (!classifyLine(chars.chars, chars.count, chars.nameStart, key.chars, key.charCount,
                      key.charNameStart, partialAllowed(), matchState.candidatePrefixLength,
                      sameChar, &kind, &prefixLength))
        return 0;
    return takeMatch(chars.text, kind, prefixLength, pastCurrent);
}

bool judgedByChars(const char *line, int lineLength, const MatchKey &key)
{
    return HOP_UTF8_NAMES && (key.byChars || hasNonAscii(line, lineLength));
}

// judgeMeasuredLine past its first-character test, with the line's last
// component found. Kept out of line, so that the test that rejects most lines
// of a pass stays small.
[[gnu::noinline]] int judgeLine(const char *line, int lineLength, int nameStart,
                                const MatchKey &measured, int pastCurrent)
{
    if (textLength(line) != lineLength)
        return 0;  // holds a NUL byte: no path
    if (judgedByChars(line, lineLength, measured))
        return judgeByChars(line, lineLength, measured, pastCurrent);
    MatchKind kind;
    int prefixLength;
    if (!classifyLine(line, lineLength, nameStart, measured.text, measured.length,
                      measured.nameStart, partialAllowed(), matchState.candidatePrefixLength,
                      sameCharByCase, &kind, &prefixLength))
        return 0;
    return takeMatch(line, kind, prefixLength, pastCurrent);
}

// The first-character test for a key that begins with a character from 128
// up, for a name at nameStart whose first byte differs from the key's: false
// when the name cannot begin with that character. An ASCII character never
// equals it; a line that is not valid UTF-8 is an ANSI line, whose
// characters are read further on.
[[gnu::noinline]] bool mayShareFirstChar(const char *line, int lineLength, int nameStart,
                                         const MatchKey &key)
{
    if (!isNonAscii(line[nameStart]))
        return false;
    unsigned c;
    decodeUtf8(line + nameStart, lineLength - nameStart, &c);
    return foldedChar(c) == key.chars[0] || !isValidUtf8(line, lineLength);
}

} // namespace

int judgeMeasuredLine(const char *line, int lineLength, const MatchKey &key, int pastCurrent)
{
    int nameStart = lastComponentStart(line, lineLength);
    // Every match shares at least the key's first character: most lines of
    // a pass end here. (A key with a separator is aligned further on.) A
    // character from 128 up never equals an ASCII one under the case rule,
    // so a key that begins with one passes on only names that do too.
    if (key.nameStart == 0 && key.length > 0) {
        char first = key.text[0];
        if (!sameCharByCaseInline(line[nameStart], first) &&
            !(HOP_UTF8_NAMES && isNonAscii(first) &&
              mayShareFirstChar(line, lineLength, nameStart, key)))
            return 0;
    }
    return judgeLine(line, lineLength, nameStart, key, pastCurrent);
}

MatchClass classifyPath(const char *path, int length, const MatchKey &key, bool partial)
{
    MatchClass result{MatchKind::none, 0};
    if (textLength(path) != length || key.length == 0)
        return result;
    bool matched;
    if (judgedByChars(path, length, key)) {
        LineChars chars;
        matched = readLineChars(path, length, &chars) &&
                  classifyLine(chars.chars, chars.count, chars.nameStart, key.chars,
                               key.charCount, key.charNameStart, partial, 0, sameChar,
                               &result.kind, &result.prefixLength);
    } else {
        matched = classifyLine(path, length, lastComponentStart(path, length), key.text,
                               key.length, key.nameStart, partial, 0, sameCharByCase,
                               &result.kind, &result.prefixLength);
    }
    if (!matched)
        result = MatchClass{MatchKind::none, 0};
    return result;
}
