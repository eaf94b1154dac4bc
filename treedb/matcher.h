// The matcher: judges one TreeFile line at a time against the search key and
// keeps the best candidate of the pass in MatchState.
#pragma once

#include "platform/hopconf.h"

struct MatchState {
    char candidatePath[HOP_PATH_SIZE];  // best directory so far; "" = none
    int candidateIsPartial;             // shares only a leading part of the key
    int candidatePrefixLength;          // for a partial candidate: shared length
    int candidateIsWholeName;           // name equals the key (found before the current dir)
    int candidateIsAfterCurrent;        // found after the current directory
    int candidateIsFinal;               // a whole-name match after it: the pass ended there
};

extern MatchState matchState;

void resetMatchState();

// Judges line (a full path without newline) against key. pastCurrent is 1
// once the current directory's own line has been read, or from the start at
// a root. A whole-name match after the current directory is chosen at once:
// it becomes the candidate with candidateIsFinal set, the result is 1 and
// reading must stop. Otherwise the line may become the candidate, and the
// result is 0. The matcher changes nothing itself: the search run hands the
// candidate on.
int judgeTreeLine(const char *line, const char *key, int pastCurrent);

// A search key measured once for a whole pass rather than for every line.
struct MatchKey {
    const char *text;
    int length;
    int nameStart;  // where its last component starts (0: no separator)
    // Builds with HOP_UTF8_NAMES: a key that holds a byte from 128 up is
    // matched character by character, and so is every line that holds one;
    // the key's characters under the case rule.
    int byChars;
    int charCount;
    int charNameStart;  // the character where its last component starts
    unsigned chars[HOP_PATH_SIZE];
};

MatchKey measureKey(const char *key);

// judgeTreeLine for a line whose length (without newline) the caller knows,
// as the search run does for every line it reads. A line whose text ends
// before that length (it holds a NUL byte) is no path and never a match.
int judgeMeasuredLine(const char *line, int lineLength, const MatchKey &key, int pastCurrent);

// The fewest leading characters of key that a line must share with it, at
// the place the matcher compares, to change MatchState now (the key's
// length when only whole matches count); pastCurrent as for judgeTreeLine.
int sharedToMatter(const MatchKey &key, int pastCurrent);

// The kinds of match, weakest first, and a match's class: its kind and, for
// a partial match, how many leading characters of the key it shares. A name
// that holds the key elsewhere than at its start (holds) counts only while
// the matches are ranked (word_match.h), and a partial match only in tree
// order.
enum class MatchKind { none, partial, holds, prefix, wholeName };
struct MatchClass {
    MatchKind kind;
    int prefixLength;
};

// 1 when a is the better class (a whole name before a prefix, a prefix
// before a partial match, a longer share before a shorter one), -1 when b
// is, 0 when they are the same.
int compareMatchClass(const MatchClass &a, const MatchClass &b);

// The class that path (length characters) makes with key, judged by the
// rules of a TreeFile line but regardless of what a pass holds; partial
// matches count only when partial is true. kind none when it makes none.
MatchClass classifyPath(const char *path, int length, const MatchKey &key, bool partial);

// Whether partial matches count in the search now: after a rescan or with
// no-rescan, unless only exact matches are asked for.
bool partialMatchesAllowed();
