// The cycle of a key's matches (ranking_cycle.h), kept a page at a time.
#include "treedb/ranking_cycle.h"

#include "treedb/text.h"

namespace {

// A single buffer serves every page, so carrying on a second page would overwrite the threshold
// path of the first.
char thresholdPath[HOP_PATH_SIZE];  // of the page that goes on (rankPageNext)

// The position compares equal to itself and so is not after it, which puts it in the second group,
// at its end.
bool isAfterPosition(const RankPage &page, const RankedMatch &m)
{
    return page.hasPosition && compareRanked(m, page.position) > 0;
}

// The cycle's order: the matches after the position first, then the rest.
int compareInCycle(const RankPage &page, const RankedMatch &a, const RankedMatch &b)
{
    // With A, B, C, D in ranked order and the position at B, the cycle runs C, D, A, B.
    bool aAfter = isAfterPosition(page, a), bAfter = isAfterPosition(page, b);
    if (aAfter != bAfter)
        return aAfter ? -1 : 1;
    return compareRanked(a, b);
}

} // namespace

RankedMatch rankEntryMatch(const char *path, MatchClass matchClass, const UseEntry *entry,
                           const RankContext &context)
{
    return entry ? rankMatch(path, matchClass, entry->score, entry->lastVisit, useMovesTo(path),
                             context)
                 : rankMatch(path, matchClass, 0, 0, 0, context);
}

void rankPageBegin(RankPage *page, const RankContext &context, const char *position,
                   MatchClass positionClass)
{
    page->context = context;
    page->count = 0;
    page->hasThreshold = false;
    // A position whose class is none is no match of the key, so the cycle is then the plain ranked
    // order from the top.
    page->hasPosition = position && position[0] && positionClass.kind != MatchKind::none;
    if (page->hasPosition)
        page->position = rankEntryMatch(position, positionClass, context);
}

bool rankPageNext(RankPage *page)
{
    if (page->count < page->capacity)
        return false;
    const RankedMatch &last = rankPageItem(*page, page->count - 1);
    // The path is copied out because last.path lies in a slot that the next page's offers
    // overwrite.
    copyText(thresholdPath, HOP_PATH_SIZE, last.path);
    page->threshold = last;
    page->threshold.path = thresholdPath;
    page->hasThreshold = true;
    page->count = 0;
    return true;
}

bool rankPageTakesClass(const RankPage &page, MatchClass matchClass)
{
    (void)page;
    return matchClass.kind != MatchKind::none;
}

void rankPageOffer(RankPage *page, const char *path, MatchClass matchClass)
{
    if (rankPageTakesClass(*page, matchClass))
        rankPageOfferRanked(page, rankEntryMatch(path, matchClass, page->context));
}

void rankPageOfferRanked(RankPage *page, const RankedMatch &m)
{
    if (!rankPageTakesClass(*page, m.matchClass) || textLength(m.path) >= HOP_PATH_SIZE)
        return;
    // Drops the threshold itself and whatever earlier pages held. This works only while context
    // and position stay the same between passes.
    if (page->hasThreshold && compareInCycle(*page, m, page->threshold) <= 0)
        return;
    // Where it goes among the page's matches, kept in cycle order.
    int at = page->count;
    while (at > 0) {
        // Only equal rank, last visit and path give 0, so a repeated directory is recognised when
        // it was weighed alike both times.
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
        // Read before the shift below overwrites that entry. With capacity 3, slotOf {0, 1, 2} and
        // at 1, slot 2 is reused and slotOf becomes {0, 2, 1}.
        slot = page->slotOf[page->capacity - 1];  // the last one gives way
    }
    for (int i = page->count - 1; i > at; i--)
        page->slotOf[i] = page->slotOf[i - 1];
    copyText(page->paths[slot], HOP_PATH_SIZE, m.path);
    page->items[slot] = m;
    // The copied item still points at the caller's path, which need not outlive this call.
    page->items[slot].path = page->paths[slot];
    page->slotOf[at] = slot;
}

const RankedMatch &rankPageItem(const RankPage &page, int i)
{
    return page.items[page.slotOf[i]];
}
