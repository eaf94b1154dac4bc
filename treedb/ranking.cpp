// The one order of ranked directories (ranking.h): nearness in the tree,
// frecency, and the comparison that weighs them in the order in use.
#include "treedb/ranking.h"

#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

constexpr unsigned long HOUR = 3600;
constexpr unsigned long DAY = 24 * HOUR;
constexpr unsigned long WEEK = 7 * DAY;

char foldedForNames(char c) { return HOP_NAMES_IGNORE_CASE ? upperAscii(c) : c; }

// The end of the component that starts at p (a separator or the text's end).
const char *componentEnd(const char *p)
{
    while (*p && *p != runState.separator)
        p++;
    return p;
}

int componentCount(const char *p)
{
    int count = 0;
    while (*p) {
        if (*p == runState.separator) {
            p++;
            continue;
        }
        count++;
        p = componentEnd(p);
    }
    return count;
}

// A name with a character from 128 up, where names ignore case, compares
// by characters (compareNames): its other case may even be of another
// length in bytes.
bool sameComponent(const char *a, const char *aEnd, const char *b, const char *bEnd)
{
    int aLength = static_cast<int>(aEnd - a), bLength = static_cast<int>(bEnd - b);
    if constexpr (HOP_UTF8_NAMES && HOP_NAMES_IGNORE_CASE) {
        if (hasNonAscii(a, aLength) || hasNonAscii(b, bLength)) {
            char x[HOP_PATH_SIZE], y[HOP_PATH_SIZE];
            if (aLength >= HOP_PATH_SIZE || bLength >= HOP_PATH_SIZE)
                return false;
            for (int i = 0; i < aLength; i++)
                x[i] = a[i];
            for (int i = 0; i < bLength; i++)
                y[i] = b[i];
            x[aLength] = y[bLength] = '\0';
            return compareNames(x, y) == 0;
        }
    }
    if (aLength != bLength)
        return false;
    for (; a < aEnd; a++, b++)
        if (*a != *b && !(HOP_NAMES_IGNORE_CASE && sameCharByCase(*a, *b)))
            return false;
    return true;
}

// The path's bytes in the file system's case, as a last tie.
int comparePaths(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(foldedForNames(*a));
        unsigned char y = static_cast<unsigned char>(foldedForNames(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

// The blend's weight: the frecency with one visit's worth added, halved
// for every step between the anchor and the match.
unsigned long blendOf(const RankedMatch &m)
{
    int steps = m.distance < 24 ? m.distance : 24;
    return ((m.frecency + USE_VISIT) << 6) >> steps;
}

template <typename T>
int higherFirst(T a, T b)
{
    return a == b ? 0 : a > b ? -1 : 1;
}

template <typename T>
int lowerFirst(T a, T b)
{
    return a == b ? 0 : a < b ? -1 : 1;
}

} // namespace

unsigned long frecencyOf(unsigned long score, unsigned long lastVisit, unsigned long now)
{
    unsigned long age = now > lastVisit ? now - lastVisit : 0;
    if (age < HOUR)
        return score * 4;
    if (age < DAY)
        return score * 2;
    if (age < WEEK)
        return score / 2;
    return score / 4;
}

int treeDistance(const char *a, const char *b)
{
    int shared = 0;
    const char *p = a, *q = b;
    for (;;) {
        while (*p == runState.separator)
            p++;
        while (*q == runState.separator)
            q++;
        if (!*p || !*q)
            break;
        const char *pEnd = componentEnd(p), *qEnd = componentEnd(q);
        if (!sameComponent(p, pEnd, q, qEnd))
            break;
        shared++;
        p = pEnd;
        q = qEnd;
    }
    return componentCount(a) - shared + componentCount(b) - shared;
}

RankedMatch rankMatch(const char *path, MatchClass matchClass, unsigned long score,
                      unsigned long lastVisit, const RankContext &context)
{
    RankedMatch m{path, matchClass, 0, 0, 0, 0};
    if (score) {
        m.score = score;
        m.frecency = frecencyOf(score, lastVisit, context.now);
        m.lastVisit = lastVisit;
    }
    m.distance = context.anchor && context.anchor[0] ? treeDistance(context.anchor, path) : 0;
    return m;
}

int compareRanked(const RankedMatch &a, const RankedMatch &b, const RankContext &context)
{
    int byClass = compareMatchClass(a.matchClass, b.matchClass);
    if (byClass != 0)
        return -byClass;
    int result = 0;
    switch (context.order) {
    case RankOrder::byUse:
        result = higherFirst(a.frecency, b.frecency);
        if (!result)
            result = lowerFirst(a.distance, b.distance);
        break;
    case RankOrder::byNearness:
        result = lowerFirst(a.distance, b.distance);
        if (!result)
            result = higherFirst(a.frecency, b.frecency);
        break;
    case RankOrder::blend:
        result = higherFirst(blendOf(a), blendOf(b));
        if (!result)
            result = lowerFirst(a.distance, b.distance);
        if (!result)
            result = higherFirst(a.frecency, b.frecency);
        break;
    }
    if (!result)
        result = higherFirst(a.lastVisit, b.lastVisit);
    if (!result)
        result = comparePaths(a.path, b.path);
    return result;
}
