// The one order of ranked directories (ranking.h): nearness in the tree,
// frecency, and the comparison that weighs them in the order in use.
#include "treedb/ranking.h"

#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

constexpr unsigned long HOUR = 3600;
constexpr unsigned long DAY = 24 * HOUR;
constexpr unsigned long WEEK = 7 * DAY;

// The end of the component that starts at p (a separator or the text's end).
const char *componentEnd(const char *p)
{
    while (*p && *p != runState.separator)
        p++;
    return p;
}

int componentCount(const char *p)
{
    // Runs of separators count once and a trailing one adds nothing: with '/' as separator,
    // "/a//b/" gives 2.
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
    // Bytes compare as unsigned, so those from 128 up sort after ASCII, and a path sorts before
    // its own extensions because the terminator is lowest.
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(foldedForNames(*a));
        unsigned char y = static_cast<unsigned char>(foldedForNames(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

template <typename T>
int higherFirst(T a, T b)
{
    // Compared rather than subtracted, since a difference of unsigned values would wrap.
    return a == b ? 0 : a > b ? -1 : 1;
}

// 16 times the base-2 logarithm of value (at least 1), the part below one
// taken as a straight line between powers of two.
int log16(unsigned long value)
{
    int whole = 0;
    while (value >> (whole + 1))
        whole++;
    unsigned long power = 1UL << whole;
    // (value - power) / power in sixteenths, without overflow.
    unsigned long fraction = whole >= 4 ? (value - power) >> (whole - 4) : ((value - power) << 4) >> whole;
    return whole * RANK_UNIT + static_cast<int>(fraction);
}

constexpr int RECENCY_SPAN = 32 * RANK_UNIT;  // log2 of the longest age that counts, in sixteenths

int classFeature(const RankInput &in)
{
    switch (in.matchClass.kind) {
    case MatchKind::wholeName:
        return 3 * RANK_UNIT;
    case MatchKind::prefix:
        return 2 * RANK_UNIT;
    case MatchKind::holds:
        return RANK_UNIT;
    case MatchKind::partial:
    case MatchKind::none:
        break;
    }
    return 0;
}

int frecencyFeature(const RankInput &in)
{
    if (!in.score)
        return 0;
    return log16(frecencyOf(in.score, in.lastVisit, in.now) + USE_VISIT) - log16(USE_VISIT);
}

// The log of the time since the last visit, turned round: 0 for none, more
// the more recent.
int recencyFeature(const RankInput &in)
{
    if (!in.score)
        return 0;
    unsigned long age = in.now > in.lastVisit ? in.now - in.lastVisit : 0;
    int log = log16(age + 1);
    return log < RECENCY_SPAN ? RECENCY_SPAN - log : 0;
}

int distanceFeature(const RankInput &in)
{
    return (in.distance < RANK_DISTANCE_CAP ? in.distance : RANK_DISTANCE_CAP) * RANK_UNIT;
}

int sharedFeature(const RankInput &in)
{
    return (in.sharedDepth < RANK_SHARED_CAP ? in.sharedDepth : RANK_SHARED_CAP) * RANK_UNIT;
}

int recordedFeature(const RankInput &in) { return in.score ? RANK_UNIT : 0; }

int movesFeature(const RankInput &in) { return in.score ? log16(in.moves + 1UL) : 0; }

// The margin a stay should be ranked by above what it stayed with, and the
// bounds of one step: at most a sixteenth of the difference of the
// features (RANK_STEP_SHARE), and at most RANK_STEP_MOST on any weight, so
// that one stay never overturns what many taught.
constexpr long RANK_MARGIN = static_cast<long>(RANK_UNIT) * RANK_WEIGHT_UNIT;
constexpr long RANK_STEP_SHARE = 16;
constexpr int RANK_STEP_MOST = RANK_WEIGHT_UNIT / 2;

short clampShort(long value, short lowest, short highest)
{
    return static_cast<short>(value < lowest ? lowest : value > highest ? highest : value);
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

const RankFeatureRow RANK_FEATURE_TABLE[RANK_FEATURES] = {
    // name, compute, lowest and highest weight, starting weight (256ths)
    {"class", classFeature, 0, 32000, 0},  // raised to its floor (rankBoundWeights)
    {"frecency", frecencyFeature, 0, 4096, 512},
    {"recency", recencyFeature, 0, 4096, 256},
    {"distance", distanceFeature, -1024, 0, -192},
    {"shared", sharedFeature, 0, 1024, 128},
    {"recorded", recordedFeature, 0, 32000, 7680},
    {"moves", movesFeature, 0, 4096, 768},
};

int treeDistance(const char *a, const char *b, int *sharedOut)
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
    if (sharedOut)
        *sharedOut = shared;
    return componentCount(a) - shared + componentCount(b) - shared;
}

long rankScore(const short *features, const short *weights)
{
    short start[RANK_FEATURES];
    if (!weights) {
        rankStartWeights(start);
        weights = start;
    }
    long sum = 0;
    for (int i = 0; i < RANK_FEATURES; i++)
        sum += static_cast<long>(weights[i]) * features[i];
    return sum;
}

RankedMatch rankMatch(const char *path, MatchClass matchClass, unsigned long score,
                      unsigned long lastVisit, unsigned moves, const RankContext &context)
{
    RankedMatch m{path, matchClass, 0, 0, 0, 0, {}, 0};
    RankInput in{matchClass, score, score ? lastVisit : 0, context.now, moves, 0, 0};
    if (score) {
        m.score = score;
        m.frecency = frecencyOf(score, lastVisit, context.now);
        m.lastVisit = lastVisit;
    }
    if (context.anchor && context.anchor[0])
        in.distance = m.distance = treeDistance(context.anchor, path, &in.sharedDepth);
    for (int i = 0; i < RANK_FEATURES; i++)
        m.features[i] = static_cast<short>(RANK_FEATURE_TABLE[i].compute(in));
    m.rank = rankScore(m.features, context.weights);
    return m;
}

int compareRanked(const RankedMatch &a, const RankedMatch &b)
{
    int result = higherFirst(a.rank, b.rank);
    if (!result)
        result = higherFirst(a.lastVisit, b.lastVisit);
    if (!result)
        result = comparePaths(a.path, b.path);
    return result;
}

void formatFixed(char *out, long value, long unit)
{
    unsigned long magnitude = static_cast<unsigned long>(value < 0 ? -value : value);
    // At most a score's 2^27 / RANK_UNIT: times 100 it still fits.
    unsigned long hundredths = (magnitude * 100 + static_cast<unsigned long>(unit) / 2) /
                               static_cast<unsigned long>(unit);
    formatText(out, 16, "%s%d.%d%d", value < 0 ? "-" : "", static_cast<int>(hundredths / 100),
               static_cast<int>(hundredths / 10 % 10), static_cast<int>(hundredths % 10));
}

void rankStartWeights(short *weights)
{
    for (int i = 0; i < RANK_FEATURES; i++)
        weights[i] = RANK_FEATURE_TABLE[i].start;
    rankBoundWeights(weights);
}

void rankBoundWeights(short *weights)
{
    for (int i = 0; i < RANK_FEATURES; i++)
        weights[i] = clampShort(weights[i], RANK_FEATURE_TABLE[i].lowest,
                                RANK_FEATURE_TABLE[i].highest);
    // One class step (RANK_UNIT) outweighs the whole span of distance and
    // shared depth: for unrecorded matches nothing else differs.
    const int distance = static_cast<int>(RankFeature::distance);
    const int shared = static_cast<int>(RankFeature::sharedDepth);
    const int matchClass = static_cast<int>(RankFeature::matchClass);
    long floor = 1 - static_cast<long>(weights[distance]) * RANK_DISTANCE_CAP +
                 static_cast<long>(weights[shared]) * RANK_SHARED_CAP;
    if (weights[matchClass] < floor)
        weights[matchClass] = static_cast<short>(floor);
}

bool rankLearn(short *weights, const short *stay, const short *above, int pairs)
{
    long difference[RANK_FEATURES];
    long norm = 0;
    for (int i = 0; i < RANK_FEATURES; i++) {
        difference[i] = static_cast<long>(stay[i]) - above[i];
        norm += difference[i] * difference[i];
    }
    long loss = RANK_MARGIN - (rankScore(stay, weights) - rankScore(above, weights));
    if (loss <= 0 || norm == 0)
        return false;
    short before[RANK_FEATURES];
    // The passive-aggressive step, weights in their units: each moves by
    // difference * loss / norm, but by at most a share of the difference.
    constexpr long SCALE = RANK_WEIGHT_UNIT / RANK_UNIT;
    bool bounded = RANK_STEP_SHARE * loss >= SCALE * norm;
    for (int i = 0; i < RANK_FEATURES; i++) {
        long step = (bounded ? difference[i] * SCALE / RANK_STEP_SHARE
                             : difference[i] * loss / norm) / pairs;
        if (step > RANK_STEP_MOST)
            step = RANK_STEP_MOST;
        if (step < -RANK_STEP_MOST)
            step = -RANK_STEP_MOST;
        before[i] = weights[i];
        weights[i] = static_cast<short>(weights[i] + step);
    }
    rankBoundWeights(weights);
    bool changed = false;
    for (int i = 0; i < RANK_FEATURES; i++)
        changed = changed || weights[i] != before[i];
    return changed;
}
