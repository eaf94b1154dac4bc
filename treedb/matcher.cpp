// Search key matching: whole-name, prefix and partial matches, the order in
// which they win, and the cycling through matches after the current
// directory.
#include "treedb/matcher.h"

#include "frontend/run_state.h"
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

// Every line of a pass goes through the next three, so they live here,
// where the compiler keeps them inline.

// The case rule of sameCharByCase, applied to one character.
char foldedByCase(char c)
{
    return runState.caseInsensitive && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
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

// The length of key; *nameStart receives lastComponentStart of it.
int measureKey(const char *key, int *nameStart)
{
    *nameStart = 0;
    if (!key[0])
        return 0;
    int length = 1;
    for (; key[length]; length++)
        if (key[length] == runState.separator)
            *nameStart = length + 1;
    return length;
}

void storeCandidate(const char *line, MatchKind kind, int prefixLength)
{
    MatchState &m = matchState;
    copyText(m.candidatePath, HOP_PATH_SIZE, line);
    m.candidateIsPartial = kind == MatchKind::partial;
    m.candidatePrefixLength = prefixLength;
}

} // namespace

int judgeTreeLine(const char *line, const char *key, int pastCurrent)
{
    return judgeTreeLineOfLength(line, textLength(line), key, pastCurrent);
}

namespace {

// judgeTreeLineOfLength past its first-character test, with the line's and
// the key's measures already taken. Kept out of line, so that the test that
// rejects most lines of a pass stays small.
[[gnu::noinline]] int judgeLine(const char *line, int lineLength, int nameStart,
                                const char *key, int keyLength, int keyNameStart,
                                int pastCurrent)
{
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

int judgeTreeLineOfLength(const char *line, int lineLength, const char *key, int pastCurrent)
{
    int keyNameStart;
    int keyLength = measureKey(key, &keyNameStart);
    int nameStart = lastComponentStart(line, lineLength);
    // Every match shares at least the key's first character: most lines of
    // a pass end here. (A key with a separator is aligned further on.)
    if (keyNameStart == 0 && keyLength > 0 &&
        foldedByCase(line[nameStart]) != foldedByCase(key[0]))
        return 0;
    return judgeLine(line, lineLength, nameStart, key, keyLength, keyNameStart, pastCurrent);
}
