// The search run while the matches are ranked (f[requent first]): the
// TreeFile and the UseFile's directories matched by words (word_match.h),
// the best class ranked by use and nearness in the order this user's stays
// have taught (ranking.h), the landing recorded; a key that nothing holds
// lands nowhere, and names the near misses.
#include "treedb/ranked_search.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/ranking_cycle.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/tree_refresh.h"
#include "treedb/tree_pass.h"
#include "treedb/use_file.h"

namespace {

// A TreeFile older than this is scanned again when nothing matches.
constexpr unsigned long STALE_TREE_SECONDS = 3600;
// Near misses named when nothing matches.
constexpr int NEAR_MISSES = 3;
constexpr int NEAR_MISS_NAME = NEAR_MISS_LONGEST + 1;  // with its terminator

struct RankedRun {
    WordKey key;
    char anchor[HOP_PATH_SIZE];  // where the cycle began
    bool continuing;             // the key repeated from its last landing
    // What the cycle offered when it began (see UseLanding).
    int offerCount;
    UseOffer offers[HOP_RANK_OFFERS];
    // Per UseFile entry: it matches the key and exists; the pass met it.
    bool recordedMatch[HOP_USE_ENTRIES];
    bool seen[HOP_USE_ENTRIES];
    const char *dropped[USE_DROP_MAX];
    int droppedCount;
};

RankedRun ranked;
RankPage landingPage;
RankSlots<HOP_LIST_PAGE> listSlots;
RankSlots<1> landingSlots;
RankSlots<HOP_RANK_OFFERS> offerSlots;  // a cycle's start: the offers kept for learning

// Offers a match to the page of the pass, weighed with its entry.
void offerToPages(const char *path, MatchClass matchClass, const UseEntry *entry)
{
    if (rankPageTakesClass(landingPage, matchClass))
        rankPageOfferRanked(&landingPage,
                            rankEntryMatch(path, matchClass, entry, landingPage.context));
}

bool offerLine(const char *line, int length, void *)
{
    MatchClass found = classifyWords(line, length, ranked.key);
    if (found.kind == MatchKind::none)
        return true;
    const UseEntry *entry = findUseEntry(line);
    if (entry) {
        int index = static_cast<int>(entry - useFile.entries);
        if (!ranked.recordedMatch[index])
            return true;  // recorded, and gone
        ranked.seen[index] = true;
    }
    offerToPages(line, found, entry);
    return true;
}

// One pass: the TreeFile's matches, then the recorded ones that it lacks.
void offerMatches()
{
    for (int i = 0; i < useFile.count; i++)
        ranked.seen[i] = false;
    TextFile *file = openTreeFile();
    wordTreePass(file, ranked.key, offerLine, nullptr);
    closeTextFile(file);
    for (int i = 0; i < useFile.count; i++)
        if (ranked.recordedMatch[i] && !ranked.seen[i]) {
            const UseEntry &entry = useFile.entries[i];
            offerToPages(entry.path, classifyWords(entry.path, textLength(entry.path), ranked.key),
                         &entry);
        }
}

// A directory removed since the key was typed there (the shell may stand in
// it still): nearness counts from its nearest ancestor that is there.
void keepExistingAncestor(char *path)
{
    int length = textLength(path);
    while (length > 0 && !directoryExists(path)) {
        int cut = length;  // where the last name begins
        while (cut > 0 && path[cut - 1] != runState.separator)
            cut--;
        if (cut == 0 || cut == length)
            return;  // no name to leave: a root that is not there
        // The separator before the name goes too, but for a root's own.
        bool rootOwn = cut == 1 || (cut == 3 && path[1] == ':');
        length = rootOwn ? cut : cut - 1;
        path[length] = '\0';
    }
}

// Reads the UseFile, withdraws the landing that the user passed through,
// and sets apart the recorded directories that match the key. Returns
// whether there was one: the search steps on through a cycle.
bool prepareRun(const char *searchKey, const char *landingKey, const char *currentDirectory)
{
    RankedRun &r = ranked;
    r.key = measureWords(searchKey);
    loadUseFile();
    const UseLanding &landing = useFile.landing;
    bool passing = holdsLanding(landingKey, currentDirectory);
    r.continuing = passing && landing.origin && landing.origin[0];
    r.offerCount = 0;
    if (r.continuing) {
        copyText(r.anchor, HOP_PATH_SIZE, landing.origin);
        for (int i = 0; i < landing.offerCount; i++)
            r.offers[r.offerCount++] = landing.offers[i];
    } else if (copyText(r.anchor, HOP_PATH_SIZE, currentDirectory) != 0) {
        r.anchor[0] = '\0';
    }
    if (HOP_CURRENT_DIR_REMOVABLE)
        keepExistingAncestor(r.anchor);
    withdrawLanding(landingKey, currentDirectory);
    learnHeldStay();
    useMovesFrom(r.anchor);
    r.droppedCount = 0;
    for (int i = 0; i < useFile.count; i++) {
        const UseEntry &entry = useFile.entries[i];
        r.recordedMatch[i] = false;
        if (classifyWords(entry.path, textLength(entry.path), r.key).kind == MatchKind::none)
            continue;
        if (directoryExists(entry.path))
            r.recordedMatch[i] = true;
        else if (r.droppedCount < USE_DROP_MAX)
            r.dropped[r.droppedCount++] = entry.path;
    }
    return passing;
}

// The page for a pass from currentDirectory: a page of the cycle to list,
// the offers while a cycle begins, or the one match to land on.
void startPages(const char *currentDirectory, bool listing, bool offering)
{
    RankedRun &r = ranked;
    MatchClass own = classifyWords(currentDirectory, textLength(currentDirectory), r.key);
    const RankContext context{currentTime(), r.anchor, useFile.weights};
    if (listing)
        rankPageStart(&landingPage, &listSlots, context, currentDirectory, own);
    else if (offering && HOP_RANK_OFFERS > 1)  // else the landing's slot is the offer
        rankPageStart(&landingPage, &offerSlots, context, currentDirectory, own);
    else
        rankPageStart(&landingPage, &landingSlots, context, currentDirectory, own);
}

// ---- a key that nothing holds ---------------------------------------------------------

// The distances of names met lately (with HOP_QUICK_NEAR_MISSES): a tree
// names its directories with the same few names again and again (src, lib,
// a project's own), and a name's distance from the word is told by its
// bytes alone, so a name met again is looked up, not counted. An entry is
// the name's bytes, zero-filled to NEAR_MISS_LONGEST, found by a hash of
// them, in a set of two; a length of 0 marks it empty.
constexpr int RECENT_NAMES = HOP_QUICK_NEAR_MISSES ? 4096 : 2;
constexpr int NAME_WORDS = NEAR_MISS_LONGEST / 8;
struct RecentName {
    unsigned long long bytes[NAME_WORDS];
    int length;
    int distance;
};

struct NearMisses {
    NearMissWord word;
    char names[NEAR_MISSES][NEAR_MISS_NAME];
    int distances[NEAR_MISSES];
    int count;
    RecentName recent[RECENT_NAMES];
};

NearMisses nearMisses;

// nearMissDistance of name (1 to NEAR_MISS_LONGEST bytes) from the word
// of n, through n.recent.
int recalledDistance(NearMisses &n, const char *name, int nameLength)
{
    char padded[NEAR_MISS_LONGEST] = {};
    for (int i = 0; i < nameLength; i++)
        padded[i] = name[i];
    unsigned long long bytes[NAME_WORDS];
    __builtin_memcpy(bytes, padded, sizeof bytes);
    unsigned long long hash = static_cast<unsigned long long>(nameLength);
    for (unsigned long long part : bytes)
        hash = (hash ^ part) * 0x9E3779B97F4A7C15ull;
    // Two ways a set: the one met last first.
    RecentName *set = &n.recent[((hash >> 40) % (RECENT_NAMES / 2)) * 2];
    for (int way = 0; way < 2; way++) {
        RecentName &entry = set[way];
        bool same = entry.length == nameLength;
        for (int w = 0; same && w < NAME_WORDS; w++)
            same = entry.bytes[w] == bytes[w];
        if (same) {
            int distance = entry.distance;
            if (way == 1) {
                set[1] = set[0];
                set[0].length = nameLength;
                for (int w = 0; w < NAME_WORDS; w++)
                    set[0].bytes[w] = bytes[w];
                set[0].distance = distance;
            }
            return distance;
        }
    }
    set[1] = set[0];
    RecentName &entry = set[0];
    entry.length = nameLength;
    for (int w = 0; w < NAME_WORDS; w++)
        entry.bytes[w] = bytes[w];
    entry.distance = nearMissDistance(name, nameLength, n.word);
    return entry.distance;
}

void noteNearMiss(const char *name, int nameLength, void *)
{
    NearMisses &n = nearMisses;
    // A name that is the word itself stands where the other words do not:
    // it is no typo of the word.
    int distance = -1;
    if constexpr (HOP_QUICK_NEAR_MISSES) {
        if (nameLength > 0 && nameLength <= NEAR_MISS_LONGEST)
            distance = recalledDistance(n, name, nameLength);
    } else if (nameLength < NEAR_MISS_NAME) {
        distance = nearMissDistance(name, nameLength, n.word);
    }
    if (distance <= 0)
        return;
    for (int i = 0; i < n.count; i++)
        if (textLength(n.names[i]) == nameLength &&
            comparePrefixByCase(n.names[i], name, nameLength) == 0)
            return;  // named already
    int at;
    if (n.count < NEAR_MISSES) {
        at = n.count++;
    } else {
        if (n.distances[NEAR_MISSES - 1] <= distance)
            return;
        at = NEAR_MISSES - 1;
    }
    while (at > 0 && n.distances[at - 1] > distance) {
        copyText(n.names[at], NEAR_MISS_NAME, n.names[at - 1]);
        n.distances[at] = n.distances[at - 1];
        at--;
    }
    for (int i = 0; i < nameLength; i++)
        n.names[at][i] = name[i];
    n.names[at][nameLength] = '\0';
    n.distances[at] = distance;
}

// Names, on standard error, up to three directory names that come close to
// the key's last word.
void reportNearMisses()
{
    NearMisses &n = nearMisses;
    const WordKey &key = ranked.key;
    if (key.wordCount == 0)
        return;  // a key of no word (only word breaks) comes close to nothing
    int wordLength = tailLengthOf(key);
    prepareNearMissWord(&n.word, key.text + key.tailStart, wordLength);
    n.count = 0;
    for (int i = 0; i < NEAR_MISSES; i++)
        n.names[i][0] = '\0';
    for (RecentName &entry : n.recent)
        entry.length = 0;
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return;
    int allowed = n.word.allowed;
    int longest = wordLength + allowed < NEAR_MISS_NAME ? wordLength + allowed : NEAR_MISS_NAME - 1;
    nameLengthPass(file, wordLength > allowed ? wordLength - allowed : 1, longest,
                   nearMissBytes(key.text + key.tailStart, wordLength, allowed), noteNearMiss,
                   nullptr);
    closeTextFile(file);
    if (n.count == 0)
        return;
    printErr("hop: Did you mean %s", n.names[0]);
    for (int i = 1; i < n.count; i++)
        printErr(i + 1 == n.count ? " or %s" : ", %s", n.names[i]);
    printErr("?\n");
}

// Says how old the TreeFile is and that a rescan would bring it up to date.
void reportTreeAge(unsigned long age)
{
    char number[16];
    const char *unit = "minutes";
    unsigned long count = age / 60;
    if (age >= 2 * 86400UL) {
        unit = "days";
        count = age / 86400UL;
    } else if (age >= 2 * 3600UL) {
        unit = "hours";
        count = age / 3600UL;
    }
    formatText(number, sizeof number, "%d", static_cast<int>(count));
    if (age < 60)
        printErr("hop: The tree was scanned less than a minute ago; %crescan scans it now.\n",
                 runState.switchChar);
    else
        printErr("hop: The tree was scanned %s %s ago; %crescan scans it now.\n", number,
                 count == 1 ? "minute" : unit, runState.switchChar);
}

// The TreeFile's age in seconds; 0 when it cannot be told or lies ahead.
unsigned long treeFileAge()
{
    unsigned long written = fileModifiedTime(dataFiles.treeFilePath);
    unsigned long now = currentTime();
    return written && now > written ? now - written : 0;
}

[[noreturn]] void failNoMatch(const char *searchKey)
{
    if (runState.verbosity < 1) {
        reportNearMisses();
        if (!runState.rescanned)
            reportTreeAge(treeFileAge());
    }
    // The words as typed, a blank between two.
    char shown[HOP_PATH_SIZE];
    copyText(shown, HOP_PATH_SIZE, searchKey);
    for (char *p = shown; *p; p++)
        if (*p == KEY_WORD_BREAK)
            *p = ' ';
    fatalError("No match found for \"%s\".", shown, STATUS_NO_MATCH);
}

bool mayRescanForMiss()
{
    return !runState.rescanned && !runState.noRescan &&
           ((HOP_TREE_INFO && treeIsRefreshable()) || treeFileAge() >= STALE_TREE_SECONDS);
}

// A miss looks again in a fresh tree: the refresh of what changed where hop
// wrote the tree with its times (waiting for one that runs in the
// background), else the whole walk.
void freshenForMiss()
{
    if (HOP_TREE_INFO && treeIsRefreshable())
        refreshTree();
    else
        rescanTree();
}

// ---- recording ---------------------------------------------------------------------

// What the page of a cycle's start offers, kept for learning.
void keepOffers()
{
    RankedRun &r = ranked;
    r.offerCount = 0;
    for (int i = 0; i < landingPage.count && i < HOP_RANK_OFFERS; i++) {
        const RankedMatch &m = rankPageItem(landingPage, i);
        UseOffer &offer = r.offers[r.offerCount++];
        offer.hash = usePathHash(m.path);
        for (int f = 0; f < RANK_FEATURES; f++)
            offer.features[f] = m.features[f];
    }
}

void recordRankedLanding(const char *landingKey, const char *path, const char *currentDirectory)
{
    RankedRun &r = ranked;
    UseUpdate update = landingUpdate(landingKey, path, currentDirectory);
    update.origin = r.anchor;
    update.offers = r.offers;
    update.offerCount = r.offerCount;
    for (int i = 0; i < r.droppedCount; i++)
        update.dropped[update.droppedCount++] = r.dropped[i];
    updateUseFile(update);
}

} // namespace

void runRankedSearch(const char *searchKey, const char *landingKey, const char *currentDirectory,
                     LandingHook land)
{
    runState.cycleStep = prepareRun(searchKey, landingKey, currentDirectory);
    for (;;) {
        runState.directoryChanged = 0;
        startPages(currentDirectory, false, !ranked.continuing);
        offerMatches();
        if (landingPage.count == 0) {
            if (mayRescanForMiss()) {
                freshenForMiss();
                continue;
            }
            failNoMatch(searchKey);
        }
        if (!ranked.continuing)
            keepOffers();
        char chosen[HOP_PATH_SIZE];
        copyText(chosen, HOP_PATH_SIZE, rankPageItem(landingPage, 0).path);
        if (land)
            land(chosen, 0);
        if (runState.directoryChanged) {
            recordRankedLanding(landingKey, chosen, currentDirectory);
            return;
        }
        // The directory is gone since the TreeFile was written.
        if (runState.rescanned || runState.noRescan || !land)
            failNoMatch(searchKey);
        rescanTree();
    }
}

void visitRankedMatches(const char *searchKey, const char *landingKey,
                        const char *currentDirectory, RankedSink sink, void *context,
                        bool quietMiss)
{
    prepareRun(searchKey, landingKey, currentDirectory);
    startPages(currentDirectory, true, false);
    offerMatches();
    while (landingPage.count == 0) {
        if (quietMiss)
            return;
        if (!mayRescanForMiss())
            failNoMatch(searchKey);
        freshenForMiss();
        startPages(currentDirectory, true, false);
        offerMatches();
    }
    for (;;) {
        for (int i = 0; i < landingPage.count; i++)
            if (!sink(rankPageItem(landingPage, i), context))
                return;
        if (!rankPageNext(&landingPage))
            return;
        offerMatches();
    }
}

void reportRankedWeights()
{
    printOut("hop: Weights");
    for (int i = 0; i < RANK_FEATURES; i++) {
        char weight[16];
        formatFixed(weight, useFile.weights[i], RANK_WEIGHT_UNIT);
        printOut("%s %s %s", i ? "," : "", RANK_FEATURE_TABLE[i].name, weight);
    }
    printOut("; learned from %d stays.\n", static_cast<int>(useFile.stays));
}
