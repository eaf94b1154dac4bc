// The one order of directories while they are ranked: of a key's matches
// (f[requent first]), of the recorded directories that l[ist] prints
// without a key, and of the UseFile's entries when the file is written or
// one must give way. A match is weighed once in a context (the time, where
// the key was typed, the order in use); one comparison orders any two. No
// context of place (no anchor) and no class leaves use alone. Pure rules:
// nothing here reads a file.
#pragma once

#include "platform/hopconf.h"
#include "treedb/matcher.h"

// One visit adds USE_VISIT to a recorded score: scores are kept in
// hundredths.
inline constexpr unsigned long USE_VISIT = 100;

// The orders in which the matches of a key can be ranked: by use
// (frecency), by nearness to where the key was typed, or a blend of both.
enum class RankOrder { byUse, byNearness, blend };
inline constexpr int RANK_ORDERS = 3;

struct RankContext {
    unsigned long now;   // for the frecency of recorded directories
    const char *anchor;  // where the key was typed: nearness counts from here (nullptr: nowhere)
    RankOrder order;
};

// The context of the recorded directories alone, without a key or a place:
// by use.
inline RankContext recordedContext(unsigned long now)
{
    return RankContext{now, nullptr, RankOrder::byUse};
}

// One match as the ranking weighs it.
struct RankedMatch {
    const char *path;
    MatchClass matchClass;
    unsigned long score;      // its recorded score in hundredths of a visit; 0: none
    unsigned long frecency;   // frecencyOf its recorded score; 0 when not recorded
    unsigned long lastVisit;  // 0 when not recorded
    int distance;             // treeDistance from the anchor
};

// How strongly a recorded directory is ranked at time now: its score weighed
// by how recent its last visit is (within an hour x4, a day x2, a week x1/2,
// else x1/4). Integers only, so that every build computes the same order.
unsigned long frecencyOf(unsigned long score, unsigned long lastVisit, unsigned long now);

// The steps from a up to the deepest directory that a and b share, and down
// from there to b (names compared as the file system compares them; paths on
// other drives share nothing).
int treeDistance(const char *a, const char *b);

// path (kept by the caller) weighed in context; score and lastVisit are
// its UseFile entry's (score 0: not recorded).
RankedMatch rankMatch(const char *path, MatchClass matchClass, unsigned long score,
                      unsigned long lastVisit, const RankContext &context);

// Negative when a is ranked before b in context, positive when after, 0
// for the same directory: the better class first; then by the order in use
// (by use: frecency, then nearness; by nearness: distance, then frecency;
// the blend: the frecency, with one visit's worth added, halved for every
// step of distance); then the latest visit, then the path (as the file
// system compares names), so that it is a total order.
int compareRanked(const RankedMatch &a, const RankedMatch &b, const RankContext &context);
