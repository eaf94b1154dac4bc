// The one order of directories while they are ranked: of a key's matches
// (f[requent first]), of the recorded directories that l[ist] prints
// without a key, and of the UseFile's entries when the file is written or
// one must give way. Each match gets one score, a weighted sum of features
// (RANK_FEATURE_TABLE: a row a signal); the weights are learned from the
// user's stays (rankLearn) within bounds that keep the classes of unrecorded
// matches in their order. A context without a key or a place (no class, no
// anchor) leaves use alone. Integers only, so that every build computes the
// same order. Pure rules: nothing here reads a file.
#pragma once

#include "platform/hopconf.h"
#include "treedb/matcher.h"

// One visit adds USE_VISIT to a recorded score: scores are kept in
// hundredths.
inline constexpr unsigned long USE_VISIT = 100;

// Features are fixed-point numbers in sixteenths (RANK_UNIT), weights in
// 256ths (RANK_WEIGHT_UNIT), fine enough that a small step on a feature of
// small values still moves its weight; a score is then in RANK_UNIT *
// RANK_WEIGHT_UNIT parts of one.
inline constexpr int RANK_UNIT = 16;
inline constexpr int RANK_WEIGHT_UNIT = 256;

// The features, in the order of RANK_FEATURE_TABLE.
enum class RankFeature { matchClass, frecency, recency, distance, sharedDepth, recorded, moves };
inline constexpr int RANK_FEATURES = 7;

// The longest distance and the deepest shared directory that count (more
// counts as this much).
inline constexpr int RANK_DISTANCE_CAP = 8;
inline constexpr int RANK_SHARED_CAP = 16;

using RankWeights = short[RANK_FEATURES];

struct RankContext {
    unsigned long now;         // for the frecency and recency of recorded directories
    const char *anchor;        // where the key was typed: nearness counts from here (nullptr: nowhere)
    const short *weights;      // RANK_FEATURES of them; nullptr: the starting weights
};

// The context of the recorded directories alone, without a key or a place.
inline RankContext recordedContext(unsigned long now, const short *weights)
{
    return RankContext{now, nullptr, weights};
}

// What one match is weighed by, before the features are computed.
struct RankInput {
    MatchClass matchClass;
    unsigned long score;      // recorded score in hundredths of a visit; 0: not recorded
    unsigned long lastVisit;  // with a score
    unsigned long now;
    unsigned moves;           // how often the user went there from the anchor or above it
    int distance;             // treeDistance from the anchor (0 without one)
    int sharedDepth;          // the components it shares with the anchor (0 without one)
};

// One row of the feature table: its name (as l[ist] v[erbose] and the
// UseFile show it), how it is computed (in sixteenths), the bounds of its
// weight and the weight a new user starts with (in 256ths).
struct RankFeatureRow {
    const char *name;
    int (*compute)(const RankInput &input);
    short lowest, highest, start;
};
extern const RankFeatureRow RANK_FEATURE_TABLE[RANK_FEATURES];

// One match as the ranking weighs it.
struct RankedMatch {
    const char *path;
    MatchClass matchClass;
    unsigned long score;      // its recorded score in hundredths of a visit; 0: none
    unsigned long frecency;   // frecencyOf its recorded score; 0 when not recorded
    unsigned long lastVisit;  // 0 when not recorded
    int distance;             // treeDistance from the anchor
    short features[RANK_FEATURES];
    long rank;                // the weighted sum of the features: higher first
};

// How strongly a recorded directory's use counts at time now: its score
// weighed by how recent its last visit is (within an hour x4, a day x2, a
// week x1/2, else x1/4).
unsigned long frecencyOf(unsigned long score, unsigned long lastVisit, unsigned long now);

// The steps from a up to the deepest directory that a and b share, and down
// from there to b (names compared as the file system compares them; paths on
// other drives share nothing); *shared (may be nullptr) the number of
// components they share.
int treeDistance(const char *a, const char *b, int *shared = nullptr);

// The weighted sum of features under weights (nullptr: the starting ones).
long rankScore(const short *features, const short *weights);

// path (kept by the caller) weighed in context; score and lastVisit are
// its UseFile entry's (score 0: not recorded), moves how often the user
// went there from the anchor or a directory above it.
RankedMatch rankMatch(const char *path, MatchClass matchClass, unsigned long score,
                      unsigned long lastVisit, unsigned moves, const RankContext &context);

// Negative when a is ranked before b, positive when after, 0 for the same
// directory: the higher score first; then the latest visit, then the path
// (as the file system compares names), so that it is a total order.
int compareRanked(const RankedMatch &a, const RankedMatch &b);

// value, in parts of unit, as a decimal number with two places ("-0.50"),
// in out of 16 bytes.
void formatFixed(char *out, long value, long unit = RANK_UNIT);

// The starting weights.
void rankStartWeights(short *weights);

// Puts every weight within its bounds, the class's raised so far that one
// class step outweighs the most that distance and the shared depth can add
// or take: among unrecorded matches (whose other features are all 0) the
// classes keep their order, a whole name, then a prefix, then a piece.
void rankBoundWeights(short *weights);

// One stay: the user stayed at a match of features stay rather than at one
// of features above. Unless stay already scores a margin (one unit) above
// it, a bounded pairwise step (passive-aggressive: just enough to make the
// margin, but at most a sixteenth of the difference of the features, and
// at most half a unit on any weight) moves the weights toward ranking stay above it,
// within their bounds (rankBoundWeights). One stay that ranked below
// several matches makes pairs such steps, each a pairs-th of it, so that a
// stay moves the weights a bounded step however far down it came. true
// when the weights changed.
bool rankLearn(short *weights, const short *stay, const short *above, int pairs = 1);
