// The UseFile (use.hop): the directories the user has visited, each with a
// score and the time of its last visit, and the last landing of a search,
// which the next call withdraws when it repeats the key from there (the user
// only passed through). Read whole into useFile; written by whole-file
// replacement under the lock use.lck, so that runs in several consoles at
// once lose no visit.
#pragma once

#include "platform/hopconf.h"
#include "treedb/ranking.h"

// When the scores together pass USE_SCORE_LIMIT, every score is scaled down
// to nine tenths of it, and entries that fall below USE_SCORE_FLOOR are
// dropped: the file stays bounded. The limit is ten visits an entry, so that
// a table of directories visited once is not wiped by the first aging; the
// number of entries is bounded by HOP_USE_ENTRIES itself.
inline constexpr unsigned long USE_SCORE_LIMIT =
    10UL * static_cast<unsigned long>(HOP_USE_ENTRIES) * USE_VISIT;
inline constexpr unsigned long USE_SCORE_FLOOR = USE_VISIT;
// How long a run waits for another run's rewrite of the UseFile.
inline constexpr unsigned long USE_LOCK_WAIT_MS = 5000;

struct UseEntry {
    const char *path;         // absolute, terminated, in useFile.pool
    unsigned long score;      // hundredths of a visit
    unsigned long lastVisit;  // seconds since 1970 (currentTime)
};

// One match that a ranked search offered when its cycle began: its path
// hash (usePathHash) and its features (ranking.h) as they were then.
struct UseOffer {
    unsigned long hash;
    short features[RANK_FEATURES];
};

// The last landing of a search: the key and the directory it landed on, and
// that directory's score and time before the landing's visit (score 0: it
// had none), which a withdrawal puts back. A landing of a ranked search also
// holds where the key was first typed (origin, "" when not known), from
// which the steps of a cycle keep their order, and the first matches its
// cycle offered from there, best first (offers): when the user stays with
// the landing, or with another of the key's matches that the next visit
// goes to, the weights learn from it.
struct UseLanding {
    int held;  // 0: no landing is held
    const char *key;
    const char *path;
    unsigned long scoreBefore;
    unsigned long visitBefore;
    const char *origin;
    int offerCount;
    UseOffer offers[HOP_RANK_OFFERS];
};

// How often the user went from one directory to another (path hashes), and
// when last: the moves feature of the ranking. At most HOP_USE_MOVES.
struct UseMove {
    unsigned long from, to;
    unsigned long count;
    unsigned long lastTime;
};

struct UseFile {
    int count;
    UseEntry entries[HOP_USE_ENTRIES];
    UseLanding landing;
    short weights[RANK_FEATURES];  // the ranking's, learned from the stays
    unsigned long stays;           // the stays learned from
    int moveCount;
    UseMove moves[HOP_USE_MOVES];
    // Builds that do not keep everything a UseFile may hold (HOP_USE_KEEPS_ALL
    // false): the file read held lines or entries that useFile lacks.
    bool heldBack;
    int poolUsed;
    char pool[HOP_USE_POOL_SIZE];
};

extern UseFile useFile;

// Reads the UseFile at dataFiles.useFilePath into useFile, without the lock
// (a replacement is put in place whole, so a reader sees the old or the new
// file). A missing or unreadable file reads as empty; a malformed line is
// passed over; entries beyond what useFile holds are left out.
void loadUseFile();

// How strongly entry is ranked at time now (ranking.h).
inline unsigned long frecencyOf(const UseEntry &entry, unsigned long now)
{
    return frecencyOf(entry.score, entry.lastVisit, now);
}

// The entry of path in useFile (paths compared as the file system compares
// names), or nullptr: found through an index by path hash that use_file
// keeps up to date as it reads and changes useFile.
UseEntry *findUseEntry(const char *path);

// The indexes of useFile's entries in order (order: HOP_USE_ENTRIES
// slots), best first, in the order of the recorded directories without a
// key at time now (ranking.h): the order the file is written in.
void orderUseEntries(int *order, unsigned long now);

// Builds the index of findUseEntry anew: for entries that a caller has put
// in useFile itself.
void indexUseFile();

// A hash of path that paths naming the same directory share (ASCII letters
// folded where names ignore case).
unsigned long usePathHash(const char *path);

// Ends the held landing in useFile as the stay that this run's landing
// will make of it (see updateUseFile), without writing anything: a run
// then ranks with the weights that its landing will record.
void learnHeldStay();

// Makes useMovesTo count the moves from anchor or from a directory above
// it (nullptr: none), as useFile holds them now.
void useMovesFrom(const char *anchor);

// How often the user went to path from the anchor of useMovesFrom or from
// above it.
unsigned useMovesTo(const char *path);

// Whether useFile holds a landing of key on directory: a search of key from
// there steps on through the cycle that the landing began.
bool holdsLanding(const char *key, const char *directory);

// When useFile holds a landing of key on currentDirectory, puts that
// directory's score and time back in useFile (an entry that had none is
// removed) and returns true: the user only passed through it.
bool withdrawLanding(const char *key, const char *currentDirectory);

// What one run changes in the UseFile.
inline constexpr int USE_DROP_MAX = 16;
struct UseUpdate {
    const char *visit;        // the directory visited (absolute), or nullptr
    const char *landingKey;   // the search key that landed on visit; nullptr otherwise
    const char *withdrawKey;  // withdraw the landing of this key ...
    const char *withdrawPath; // ... on this directory, when the file still holds it
    const char *dropped[USE_DROP_MAX];  // recorded directories found gone
    int droppedCount;
    const char *origin;       // with landingKey: where the cycle began
    const UseOffer *offers;   // with landingKey: see UseLanding
    int offerCount;
};

// The update of one search landing on path: a visit held as the landing of
// key, and the landing of key on from (where the search started) withdrawn,
// the user having only passed through it.
inline UseUpdate landingUpdate(const char *key, const char *path, const char *from)
{
    UseUpdate update{};
    update.visit = path;
    update.landingKey = key;
    update.withdrawKey = key;
    update.withdrawPath = from;
    return update;
}

// Applies update under the lock: reads the file afresh (another run may have
// written it since), withdraws the held landing when it is still the one
// named (a landing that is ended otherwise, by a visit elsewhere or a new
// landing, is a stay: with the landing, or with the directory visited
// next without a key when that is one of the key's matches; the weights
// learn from it and the move from the origin is counted), removes the
// dropped directories (and the moves to and from them), adds one visit of
// update.visit at
// the current time, holds it as the landing when landingKey is given and
// otherwise clears the landing (but a visit of the held landing's own
// directory without a key changes nothing: the landing counted it already,
// and the shell's hook only sees hop's own change), ages the scores (the
// directory just visited keeps at least the floor), and replaces the file
// whole. A new directory that finds useFile full first drops the entries
// ranked lowest without a key (ranking.h) until it fits. A path or key that
// holds a line end is never recorded (such a visit still clears the
// landing); a file that is there but cannot be read is left alone. useFile
// then holds what was written. A UseFile that cannot be locked or written is
// left as it was, and so is one that holds more than this build keeps
// (heldBack), which is said on standard error: recording never fails a run
// or changes its status.
void updateUseFile(const UseUpdate &update);

// Adds an entry for path (absolute, without a line end, shorter than a path
// buffer) with score (from USE_SCORE_FLOOR up) and lastVisit to useFile,
// after the entries it holds; nullptr when useFile has no room for it
// (HOP_USE_ENTRIES, or the pool) or path cannot be recorded. The caller
// makes sure useFile does not hold path already (findUseEntry).
UseEntry *addUseEntry(const char *path, unsigned long score, unsigned long lastVisit);

// A change of the entries, made by a caller through findUseEntry and
// addUseEntry while changeUseFile holds the lock, at time now; it returns
// whether it changed anything.
using UseChange = bool (*)(void *context, unsigned long now);
enum class UseChangeResult { written, unchanged, notLocked, notRead, notWritten };

// Applies change under the lock: reads the file afresh into useFile, calls
// change, and when it changed anything replaces the file whole (landing and
// learned as they were read). The file is left as it was unless the result
// is written; useFile then holds what the file holds. Only builds that
// import (HOP_IMPORT) change the file so; elsewhere it is left alone.
UseChangeResult changeUseFile(UseChange change, void *context);
