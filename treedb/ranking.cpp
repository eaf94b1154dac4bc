// The ranking of a key's matches (ranking.h): nearness in the tree, the
// UseFile's frecency, the order that weighs them, and the cycle sequence
// kept a page at a time.
#include "treedb/ranking.h"

#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

// The index of useFile by path hash: entry index + 1, 0 for a free slot.
struct UseIndex {
    unsigned short slots[HOP_USE_INDEX_SIZE];
};
static_assert(HOP_USE_INDEX_SIZE > HOP_USE_ENTRIES, "the index needs a free slot");
static_assert((HOP_USE_INDEX_SIZE & (HOP_USE_INDEX_SIZE - 1)) == 0, "a power of two");

UseIndex useIndex;
char thresholdPath[HOP_PATH_SIZE];  // of the page that goes on (rankPageNext)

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

bool isAfterPosition(const RankPage &page, const RankedMatch &m)
{
    return page.hasPosition && compareRanked(m, page.position, page.context) > 0;
}

// The cycle's order: the matches after the position first, then the rest.
int compareInCycle(const RankPage &page, const RankedMatch &a, const RankedMatch &b)
{
    bool aAfter = isAfterPosition(page, a), bAfter = isAfterPosition(page, b);
    if (aAfter != bAfter)
        return aAfter ? -1 : 1;
    return compareRanked(a, b, page.context);
}

} // namespace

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

void indexUseFile()
{
    UseIndex &index = useIndex;
    for (int i = 0; i < HOP_USE_INDEX_SIZE; i++)
        index.slots[i] = 0;
    for (int i = 0; i < useFile.count; i++) {
        unsigned long at = usePathHash(useFile.entries[i].path) & (HOP_USE_INDEX_SIZE - 1);
        while (index.slots[at])
            at = (at + 1) & (HOP_USE_INDEX_SIZE - 1);
        index.slots[at] = static_cast<unsigned short>(i + 1);
    }
}

const UseEntry *rankedEntryOf(const char *path)
{
    const UseIndex &index = useIndex;
    unsigned long at = usePathHash(path) & (HOP_USE_INDEX_SIZE - 1);
    for (; index.slots[at]; at = (at + 1) & (HOP_USE_INDEX_SIZE - 1)) {
        int i = index.slots[at] - 1;
        if (i < useFile.count && compareNames(useFile.entries[i].path, path) == 0)
            return &useFile.entries[i];
    }
    return nullptr;
}

RankedMatch rankMatch(const char *path, MatchClass matchClass, const UseEntry *entry,
                      const RankContext &context)
{
    RankedMatch m{path, matchClass, 0, 0, 0, 0};
    if (entry) {
        m.score = entry->score;
        m.frecency = frecencyOf(*entry, context.now);
        m.lastVisit = entry->lastVisit;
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

void rankPageBegin(RankPage *page, const RankContext &context, const char *position,
                   MatchClass positionClass)
{
    page->context = context;
    page->count = 0;
    page->best = MatchClass{MatchKind::none, 0};
    page->hasThreshold = false;
    page->hasPosition = position && position[0] && positionClass.kind != MatchKind::none;
    if (page->hasPosition)
        page->position = rankMatch(position, positionClass, context);
}

bool rankPageNext(RankPage *page)
{
    if (page->count < page->capacity)
        return false;
    const RankedMatch &last = rankPageItem(*page, page->count - 1);
    copyText(thresholdPath, HOP_PATH_SIZE, last.path);
    page->threshold = last;
    page->threshold.path = thresholdPath;
    page->hasThreshold = true;
    page->count = 0;
    return true;
}

bool rankPageTakesClass(const RankPage &page, MatchClass matchClass)
{
    return matchClass.kind != MatchKind::none && compareMatchClass(matchClass, page.best) >= 0;
}

void rankPageOffer(RankPage *page, const char *path, MatchClass matchClass)
{
    if (rankPageTakesClass(*page, matchClass))
        rankPageOfferRanked(page, rankMatch(path, matchClass, page->context));
}

void rankPageOfferRanked(RankPage *page, const RankedMatch &m)
{
    if (!rankPageTakesClass(*page, m.matchClass) || textLength(m.path) >= HOP_PATH_SIZE)
        return;
    if (compareMatchClass(m.matchClass, page->best) > 0) {
        page->best = m.matchClass;
        page->count = 0;
    }
    if (page->hasThreshold && compareInCycle(*page, m, page->threshold) <= 0)
        return;
    // Where it goes among the page's matches, kept in cycle order.
    int at = page->count;
    while (at > 0) {
        int order = compareInCycle(*page, m, page->items[page->slotOf[at - 1]]);
        if (order == 0)
            return;  // offered already
        if (order > 0)
            break;
        at--;
    }
    if (at >= page->capacity)
        return;
    int slot;
    if (page->count < page->capacity) {
        slot = page->count++;
    } else {
        slot = page->slotOf[page->capacity - 1];  // the last one gives way
    }
    for (int i = page->count - 1; i > at; i--)
        page->slotOf[i] = page->slotOf[i - 1];
    copyText(page->paths[slot], HOP_PATH_SIZE, m.path);
    page->items[slot] = m;
    page->items[slot].path = page->paths[slot];
    page->slotOf[at] = slot;
}

const RankedMatch &rankPageItem(const RankPage &page, int i)
{
    return page.items[page.slotOf[i]];
}
