// The cycle of a key's matches (ranking_cycle.h), kept a page at a time,
// and the order learned from the user's stays.
#include "treedb/ranking_cycle.h"

#include "treedb/text.h"

namespace {

char thresholdPath[HOP_PATH_SIZE];  // of the page that goes on (rankPageNext)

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

// Counts in right[o] one more stay that RankOrder o had first, for each o
// in outcome.
void countRight(int *right, unsigned char outcome)
{
    for (int o = 0; o < RANK_ORDERS; o++)
        if (outcome & (1u << o))
            right[o]++;
}

} // namespace

RankedMatch rankEntryMatch(const char *path, MatchClass matchClass, const UseEntry *entry,
                           const RankContext &context)
{
    return entry ? rankMatch(path, matchClass, entry->score, entry->lastVisit, context)
                 : rankMatch(path, matchClass, 0, 0, context);
}

RankOrder learnedOrder()
{
    const UseLearned &learned = useFile.learned;
    int right[RANK_ORDERS] = {0, 0, 0};
    // A landing still held is a stay that this run's landing ends (a repeat
    // of its key from there has withdrawn it already): it counts as kept,
    // so that a cycle's first step and the steps after it take one order.
    unsigned char pending;
    bool isPending = heldLandingOutcome(&pending);
    for (int i = isPending && learned.count == USE_LEARNED_MAX ? 1 : 0; i < learned.count; i++)
        countRight(right, learned.outcomes[i]);
    if (isPending)
        countRight(right, pending);
    RankOrder best = RankOrder::blend;
    int most = right[static_cast<int>(RankOrder::blend)];
    if (right[static_cast<int>(RankOrder::byNearness)] > most) {
        best = RankOrder::byNearness;
        most = right[static_cast<int>(RankOrder::byNearness)];
    }
    if (right[static_cast<int>(RankOrder::byUse)] > most)
        best = RankOrder::byUse;
    return best;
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
        page->position = rankEntryMatch(position, positionClass, context);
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
        rankPageOfferRanked(page, rankEntryMatch(path, matchClass, page->context));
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
