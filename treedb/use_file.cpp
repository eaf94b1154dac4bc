// The UseFile (use_file.h): reading use.hop, weighing its entries by how
// recent they are, withdrawing a landing passed through, and recording a
// visit under the lock with aging, so that the file stays bounded.
//
// The file, UTF-8 text, one record a line (CR LF or LF), malformed lines
// passed over:
//   SCORE TIME PATH                     a directory visited
//   landing SCORE TIME LENGTH KEY PATH  the last landing of a search
//   from USE NEAR BLEND PATH            where that landing's cycle began
//   learned OUTCOMES                    what the user stayed with lately
// SCORE is in visits with two decimals ("3.25"; the landing's is the score
// before its visit, "0.00" for none), TIME in seconds since 1970, LENGTH the
// key's length in bytes; the fields part at blanks, exactly one blank
// before KEY and before the landing's PATH, and each PATH runs to the line
// end (it may hold blanks and tabs). USE, NEAR and BLEND are the path
// hashes of what each order would have landed on first (decimal), OUTCOMES
// one digit a stay, oldest first (bit 0: by use, 1: by nearness, 2: the
// blend had it first). The landing comes first, its origin right after it,
// then what was learned, then the entries by frecency, highest first, so
// that a build that holds fewer entries keeps the best. A build that knows
// no from or learned line passes them over as malformed.
#include "treedb/use_file.h"

#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

UseFile useFile;

namespace {

constexpr unsigned long HOUR = 3600;
constexpr unsigned long DAY = 24 * HOUR;
constexpr unsigned long WEEK = 7 * DAY;
// A line of the file: the landing's is the longest, two texts of a path's
// size and five numbers.
constexpr int LINE_SIZE = 2 * HOP_PATH_SIZE + 64;
// Room for the texts of one update, copied as they may point into
// useFile, which the update reads afresh: the visit, the two keys and the
// path of the withdrawal always fit, and at least one of the longest paths
// that are dropped (mostly all of them); those that do not fit are dropped
// by a later run.
constexpr int STAGE_SIZE = 7 * HOP_PATH_SIZE;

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
    unsigned long firstChoice[RANK_ORDERS];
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
    for (int o = 0; o < RANK_ORDERS; o++)
        s.firstChoice[o] = update.firstChoice[o];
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
}

// True when a ranks below b at time now: lower frecency, then an older
// visit.
bool ranksBelow(const UseEntry &a, const UseEntry &b, unsigned long now)
{
    unsigned long fa = frecencyOf(a, now), fb = frecencyOf(b, now);
    if (fa != fb)
        return fa < fb;
    return a.lastVisit < b.lastVisit;
}

// Drops the lowest-ranked entries until one more of size bytes fits.
void makeRoom(int size, unsigned long now)
{
    UseFile &f = useFile;
    int count = f.count;
    int used = f.poolUsed;
    while (count > 0 && (count >= HOP_USE_ENTRIES || size > HOP_USE_POOL_SIZE - used)) {
        int lowest = -1;
        for (int i = 0; i < f.count; i++)
            if (f.entries[i].path &&
                (lowest < 0 || ranksBelow(f.entries[i], f.entries[lowest], now)))
                lowest = i;
        used -= textLength(f.entries[lowest].path) + 1;
        f.entries[lowest].path = nullptr;
        count--;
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
    if (copyText(landingKey, HOP_PATH_SIZE, key) != 0 ||
        copyText(landingPath, HOP_PATH_SIZE, path) != 0)
        return;
    landing = UseLanding{1, landingKey, landingPath, scoreBefore, visitBefore, "", {0, 0, 0}};
}

// Where the held landing's cycle began, and each order's first choice from
// there.
void holdOrigin(const char *origin, const unsigned long *firstChoice)
{
    UseLanding &landing = useFile.landing;
    if (!landing.held || copyText(landingOrigin, HOP_PATH_SIZE, origin) != 0)
        return;
    landing.origin = landingOrigin;
    for (int o = 0; o < RANK_ORDERS; o++)
        landing.firstChoice[o] = firstChoice[o];
}

// Whether the held landing is one to learn from (it has an origin), and
// then in *outcome the orders that had it first.
bool heldOutcome(unsigned char *outcome)
{
    const UseLanding &landing = useFile.landing;
    if (!landing.held || !landing.origin || !landing.origin[0])
        return false;
    unsigned long hash = usePathHash(landing.path);
    *outcome = 0;
    for (int o = 0; o < RANK_ORDERS; o++)
        if (landing.firstChoice[o] == hash)
            *outcome = static_cast<unsigned char>(*outcome | (1u << o));
    return true;
}

// Counts in right[o] one more stay that RankOrder o had first, for each o
// in outcome.
void countRight(int *right, unsigned char outcome)
{
    for (int o = 0; o < RANK_ORDERS; o++)
        if (outcome & (1u << o))
            right[o]++;
}

// Ends the held landing, which the user stayed with: the orders that had it
// first are noted in what was learned, the oldest outcome giving way.
void endLanding()
{
    UseFile &f = useFile;
    UseLanding &landing = f.landing;
    unsigned char outcome;
    if (heldOutcome(&outcome)) {
        UseLearned &learned = f.learned;
        if (learned.count == USE_LEARNED_MAX) {
            for (int i = 1; i < USE_LEARNED_MAX; i++)
                learned.outcomes[i - 1] = learned.outcomes[i];
            learned.count--;
        }
        learned.outcomes[learned.count++] = outcome;
    }
    landing = UseLanding{};
}

// ---- reading and writing ------------------------------------------------------------

// One line of the file, without its line end, into useFile (a landing's key
// is cut off in line); false when it is malformed.
bool readRecord(char *line)
{
    const char *p = line;
    if (startsWithIgnoringCase(p, "from ", 5)) {
        // The held landing's origin: right after the landing.
        p += 5;
        unsigned long choice[RANK_ORDERS];
        for (int o = 0; o < RANK_ORDERS; o++)
            if (!readNumber(&p, 0xFFFFFFFFUL, &choice[o]) || *p++ != ' ')
                return false;
        if (!useFile.landing.held || useFile.landing.origin[0] || !isAbsolutePath(p) ||
            textLength(p) >= HOP_PATH_SIZE)
            return false;
        holdOrigin(p, choice);
        return true;
    }
    if (startsWithIgnoringCase(p, "learned ", 8)) {
        // All of it or nothing; of a longer one the newest outcomes.
        UseLearned read{};
        for (p += 8; *p; p++) {
            if (*p < '0' || *p > '7')
                return false;
            if (read.count == USE_LEARNED_MAX) {
                for (int i = 1; i < USE_LEARNED_MAX; i++)
                    read.outcomes[i - 1] = read.outcomes[i];
                read.count--;
            }
            read.outcomes[read.count++] = static_cast<unsigned char>(*p - '0');
        }
        useFile.learned = read;
        return true;
    }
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
        addEntry(p, score, time);  // left out when useFile is full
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
    if (f.landing.held && f.landing.origin[0]) {
        char use[16], near[16], blend[16];
        failed |= printFile(file, "from %s %s %s %s\n", numberText(use, f.landing.firstChoice[0]),
                            numberText(near, f.landing.firstChoice[1]),
                            numberText(blend, f.landing.firstChoice[2]), f.landing.origin);
    }
    if (f.learned.count > 0) {
        char outcomes[USE_LEARNED_MAX + 1];
        for (int i = 0; i < f.learned.count; i++)
            outcomes[i] = static_cast<char>('0' + f.learned.outcomes[i]);
        outcomes[f.learned.count] = '\0';
        failed |= printFile(file, "learned %s\n", outcomes);
    }
    // By frecency, highest first: an insertion sort, as the file was written
    // in nearly this order last time.
    for (int i = 0; i < f.count; i++) {
        int at = i;
        while (at > 0 && ranksBelow(f.entries[writeOrder[at - 1]], f.entries[i], now)) {
            writeOrder[at] = writeOrder[at - 1];
            at--;
        }
        writeOrder[at] = i;
    }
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
        if (f.landing.held && compareNames(f.landing.path, path) == 0) {
            f.landing = UseLanding{};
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
            endLanding();
            changed = true;
        }
        return changed;
    }
    // The shell's hook seeing hop's own landing: counted already.
    if (!key[0] && f.landing.held && compareNames(f.landing.path, visit) == 0)
        return changed;
    entry = findUseEntry(visit);
    unsigned long scoreBefore = entry ? entry->score : 0;
    unsigned long visitBefore = entry ? entry->lastVisit : 0;
    if (entry) {
        entry->score += USE_VISIT;
        entry->lastVisit = now;
    } else {
        makeRoom(textLength(visit) + 1, now);
        if (!addEntry(visit, USE_VISIT, now))
            return changed;
        entry = &f.entries[f.count - 1];
    }
    endLanding();
    if (key[0]) {
        holdLanding(key, visit, scoreBefore, visitBefore);
        if (stagedText(s.origin)[0])
            holdOrigin(stagedText(s.origin), s.firstChoice);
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
    f.learned = UseLearned{};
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
    }
    closeTextFile(file);
    return true;
}

} // namespace

void loadUseFile() { readUseFile(); }

unsigned long frecencyOf(const UseEntry &entry, unsigned long now)
{
    unsigned long age = now > entry.lastVisit ? now - entry.lastVisit : 0;
    if (age < HOUR)
        return entry.score * 4;
    if (age < DAY)
        return entry.score * 2;
    if (age < WEEK)
        return entry.score / 2;
    return entry.score / 4;
}

UseEntry *findUseEntry(const char *path)
{
    for (int i = 0; i < useFile.count; i++) {
        const char *entryPath = useFile.entries[i].path;
        if (entryPath && compareNames(entryPath, path) == 0)  // nullptr: being removed
            return &useFile.entries[i];
    }
    return nullptr;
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

RankOrder learnedOrder()
{
    const UseLearned &learned = useFile.learned;
    int right[RANK_ORDERS] = {0, 0, 0};
    // A landing still held is a stay that this run's landing ends (a repeat
    // of its key from there has withdrawn it already): it counts as kept,
    // so that a cycle's first step and the steps after it take one order.
    unsigned char pending;
    bool isPending = heldOutcome(&pending);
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
    if (readUseFile() && applyUpdate(now) && !writeUseFile(now))
        readUseFile();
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
