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
    MatchState &m = matchState;
    const RunState &run = runState;
    bool partialAllowed = (run.rescanned || run.noRescan) && !run.exactOnly &&
                          !m.candidateIsWholeName &&
                          (m.candidateIsPartial || isEmptyText(m.candidatePath));

    const char *name = lastComponent(line);
    const char *keyName = lastComponent(key);
    int nameLength = textLength(name);
    int keyNameLength = textLength(keyName);
    int keyLength = textLength(key);
    int lineLength = textLength(line);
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
