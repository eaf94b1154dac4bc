// Search key matching: whole-name, prefix and partial matches, the order in
// which they win, and the cycling through matches after the current
// directory.
#include "treedb/matcher.h"

#include "base/run_state.h"
#include "handoff/change_dir.h"
#include "treedb/text.h"

MatchState matchState;

void resetMatchState()
{
    matchState.candidatePath[0] = '\0';
    matchState.candidateIsPartial = 0;
    matchState.candidatePrefixLength = 0;
    matchState.candidateIsWholeName = 0;
    matchState.candidateIsAfterCurrent = 0;
}

namespace {

enum class MatchKind { wholeName, prefix, partial };

// Every line of a pass goes through the next two, so they live here,
// where the compiler keeps them inline.

// The case rule of sameCharByCase, applied to one character.
char foldedByCase(char c)
{
    return runState.caseInsensitive ? upperAscii(c) : c;
}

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
    MatchKey measured{key, 0, 0};
    if (!key[0])
        return measured;
    int length = 1;
    for (; key[length]; length++)
        if (key[length] == runState.separator)
            measured.nameStart = length + 1;
    measured.length = length;
    return measured;
}

int judgeTreeLine(const char *line, const char *key, int pastCurrent)
{
    return judgeMeasuredLine(line, textLength(line), measureKey(key), pastCurrent);
}

namespace {

// judgeMeasuredLine past its first-character test, with the line's last
// component found. Kept out of line, so that the test that rejects most lines
// of a pass stays small.
[[gnu::noinline]] int judgeLine(const char *line, int lineLength, int nameStart,
                                const MatchKey &measured, int pastCurrent)
{
    if (textLength(line) != lineLength)
        return 0;  // holds a NUL byte: no path
    const char *key = measured.text;
    int keyLength = measured.length;
    int keyNameStart = measured.nameStart;
    MatchState &m = matchState;
    const RunState &run = runState;
    bool partialAllowed = (run.rescanned || run.noRescan) && !run.exactOnly &&
                          !m.candidateIsWholeName &&
                          (m.candidateIsPartial || isEmptyText(m.candidatePath));

    const char *name = line + nameStart;
    const char *keyName = key + keyNameStart;
    int nameLength = lineLength - nameStart;
    int keyNameLength = keyLength - keyNameStart;
    if (nameLength == 0)
        return 0;
    if (!partialAllowed && nameLength < keyNameLength)
        return 0;
    bool possibleWholeName = !run.trailingWildcard && nameLength == keyNameLength;

    const char *start = name;
    if (keyName != key) {  // the key holds a separator: align the last ones
        int d = nameLength - keyNameLength;
        if (d < 0 || lineLength < keyLength + d)
            return 0;
        start = line + lineLength - (keyLength + d);
    }

    MatchKind kind;
    int prefixLength = 0;
    if (comparePrefixByCase(start, key, keyLength) == 0) {
        kind = possibleWholeName ? MatchKind::wholeName : MatchKind::prefix;
    } else {
        if (!partialAllowed)
            return 0;
        while (start[prefixLength] && key[prefixLength] &&
               sameCharByCase(start[prefixLength], key[prefixLength]))
            prefixLength++;
        if (prefixLength == 0 || prefixLength < m.candidatePrefixLength)
            return 0;
        kind = MatchKind::partial;
    }

    if (pastCurrent) {
        if (kind == MatchKind::wholeName) {
            changeDirectory(line, 0);
            m.candidatePath[0] = '\0';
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

} // namespace

int judgeMeasuredLine(const char *line, int lineLength, const MatchKey &key, int pastCurrent)
{
    int nameStart = lastComponentStart(line, lineLength);
    // Every match shares at least the key's first character: most lines of
    // a pass end here. (A key with a separator is aligned further on.)
    if (key.nameStart == 0 && key.length > 0 &&
        foldedByCase(line[nameStart]) != foldedByCase(key.text[0]))
        return 0;
    return judgeLine(line, lineLength, nameStart, key, pastCurrent);
}
