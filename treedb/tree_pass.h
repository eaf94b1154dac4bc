// One pass of the search over an open TreeFile, made in either of two ways
// with the same outcome: a line at a time (plainTreePass, the DOS build's
// way), or whole read buffers at a time, copying only the lines that can
// matter (fastTreePass, the builds with HOP_FAST_PASS).
#pragma once

#include "platform/platform.h"
#include "treedb/matcher.h"
#include "treedb/word_match.h"

struct TextFile;

// Hands the lines of file to the matcher in order, from where the file
// stands to its end or until the matcher has changed directory, and notes
// the current directory's own line. pastCurrent is the state at the start
// (1 at a root); the result is the state at the end. A line longer than
// HOP_LINE_SIZE - 2 characters is skipped whole; a last line without line
// end counts as a line.
int plainTreePass(TextFile *file, const MatchKey &key, const char *currentDirectory,
                  int pastCurrent);

// Whether fastTreePass can stand in for plainTreePass: it looks for lines
// by single bytes, so the key must begin with an ASCII character, and so
// must the current directory's name while its line is still to come.
bool fastTreePassFits(const MatchKey &key, const char *currentDirectory, int pastCurrent);

// plainTreePass over whole runs of the file's read buffer (viewTextLines):
// only the lines where the key's first character stands where a match
// would have it, and while pastCurrent is 0 those where the current
// directory's name could begin, are copied and handed on.
int fastTreePass(TextFile *file, const MatchKey &key, const char *currentDirectory,
                 int pastCurrent);

// What either pass does with one line (length characters, terminated, newline
// removed): the matcher's judgement, then the current-directory test. 1 when
// the directory was changed and reading must stop.
int passTreeLine(const char *line, int length, const MatchKey &key, const char *currentDirectory,
                 int *pastCurrent);

// Reads the next whole line of file into line (HOP_LINE_SIZE bytes, newline
// removed): its length, or -1 at the end of the file. A line longer than the
// buffer is skipped whole; a last line without newline counts as a line. A
// line that holds a NUL byte comes back with its whole length, longer than
// its text.
int readTreeLine(TextFile *file, char *line);

// The pass of a ranked search (word_match.h): hands visit every line of
// file (length characters, terminated, newline removed) whose own name may
// hold the key's last word, in file order; every other line makes no match.
// A visit that returns false ends the pass, and so false is returned.
using WordLineVisitor = bool (*)(const char *line, int length, void *context);
bool wordTreePass(TextFile *file, const WordKey &key, WordLineVisitor visit, void *context);

// wordTreePass over whole runs of the file's read buffer (the builds with
// HOP_FAST_PASS), for a last word that is not empty: only the lines where
// the whole word (an ASCII one), or a byte from 128 up (for a word that
// holds one), stands in the last name are copied and handed on.
bool fastWordPass(TextFile *file, const WordKey &key, WordLineVisitor visit, void *context);

// The near-miss reading of a ranked search that nothing matched: hands
// visit, in file order, the own name of every line of file (after the last
// separator that is not the line's first byte, as lastComponent finds it)
// that is shortest to longest bytes long: in place, length bytes, not
// terminated, good for the call alone. Names that hold a NUL byte, and
// lines longer than HOP_LINE_SIZE - 2 (as the line reader passes them), are
// passed over. shortest is at least 1; longest at most 32.
inline bool holdsNul(const char *text, int length)
{
    for (int i = 0; i < length; i++)
        if (text[i] == '\0')
            return true;
    return false;
}
//
// A name may also be passed over, unvisited, when more than mostStrangers
// of its bytes below 128 are none of held[0, heldCount) under the case
// rule (held as foldedAscii folds them): names the
// visitor would turn away in any case (heldCount 0: no such test).
using NameVisitor = void (*)(const char *name, int length, void *context);
inline constexpr int NAME_HELD_MOST = 16;
struct NameBytes {
    char held[NAME_HELD_MOST];
    int heldCount;
    int mostStrangers;
};
void nameLengthPass(TextFile *file, int shortest, int longest, const NameBytes &bytes,
                    NameVisitor visit, void *context);

// The bytes of word[0, length) (a key's last word) that a near-miss pass
// screens names by: a byte of a name that the word does not hold is a step
// of the distance from it (nearMissDistance), so more than allowed such
// bytes make no near miss. No screen (heldCount 0) for a word with a byte
// from 128 up (compared by characters), for one of more than
// NAME_HELD_MOST bytes of its own, and in the builds without HOP_FAST_PASS.
NameBytes nearMissBytes(const char *word, int length, int allowed);

// nameLengthPass over whole runs of the file's read buffer (the builds with
// HOP_FAST_PASS), the names seen where they stand, the held bytes told
// sixteen at a time.
void fastNameLengthPass(TextFile *file, int shortest, int longest, const NameBytes &bytes,
                        NameVisitor visit, void *context);
