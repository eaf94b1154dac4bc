// The cycle of a key's matches while they are ranked (f[requent first]):
// the sequence that the landing, l[ist] and the pick list all read a page
// at a time, in the order of ranking.h, every match of the key, whatever
// its class, once. The matcher only says which class a directory makes;
// this module says in which order the matches are landed on.
#pragma once

#include "platform/hopconf.h"
#include "treedb/ranking.h"
#include "treedb/use_file.h"

// path (kept by the caller) weighed in context with its UseFile entry
// (entry nullptr: none) and the moves to it from the anchor of the last
// useMovesFrom.
RankedMatch rankEntryMatch(const char *path, MatchClass matchClass, const UseEntry *entry,
                           const RankContext &context);
inline RankedMatch rankEntryMatch(const char *path, MatchClass matchClass,
                                  const RankContext &context)
{
    return rankEntryMatch(path, matchClass, findUseEntry(path), context);
}

// Where a match stands in the cycle of a key: the matches after the cycle's
// position (the directory the user stands in, when it is one of the key's
// matches) come first, in order, then the others from the top, the position
// itself last. So repeating the key steps through every match once and
// wraps round.
struct RankPage {
    RankContext context;
    bool hasPosition;
    RankedMatch position;  // its path is the caller's
    bool hasThreshold;     // list only what comes after threshold in the cycle
    RankedMatch threshold;
    int capacity;  // slots in the storage below
    int count;
    int *slotOf;  // the page in cycle order, as slots
    RankedMatch *items;
    char (*paths)[HOP_PATH_SIZE];
};

void rankPageBegin(RankPage *page, const RankContext &context, const char *position,
                   MatchClass positionClass);

// The storage of a page of capacity matches.
template <int capacity>
struct RankSlots {
    int slotOf[capacity];
    RankedMatch items[capacity];
    char paths[capacity][HOP_PATH_SIZE];
};

// Starts page for a new pass, kept in slots: the first capacity matches of
// the cycle (from its start); position is the cycle's position, nullptr or
// "" for none (its class is given), which must stay as it is while the page
// is used.
template <int capacity>
void rankPageStart(RankPage *page, RankSlots<capacity> *slots, const RankContext &context,
                   const char *position, MatchClass positionClass)
{
    page->slotOf = slots->slotOf;
    page->items = slots->items;
    page->paths = slots->paths;
    page->capacity = capacity;
    rankPageBegin(page, context, position, positionClass);
}


// Takes the page's last match as the threshold of the next page and empties
// the page; false when the page was not full (the cycle has no more). One
// page at a time goes on so.
bool rankPageNext(RankPage *page);

// Offers one match of any class (path copied if kept).
void rankPageOffer(RankPage *page, const char *path, MatchClass matchClass);

// Whether the page takes a match of matchClass at all (any match of the
// key: every class is in the cycle).
bool rankPageTakesClass(const RankPage &page, MatchClass matchClass);

// rankPageOffer of a match weighed already in a context of the page's time
// and anchor (the pages of one pass share one weighing).
void rankPageOfferRanked(RankPage *page, const RankedMatch &m);

// The page's i-th match in cycle order.
const RankedMatch &rankPageItem(const RankPage &page, int i);
