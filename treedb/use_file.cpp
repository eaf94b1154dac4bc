// The UseFile (use_file.h): reading use.hop, weighing its entries by how
// recent they are, withdrawing a landing passed through, and recording a
// visit under the lock with aging, so that the file stays bounded.
//
// The file, UTF-8 text, one record a line (CR LF or LF), malformed lines
// passed over:
//   SCORE TIME PATH                     a directory visited
//   landing SCORE TIME LENGTH KEY PATH  the last landing of a search
//   from PATH                           where that landing's cycle began
//   offer HASH F1 .. Fn                 a match its cycle offered, best first
//   weight NAME VALUE                   a weight of the ranking (ranking.h)
//   stays COUNT                         the stays the weights learned from
//   move COUNT TIME FROM TO             the moves from one directory to another
// SCORE is in visits with two decimals ("3.25"; the landing's is the score
// before its visit, "0.00" for none), TIME in seconds since 1970, LENGTH the
// key's length in bytes; the fields part at blanks, exactly one blank
// before KEY and before the landing's PATH, and each PATH runs to the line
// end (it may hold blanks and tabs). HASH, FROM and TO are path hashes
// (usePathHash, decimal); F1 .. Fn the offer's features in the table's
// order, in sixteenths, and VALUE a weight, in 256ths (may be negative). The
// landing comes first, its origin and offers right after it, then the
// weights, the stays and the moves, then the entries best first, so that a
// build that holds fewer entries keeps the best. A from line of an earlier
// build (three numbers before its PATH) reads as this one's; its learned
// line is passed over.
#include "treedb/use_file.h"

#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"
#include "treedb/word_match.h"

UseFile useFile;

namespace {

// A line of the file: the landing's is the longest, two texts of a path's
// size and five numbers.
constexpr int LINE_SIZE = 2 * HOP_PATH_SIZE + 64;
// Room for the texts of one update, copied as they may point into
// useFile, which the update reads afresh: the visit, the two keys and the
// path of the withdrawal always fit, and at least one of the longest paths
// that are dropped (mostly all of them); those that do not fit are dropped
// by a later run.
constexpr int STAGE_SIZE = 7 * HOP_PATH_SIZE;

// The index of useFile by path hash: entry index + 1, 0 for a free slot.
struct UseIndex {
    unsigned short slots[HOP_USE_INDEX_SIZE];
};
static_assert(HOP_USE_INDEX_SIZE > HOP_USE_ENTRIES, "the index needs a free slot");
static_assert((HOP_USE_INDEX_SIZE & (HOP_USE_INDEX_SIZE - 1)) == 0, "a power of two");

UseIndex useIndex;
char lineBuffer[LINE_SIZE];
char landingKey[HOP_PATH_SIZE];
char landingPath[HOP_PATH_SIZE];
char landingOrigin[HOP_PATH_SIZE];
int writeOrder[HOP_USE_ENTRIES];

// The texts of one update in text, each an offset there; an empty text is
// one not given or one that cannot be recorded.
struct StagedUpdate {
    bool visitGiven;  // a directory was visited, whether or not it can be recorded
    int visit, landingKey, withdrawKey, withdrawPath, origin;
    int offerCount;
    UseOffer offers[HOP_RANK_OFFERS];
    int dropped[USE_DROP_MAX];
    int droppedCount;
    int used;
    char text[STAGE_SIZE];
};

StagedUpdate staged;

const char *stagedText(int offset) { return staged.text + offset; }

bool holdsLineEnd(const char *text)
{
    for (; *text; text++)
        if (*text == '\n' || *text == '\r')
            return true;
    return false;
}

// Copies text into the stage when it can be recorded (given, not empty,
// without a line end, shorter than a path buffer, fitting); its offset, or
// that of an empty text.
int stageText(const char *text)
{
    StagedUpdate &s = staged;
    int length = textLength(text);
    if (length == 0 || length >= HOP_PATH_SIZE || holdsLineEnd(text) ||
        copyText(s.text + s.used, STAGE_SIZE - s.used, text) != 0)
        return STAGE_SIZE - 1;
    int at = s.used;
    s.used += length + 1;
    return at;
}

void stageUpdate(const UseUpdate &update)
{
    StagedUpdate &s = staged;
    s.used = 0;
    s.text[STAGE_SIZE - 1] = '\0';
    s.visitGiven = update.visit != nullptr;
    s.visit = stageText(update.visit);
    if (!isAbsolutePath(stagedText(s.visit)))
        s.visit = STAGE_SIZE - 1;
    s.landingKey = stageText(update.landingKey);
    s.withdrawKey = stageText(update.withdrawKey);
    s.withdrawPath = stageText(update.withdrawPath);
    s.origin = stageText(update.origin);
    if (!isAbsolutePath(stagedText(s.origin)))
        s.origin = STAGE_SIZE - 1;
    s.offerCount = 0;
    for (int i = 0; i < update.offerCount && i < HOP_RANK_OFFERS; i++)
        s.offers[s.offerCount++] = update.offers[i];
    s.droppedCount = 0;
    for (int i = 0; i < update.droppedCount && i < USE_DROP_MAX; i++)
        s.dropped[s.droppedCount++] = stageText(update.dropped[i]);
}

// ---- numbers in the file ------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at *p (at least one digit) of at most max into
// *value and moves *p past it; false when there is none or it is larger.
bool readNumber(const char **p, unsigned long max, unsigned long *value)
{
    const char *q = *p;
    unsigned long n = 0;
    if (!isDigit(*q))
        return false;
    for (; isDigit(*q); q++) {
        unsigned long digit = static_cast<unsigned long>(*q - '0');
        if (n > max / 10 || n * 10 > max - digit)
            return false;
        n = n * 10 + digit;
    }
    *value = n;
    *p = q;
    return true;
}

// A score in visits ("3", "3.5", "3.25") as hundredths, at most
// USE_SCORE_LIMIT (a larger one, written by hand, counts as the limit).
bool readScore(const char **p, unsigned long *score)
{
    unsigned long visits, hundredths = 0;
    if (!readNumber(p, 9999999, &visits))
        return false;
    if (**p == '.') {
        const char *q = *p + 1;
        if (!isDigit(q[0]))
            return false;
        hundredths = static_cast<unsigned long>(*q++ - '0') * 10;
        if (isDigit(q[0]))
            hundredths += static_cast<unsigned long>(*q++ - '0');
        *p = q;
    }
    unsigned long value = visits * USE_VISIT + hundredths;
    *score = value < USE_SCORE_LIMIT ? value : USE_SCORE_LIMIT;
    return true;
}

// Passes over at least one blank or tab; false when there is none.
bool skipBlanks(const char **p)
{
    const char *q = *p;
    while (*q == ' ' || *q == '\t')
        q++;
    if (q == *p)
        return false;
    *p = q;
    return true;
}

// Writes the digits of value just before end; returns where they begin.
char *digitsBefore(char *end, unsigned long value)
{
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    return end;
}

// value in decimal, in buf of 16 bytes.
const char *numberText(char *buf, unsigned long value)
{
    buf[15] = '\0';
    return digitsBefore(buf + 15, value);
}

// "3.25" for a score of 325 hundredths, in buf of 16 bytes.
const char *scoreText(char *buf, unsigned long score)
{
    char *end = buf + 15;
    *end = '\0';
    *--end = static_cast<char>('0' + score % 10);
    *--end = static_cast<char>('0' + score / 10 % 10);
    *--end = '.';
    return digitsBefore(end, score / USE_VISIT);
}

// ---- the entries in memory --------------------------------------------------------

// Makes entry i findable through the index.
void indexEntry(int i)
{
    unsigned short *slots = useIndex.slots;
    unsigned long at = usePathHash(useFile.entries[i].path) & (HOP_USE_INDEX_SIZE - 1);
    while (slots[at])
        at = (at + 1) & (HOP_USE_INDEX_SIZE - 1);
    slots[at] = static_cast<unsigned short>(i + 1);
}

// Appends an entry; false when useFile has no room for it.
bool addEntry(const char *path, unsigned long score, unsigned long lastVisit)
{
    UseFile &f = useFile;
    int size = textLength(path) + 1;
    if (f.count >= HOP_USE_ENTRIES || size > HOP_USE_POOL_SIZE - f.poolUsed)
        return false;
    char *text = f.pool + f.poolUsed;
    copyText(text, size, path);
    f.poolUsed += size;
    f.entries[f.count++] = UseEntry{text, score, lastVisit};
    indexEntry(f.count - 1);
    return true;
}

// Removes the entries whose path was set to nullptr, packing the pool. The
// entries lie in the pool in their order, so one pass moves every text down.
void packEntries()
{
    UseFile &f = useFile;
    int kept = 0;
    int used = 0;
    for (int i = 0; i < f.count; i++) {
        UseEntry entry = f.entries[i];
        if (!entry.path)
            continue;
        char *to = f.pool + used;
        const char *from = entry.path;
        int at = 0;
        do
            to[at] = from[at];
        while (from[at++]);
        used += at;
        entry.path = to;
        f.entries[kept++] = entry;
    }
    f.count = kept;
    f.poolUsed = used;
    indexUseFile();
}

// Weighs each entry of useFile (none being removed) once at time now, as
// the recorded directories are ordered without a key or a place
// (ranking.h).
void weighEntries(RankedMatch *weighed, unsigned long now)
{
    const UseFile &f = useFile;
    const RankContext context = recordedContext(now, f.weights);
    const MatchClass none{MatchKind::none, 0};
    for (int i = 0; i < f.count; i++) {
        const UseEntry &e = f.entries[i];
        weighed[i] = rankMatch(e.path, none, e.score, e.lastVisit, 0, context);
    }
}

// Drops the lowest-ranked entries until one more of size bytes fits.
void makeRoom(int size, unsigned long now)
{
    UseFile &f = useFile;
    int count = f.count;
    int used = f.poolUsed;
    if (count < HOP_USE_ENTRIES && size <= HOP_USE_POOL_SIZE - used)
        return;
    int order[HOP_USE_ENTRIES];
    orderUseEntries(order, now);
    while (count > 0 && (count >= HOP_USE_ENTRIES || size > HOP_USE_POOL_SIZE - used)) {
        UseEntry &lowest = f.entries[order[--count]];
        used -= textLength(lowest.path) + 1;
        lowest.path = nullptr;
    }
    if (count != f.count)
        packEntries();
}

// a * b / c rounded down, for a <= c < 2^31, in 32 bits: b's bits are
// taken from the highest, the running product kept as a multiple of c and
// a remainder below c.
unsigned long scaled(unsigned long a, unsigned long b, unsigned long c)
{
    unsigned long quotient = 0, remainder = 0;
    for (int bit = 31; bit >= 0; bit--) {
        quotient <<= 1;
        remainder <<= 1;
        if (remainder >= c) {
            remainder -= c;
            quotient++;
        }
        if ((b >> bit) & 1) {
            remainder += a;
            if (remainder >= c) {
                remainder -= c;
                quotient++;
            }
        }
    }
    return quotient;
}

// When the scores together pass USE_SCORE_LIMIT, scales each down so that
// they make nine tenths of it and drops those that fall below the floor,
// except kept (the entry just visited), which keeps at least the floor. The
// held landing's score before is scaled alike, and below the floor counts
// as none. true when anything changed.
bool ageScores(UseEntry *kept)
{
    UseFile &f = useFile;
    unsigned long total = 0;
    for (int i = 0; i < f.count; i++)
        total += f.entries[i].score;
    if (total <= USE_SCORE_LIMIT)
        return false;
    const unsigned long target = USE_SCORE_LIMIT - USE_SCORE_LIMIT / 10;
    bool dropped = false;
    for (int i = 0; i < f.count; i++) {
        UseEntry &entry = f.entries[i];
        entry.score = scaled(entry.score, target, total);
        if (entry.score >= USE_SCORE_FLOOR)
            continue;
        if (&entry == kept) {
            entry.score = USE_SCORE_FLOOR;
        } else {
            entry.path = nullptr;
            dropped = true;
        }
    }
    UseLanding &landing = f.landing;
    if (landing.held && landing.scoreBefore > 0) {
        unsigned long before = landing.scoreBefore < total ? landing.scoreBefore : total;
        landing.scoreBefore = scaled(before, target, total);
        if (landing.scoreBefore < USE_SCORE_FLOOR)
            landing.scoreBefore = landing.visitBefore = 0;
    }
    if (dropped)
        packEntries();
    return true;
}

void holdLanding(const char *key, const char *path, unsigned long scoreBefore,
                 unsigned long visitBefore)
{
    UseLanding &landing = useFile.landing;
    landing = UseLanding{};
    landing.origin = "";
    if (copyText(landingKey, HOP_PATH_SIZE, key) != 0 ||
        copyText(landingPath, HOP_PATH_SIZE, path) != 0)
        return;
    landing.held = 1;
    landing.key = landingKey;
    landing.path = landingPath;
    landing.scoreBefore = scoreBefore;
    landing.visitBefore = visitBefore;
}

// Where the held landing's cycle began.
void holdOrigin(const char *origin)
{
    UseLanding &landing = useFile.landing;
    if (!landing.held || copyText(landingOrigin, HOP_PATH_SIZE, origin) != 0)
        return;
    landing.origin = landingOrigin;
}

// ---- moves ---------------------------------------------------------------------

// The moves that count from the anchor of useMovesFrom: their indexes.
int nearMoves[HOP_USE_MOVES];
int nearMoveCount;

// Counts one move from one path hash to another at time now; a full table
// first drops its move of the lowest count (then the oldest).
void countMove(unsigned long from, unsigned long to, unsigned long now)
{
    UseFile &f = useFile;
    if (from == to)
        return;
    for (int i = 0; i < f.moveCount; i++)
        if (f.moves[i].from == from && f.moves[i].to == to) {
            if (f.moves[i].count < 0xFFFFUL)
                f.moves[i].count++;
            f.moves[i].lastTime = now;
            return;
        }
    int at = f.moveCount;
    if (at == HOP_USE_MOVES) {
        at = 0;
        for (int i = 1; i < f.moveCount; i++) {
            const UseMove &m = f.moves[i], &low = f.moves[at];
            if (m.count < low.count || (m.count == low.count && m.lastTime < low.lastTime))
                at = i;
        }
    } else {
        f.moveCount++;
    }
    f.moves[at] = UseMove{from, to, 1, now};
}

// Removes the moves to and from path hash.
void dropMoves(unsigned long hash)
{
    UseFile &f = useFile;
    int kept = 0;
    for (int i = 0; i < f.moveCount; i++)
        if (f.moves[i].from != hash && f.moves[i].to != hash)
            f.moves[kept++] = f.moves[i];
    f.moveCount = kept;
}

// The directory visited last, of all that useFile records (nullptr: none).
const char *latestVisit()
{
    const UseFile &f = useFile;
    const UseEntry *latest = nullptr;
    for (int i = 0; i < f.count; i++)
        if (f.entries[i].path && (!latest || f.entries[i].lastVisit > latest->lastVisit))
            latest = &f.entries[i];
    return latest ? latest->path : nullptr;
}

// ---- learning from a stay -------------------------------------------------------------

// The key as a search measures it: the trailing wildcard that landingKeyOf
// added taken off again (*prefixOnly then set: no whole name counts).
WordKey measureLandingKey(char *key, bool *prefixOnly)
{
    int length = textLength(key);
    *prefixOnly = length > 1 && key[length - 1] == runState.wildcard;
    if (*prefixOnly)
        key[length - 1] = '\0';
    return measureWords(key);
}

// The class that path makes with the held landing's key.
MatchClass landingClassOf(const char *path)
{
    char key[HOP_PATH_SIZE];
    copyText(key, HOP_PATH_SIZE, useFile.landing.key);
    bool prefixOnly;
    const WordKey words = measureLandingKey(key, &prefixOnly);
    MatchClass found = classifyWords(path, textLength(path), words);
    if (prefixOnly && found.kind == MatchKind::wholeName)
        found.kind = MatchKind::prefix;
    return found;
}

// The features that path, of class found, has from the held landing's
// origin at time now.
void liveFeatures(const char *path, MatchClass found, unsigned long now, short *features)
{
    const UseLanding &landing = useFile.landing;
    const UseEntry *entry = findUseEntry(path);
    useMovesFrom(landing.origin);
    const RankContext context{now, landing.origin, useFile.weights};
    RankedMatch m = rankMatch(path, found, entry ? entry->score : 0, entry ? entry->lastVisit : 0,
                              useMovesTo(path), context);
    for (int i = 0; i < RANK_FEATURES; i++)
        features[i] = m.features[i];
}

// The held landing ends; visit (nullptr: none), the directory visited now,
// with a key when keyed. A landing with offers is a stay: with the
// landing, or, for a visit without a key elsewhere that is one of the
// key's matches, with that directory. The weights step toward ranking the
// stay above every offer that ranked above it (a stay ranked first, above
// the second by a margin), and the move from the origin counts. Returns
// the stay's path hash, 0 when there was none.
unsigned long endLanding(const char *visit, bool keyed, unsigned long now)
{
    UseFile &f = useFile;
    UseLanding &landing = f.landing;
    unsigned long stayHash = 0;
    if (HOP_RANK_LEARNS && landing.held && landing.origin[0] && landing.offerCount > 0) {
        const char *stay = landing.path;
        MatchClass found{MatchKind::none, 0};
        if (visit && !keyed && compareNames(visit, landing.path) != 0) {
            found = landingClassOf(visit);
            if (found.kind != MatchKind::none)
                stay = visit;
        }
        stayHash = usePathHash(stay);
        int rank = 0;
        while (rank < landing.offerCount && landing.offers[rank].hash != stayHash)
            rank++;
        short features[RANK_FEATURES];
        bool known = rank < landing.offerCount;
        if (known) {
            for (int i = 0; i < RANK_FEATURES; i++)
                features[i] = landing.offers[rank].features[i];
        } else if (stay == visit) {
            liveFeatures(stay, found, now, features);
        }
        if (known || stay == visit) {
            for (int above = 0; above < rank; above++)
                rankLearn(f.weights, features, landing.offers[above].features, rank);
            if (rank == 0 && landing.offerCount > 1)
                rankLearn(f.weights, features, landing.offers[1].features);
            f.stays++;
        }
        countMove(usePathHash(landing.origin), stayHash, now);
    }
    landing = UseLanding{};
    landing.origin = "";
    return stayHash;
}

// ---- reading and writing ------------------------------------------------------------

// Whether line is one of what the ranking learned (readLearning's kinds).
bool isLearningLine(const char *line)
{
    static const char *const kinds[] = {"offer ", "weight ", "stays ", "move "};
    for (const char *kind : kinds)
        if (startsWithIgnoringCase(line, kind, textLength(kind)))
            return true;
    return false;
}

// Reads a signed number (at most max either way) at *p.
bool readSigned(const char **p, unsigned long max, long *value)
{
    bool negative = **p == '-';
    if (negative)
        (*p)++;
    unsigned long n;
    if (!readNumber(p, max, &n))
        return false;
    *value = negative ? -static_cast<long>(n) : static_cast<long>(n);
    return true;
}

// A line of what the ranking learned (offer, weight, stays, move) into
// useFile; false when it is none of them or malformed.
bool readLearning(const char *p)
{
    UseFile &f = useFile;
    unsigned long a, b, c, d;
    long value;
    if (startsWithIgnoringCase(p, "offer ", 6)) {
        // The held landing's, after its origin.
        p += 6;
        UseLanding &landing = f.landing;
        if (!landing.held || !landing.origin[0] || landing.offerCount >= HOP_RANK_OFFERS ||
            !readNumber(&p, 0xFFFFFFFFUL, &a))
            return false;
        UseOffer offer{a, {}};
        for (int i = 0; i < RANK_FEATURES; i++)
            if (*p++ != ' ' || !readSigned(&p, 0x7FFF, &value))
                return false;
            else
                offer.features[i] = static_cast<short>(value);
        if (*p)
            return false;
        landing.offers[landing.offerCount++] = offer;
        return true;
    }
    if (startsWithIgnoringCase(p, "weight ", 7)) {
        p += 7;
        for (int i = 0; i < RANK_FEATURES; i++) {
            const char *name = RANK_FEATURE_TABLE[i].name;
            int length = textLength(name);
            const char *q = p + length;
            if (startsWithIgnoringCase(p, name, length) && *q++ == ' ' &&
                readSigned(&q, 0x7FFF, &value) && !*q) {
                f.weights[i] = static_cast<short>(value);
                return true;
            }
        }
        return false;
    }
    if (startsWithIgnoringCase(p, "stays ", 6)) {
        p += 6;
        if (!readNumber(&p, 0xFFFFFFFFUL, &a) || *p)
            return false;
        f.stays = a;
        return true;
    }
    if (startsWithIgnoringCase(p, "move ", 5)) {
        p += 5;
        if (!readNumber(&p, 0xFFFFUL, &a) || *p++ != ' ' || !readNumber(&p, 0xFFFFFFFFUL, &b) ||
            *p++ != ' ' || !readNumber(&p, 0xFFFFFFFFUL, &c) || *p++ != ' ' ||
            !readNumber(&p, 0xFFFFFFFFUL, &d) || *p || a == 0)
            return false;
        if (f.moveCount < HOP_USE_MOVES)
            f.moves[f.moveCount++] = UseMove{c, d, a, b};
        return true;
    }
    return false;
}

// One line of the file, without its line end, into useFile (a landing's key
// is cut off in line); false when it is malformed.
bool readRecord(char *line)
{
    const char *p = line;
    UseFile &f = useFile;
    if (startsWithIgnoringCase(p, "from ", 5)) {
        // The held landing's origin: right after the landing (an earlier
        // build's, three numbers before it).
        p += 5;
        unsigned long choice;
        for (int o = 0; o < 3 && readNumber(&p, 0xFFFFFFFFUL, &choice); o++)
            if (*p++ != ' ')
                return false;
        if (!f.landing.held || f.landing.origin[0] || !isAbsolutePath(p) ||
            textLength(p) >= HOP_PATH_SIZE)
            return false;
        holdOrigin(p);
        return true;
    }
    if (startsWithIgnoringCase(p, "learned ", 8))
        return true;  // an earlier build's: nothing this one uses
    if constexpr (HOP_RANK_LEARNS)
        if (readLearning(p))
            return true;
    bool isLanding = startsWithIgnoringCase(p, "landing", 7) && (p[7] == ' ' || p[7] == '\t');
    if (isLanding) {
        p += 7;
        skipBlanks(&p);
    }
    unsigned long score, time;
    if (!readScore(&p, &score) || !skipBlanks(&p) || !readNumber(&p, 0xFFFFFFFFUL, &time) ||
        !skipBlanks(&p))
        return false;
    if (!isLanding) {
        if (score == 0 || !isAbsolutePath(p) || textLength(p) >= HOP_PATH_SIZE)
            return false;
        if (!addEntry(p, score, time))
            f.heldBack = true;  // left out: useFile is full
        return true;
    }
    unsigned long keyLength;
    if (!readNumber(&p, HOP_PATH_SIZE - 1, &keyLength) || *p++ != ' ')
        return false;
    const char *key = p;
    for (unsigned long i = 0; i < keyLength; i++)
        if (!*p++)
            return false;
    if (keyLength == 0 || *p != ' ' || !isAbsolutePath(p + 1) ||
        textLength(p + 1) >= HOP_PATH_SIZE || useFile.landing.held)
        return false;
    line[p - line] = '\0';
    holdLanding(key, p + 1, score, score ? time : 0);
    return true;
}

// A signed number in decimal, in buf of 16 bytes.
const char *signedText(char *buf, long value)
{
    char *text = digitsBefore(buf + 15, static_cast<unsigned long>(value < 0 ? -value : value));
    buf[15] = '\0';
    if (value < 0)
        *--text = '-';
    return text;
}

// The offers, weights, stays and moves; nonzero when a write failed.
int writeLearning(TextFile *file)
{
    const UseFile &f = useFile;
    char a[16], b[16], c[16], d[16];
    int failed = 0;
    if (f.landing.held && f.landing.origin[0])
        for (int i = 0; i < f.landing.offerCount; i++) {
            const UseOffer &offer = f.landing.offers[i];
            failed |= printFile(file, "offer %s", numberText(a, offer.hash));
            for (int j = 0; j < RANK_FEATURES; j++)
                failed |= printFile(file, " %s", signedText(a, offer.features[j]));
            failed |= printFile(file, "\n");
        }
    // The weights once they are not the starting ones.
    short start[RANK_FEATURES];
    rankStartWeights(start);
    bool learned = false;
    for (int i = 0; i < RANK_FEATURES; i++)
        learned = learned || f.weights[i] != start[i];
    for (int i = 0; i < RANK_FEATURES && learned; i++)
        failed |= printFile(file, "weight %s %s\n", RANK_FEATURE_TABLE[i].name,
                            signedText(a, f.weights[i]));
    if (f.stays)
        failed |= printFile(file, "stays %s\n", numberText(a, f.stays));
    for (int i = 0; i < f.moveCount && !failed; i++) {
        const UseMove &m = f.moves[i];
        failed |= printFile(file, "move %s %s %s %s\n", numberText(a, m.count),
                            numberText(b, m.lastTime), numberText(c, m.from), numberText(d, m.to));
    }
    return failed;
}

bool writeRecords(TextFile *file, unsigned long now)
{
    UseFile &f = useFile;
    char score[16];
    char time[16];
    int failed = 0;
    if (f.landing.held)
        failed |= printFile(file, "landing %s %s %d %s %s\n",
                            scoreText(score, f.landing.scoreBefore),
                            numberText(time, f.landing.visitBefore),
                            textLength(f.landing.key), f.landing.key, f.landing.path);
    if (f.landing.held && f.landing.origin[0])
        failed |= printFile(file, "from %s\n", f.landing.origin);
    if constexpr (HOP_RANK_LEARNS)
        failed |= writeLearning(file);
    orderUseEntries(writeOrder, now);
    for (int i = 0; i < f.count && !failed; i++) {
        const UseEntry &entry = f.entries[writeOrder[i]];
        failed |= printFile(file, "%s %s %s\n", scoreText(score, entry.score),
                            numberText(time, entry.lastVisit), entry.path);
    }
    return failed == 0;
}

// Replaces the file with useFile; false when it stays as it was.
bool writeUseFile(unsigned long now)
{
    TextFile *file = openTextFile(dataFiles.useFilePath, FileMode::replace);
    if (!file)
        return false;
    if (!writeRecords(file, now)) {
        discardTextFile(file);
        return false;
    }
    return closeTextFile(file) == 0;
}

// Applies the staged update to useFile at time now; true when it changed.
bool applyUpdate(unsigned long now)
{
    StagedUpdate &s = staged;
    UseFile &f = useFile;
    const char *visit = stagedText(s.visit);
    const char *key = stagedText(s.landingKey);
    bool changed = withdrawLanding(stagedText(s.withdrawKey), stagedText(s.withdrawPath));
    UseEntry *entry;
    bool dropped = false;
    for (int i = 0; i < s.droppedCount; i++) {
        const char *path = stagedText(s.dropped[i]);
        if (path[0] && (entry = findUseEntry(path)) != nullptr) {
            entry->path = nullptr;
            dropped = true;
        }
        if (path[0] && HOP_RANK_LEARNS) {
            int before = f.moveCount;
            dropMoves(usePathHash(path));
            dropped = dropped || f.moveCount != before;
        }
        if (f.landing.held && compareNames(f.landing.path, path) == 0) {
            f.landing = UseLanding{};
            f.landing.origin = "";
            changed = true;  // written even when no entry named it
        }
    }
    if (dropped)
        packEntries();
    changed = changed || dropped;
    if (!visit[0]) {
        // A directory that cannot be recorded was visited: the landing held
        // is no longer the last one.
        if (s.visitGiven && f.landing.held) {
            endLanding(nullptr, false, now);
            changed = true;
        }
        return changed;
    }
    // The shell's hook seeing hop's own landing: counted already.
    if (!key[0] && f.landing.held && compareNames(f.landing.path, visit) == 0)
        return changed;
    // A visit without a key moves from the directory visited last; a
    // search's landing counts its move once the user stays.
    const char *latest = HOP_RANK_LEARNS && !key[0] ? latestVisit() : nullptr;
    unsigned long fromHash = latest ? usePathHash(latest) : 0;
    unsigned long stayHash = endLanding(visit, key[0] != 0, now);
    unsigned long visitHash = usePathHash(visit);
    if (fromHash && stayHash != visitHash)
        countMove(fromHash, visitHash, now);
    entry = findUseEntry(visit);
    unsigned long scoreBefore = entry ? entry->score : 0;
    unsigned long visitBefore = entry ? entry->lastVisit : 0;
    if (entry) {
        entry->score += USE_VISIT;
        entry->lastVisit = now;
    } else {
        makeRoom(textLength(visit) + 1, now);
        if (!addEntry(visit, USE_VISIT, now))
            return true;
        entry = &f.entries[f.count - 1];
    }
    if (key[0]) {
        holdLanding(key, visit, scoreBefore, visitBefore);
        if (stagedText(s.origin)[0] && f.landing.held) {
            holdOrigin(stagedText(s.origin));
            f.landing.offerCount = s.offerCount;
            for (int i = 0; i < s.offerCount; i++)
                f.landing.offers[i] = s.offers[i];
        }
    }
    ageScores(entry);
    return true;
}

// loadUseFile; false when the file is there but cannot be read (an update
// must then leave it alone).
bool readUseFile()
{
    UseFile &f = useFile;
    f.count = 0;
    f.poolUsed = 0;
    f.landing = UseLanding{};
    f.landing.origin = "";
    rankStartWeights(f.weights);
    f.stays = 0;
    f.moveCount = 0;
    f.heldBack = false;
    indexUseFile();
    TextFile *file = openTextFile(dataFiles.useFilePath, FileMode::read);
    if (!file)
        return !fileExists(dataFiles.useFilePath);
    bool inLongLine = false;  // passing over the rest of a line too long to be one
    int length;
    while (readTextLine(file, lineBuffer, LINE_SIZE, &length)) {
        bool ended = lineBuffer[length - 1] == '\n';
        bool whole = ended || length < LINE_SIZE - 1;
        if (inLongLine || !whole) {
            inLongLine = !ended;
            continue;
        }
        if (ended)
            lineBuffer[--length] = '\0';
        if (textLength(lineBuffer) == length)  // else a NUL byte: malformed
            readRecord(lineBuffer);
        if (!HOP_RANK_LEARNS && isLearningLine(lineBuffer))
            f.heldBack = true;  // what another build learned: this one keeps none of it
    }
    closeTextFile(file);
    rankBoundWeights(f.weights);  // a file written by hand may hold any
    return true;
}

} // namespace

void loadUseFile() { readUseFile(); }

void orderUseEntries(int *order, unsigned long now)
{
    // Each entry weighed once, then a Shell sort (the order is total: no
    // two entries are the same directory).
    UseFile &f = useFile;
    RankedMatch weighed[HOP_USE_ENTRIES];
    weighEntries(weighed, now);
    for (int i = 0; i < f.count; i++)
        order[i] = i;
    for (int gap = f.count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < f.count; i++) {
            int moving = order[i];
            int at = i;
            for (; at >= gap && compareRanked(weighed[order[at - gap]], weighed[moving]) > 0;
                 at -= gap)
                order[at] = order[at - gap];
            order[at] = moving;
        }
}

UseEntry *findUseEntry(const char *path)
{
    const unsigned short *slots = useIndex.slots;
    unsigned long at = usePathHash(path) & (HOP_USE_INDEX_SIZE - 1);
    for (; slots[at]; at = (at + 1) & (HOP_USE_INDEX_SIZE - 1)) {
        int i = slots[at] - 1;
        const char *entryPath = i < useFile.count ? useFile.entries[i].path : nullptr;
        if (entryPath && compareNames(entryPath, path) == 0)  // nullptr: being removed
            return &useFile.entries[i];
    }
    return nullptr;
}

void learnHeldStay()
{
    if (HOP_RANK_LEARNS && useFile.landing.held)
        endLanding(nullptr, true, currentTime());
}

void useMovesFrom(const char *anchor)
{
    nearMoveCount = 0;
    if (!HOP_RANK_LEARNS || isEmptyText(anchor))
        return;
    // The hashes of the anchor and of each directory above it.
    constexpr int MOST_ABOVE = HOP_PATH_SIZE / 2;
    unsigned long above[MOST_ABOVE];
    int count = 0;
    char path[HOP_PATH_SIZE];
    if (copyText(path, HOP_PATH_SIZE, anchor) != 0)
        return;
    int length = textLength(path);
    for (int end = length; end > 0 && count < MOST_ABOVE; end--) {
        if (end < length && path[end] != runState.separator)
            continue;
        char held = path[end];
        path[end] = '\0';
        above[count++] = usePathHash(path);
        path[end] = held;
    }
    const UseFile &f = useFile;
    for (int i = 0; i < f.moveCount; i++)
        for (int a = 0; a < count; a++)
            if (f.moves[i].from == above[a]) {
                nearMoves[nearMoveCount++] = i;
                break;
            }
}

unsigned useMovesTo(const char *path)
{
    if (!HOP_RANK_LEARNS || nearMoveCount == 0)
        return 0;
    unsigned long hash = usePathHash(path);
    unsigned long count = 0;
    for (int i = 0; i < nearMoveCount; i++)
        if (useFile.moves[nearMoves[i]].to == hash)
            count += useFile.moves[nearMoves[i]].count;
    return static_cast<unsigned>(count);
}

void indexUseFile()
{
    for (int i = 0; i < HOP_USE_INDEX_SIZE; i++)
        useIndex.slots[i] = 0;
    for (int i = 0; i < useFile.count; i++)
        if (useFile.entries[i].path)
            indexEntry(i);
}

unsigned long usePathHash(const char *path)
{
    unsigned long hash = 2166136261UL;
    for (; *path; path++) {
        char c = foldedForNames(*path);
        hash = ((hash ^ static_cast<unsigned char>(c)) * 16777619UL) & 0xFFFFFFFFUL;
    }
    return hash;
}


bool holdsLanding(const char *key, const char *directory)
{
    const UseLanding &landing = useFile.landing;
    return landing.held && !isEmptyText(key) && !isEmptyText(directory) &&
           compareByCase(landing.key, key) == 0 && compareNames(landing.path, directory) == 0;
}

bool withdrawLanding(const char *key, const char *currentDirectory)
{
    UseLanding &landing = useFile.landing;
    if (!holdsLanding(key, currentDirectory))
        return false;
    if (UseEntry *entry = findUseEntry(landing.path)) {
        if (landing.scoreBefore == 0) {
            entry->path = nullptr;
            packEntries();
        } else {
            entry->score = landing.scoreBefore;
            entry->lastVisit = landing.visitBefore;
        }
    }
    landing = UseLanding{};
    landing.origin = "";
    return true;
}

void updateUseFile(const UseUpdate &update)
{
    if (isEmptyText(dataFiles.useFilePath) || isEmptyText(dataFiles.useLockPath))
        return;
    stageUpdate(update);
    FileLock *lock = lockFile(dataFiles.useLockPath, USE_LOCK_WAIT_MS);
    if (!lock)
        return;
    unsigned long now = currentTime();
    if (readUseFile()) {
        if (!HOP_USE_KEEPS_ALL && useFile.heldBack)
            printErr("hop: The UseFile holds more than this hop keeps; the visit is not "
                     "recorded.\n");
        else if (applyUpdate(now) && !writeUseFile(now))
            readUseFile();
    }
    unlockFile(lock);
}

UseEntry *addUseEntry(const char *path, unsigned long score, unsigned long lastVisit)
{
    int length = textLength(path);
    if (score == 0 || length == 0 || length >= HOP_PATH_SIZE || holdsLineEnd(path) ||
        !isAbsolutePath(path) || !addEntry(path, score, lastVisit))
        return nullptr;
    return &useFile.entries[useFile.count - 1];
}

UseChangeResult changeUseFile(UseChange change, void *context)
{
    if (!HOP_IMPORT || isEmptyText(dataFiles.useFilePath) || isEmptyText(dataFiles.useLockPath))
        return UseChangeResult::notWritten;
    FileLock *lock = lockFile(dataFiles.useLockPath, USE_LOCK_WAIT_MS);
    if (!lock)
        return UseChangeResult::notLocked;
    unsigned long now = currentTime();
    UseChangeResult result = UseChangeResult::unchanged;
    if (!readUseFile())
        result = UseChangeResult::notRead;
    else if (change(context, now))
        result = writeUseFile(now) ? UseChangeResult::written : UseChangeResult::notWritten;
    if (result == UseChangeResult::notWritten)
        readUseFile();
    unlockFile(lock);
    return result;
}
