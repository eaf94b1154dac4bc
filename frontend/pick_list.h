// The pick list of i[nteractive]: the matches of a key shown in a console,
// one of them marked, the keys moving the mark, narrowing and widening the
// key, and choosing. The list's logic is here, once for every build; the
// console itself is the platform's (platform.h, "the pick list's console").
#pragma once

#include "platform/platform.h"
#include "treedb/search.h"

// The list as the keys leave it. The key's line is the key that the
// matches are gathered for (searchLength bytes: the command line's, as the
// user lengthens or shortens it), then, after a blank, words that narrow
// those matches to the paths that hold each of them anywhere, in any order,
// case folded as names are (looser than a key, as list pickers narrow).
struct PickList {
    char key[HOP_PATH_SIZE];  // the key's line as typed, without a drive prefix
    int keyLength;
    const char *paths[HOP_PICK_MATCHES];  // those holding the narrowing words: the list shown
    int count;
    bool cut;    // there were more matches than the list holds
    int mark;    // the marked match: 0 <= mark < count, or 0 when count is 0
    int top;     // the first match shown
    int rows;    // rows of the window that show matches (at least 1)
    int width;   // columns that a row may fill (at least 1)
    int poolUsed;
    char pool[HOP_PICK_POOL_SIZE];
    int searchLength;  // the part of key that the matches are gathered for
    // the key's matches, in landing order, in pool (the numbered list takes
    // no narrowing words: paths alone)
    const char *gathered[HOP_PICK_NUMBERED ? 1 : HOP_PICK_MATCHES];
    int gatheredCount;
};

// What a key event leaves the list to do.
enum class PickStep {
    stay,    // draw it again
    narrow,  // the key changed: gather its matches again (pickClear, pickAdd)
    land,    // go to paths[mark]
    leave,   // leave without a choice
};

// Empties the list of matches (the key stays); the mark goes to the first.
void pickClear(PickList &list);

// Adds path at the end of the gathered matches (a MatchSink: context is the
// PickList), and of the list shown when it holds the narrowing words;
// false once the list is full, with cut set.
bool pickAdd(const char *path, void *context);

// Shows anew the gathered matches that hold the narrowing words, the mark
// on the path it was on where that is still shown, else on the first.
void pickNarrow(PickList &list);

// Puts the mark on path where the list shows it (false, and the mark
// unchanged, where it does not).
bool pickMarkPath(PickList &list, const char *path);

// Fits the list to a window of rows and columns: the rows left for matches
// and the width of a row, with the mark kept in view.
void pickFit(PickList &list, int windowRows, int windowColumns);

// Applies one key event of the drawn list: Up, Down, PgUp, PgDn, Home and
// End move the mark (never out of the list) and scroll it into view; a
// character lengthens the key's line and Backspace takes its last character
// off: within the gathered key that asks for its matches anew (narrow),
// from a blank after it on the list narrows or widens in place (stay);
// Enter chooses the marked match (land; nothing on an empty list), Esc,
// Ctrl-C and the end of input leave.
PickStep pickKey(PickList &list, const ConsoleEvent &event);

// Applies one key event of the numbered list (HOP_PICK_NUMBERED): a digit
// from 1 to the count chooses that match (land, the mark on it), Enter the
// first, Esc, Ctrl-C and the end of input leave; every other key stays.
PickStep pickNumberedKey(PickList &list, const ConsoleEvent &event);

// The columns that the character c (a Unicode code point) takes on a
// terminal: 0 for a combining mark or a zero-width character, 2 for the
// wide characters of East Asian scripts, 1 otherwise.
int characterColumns(unsigned c);

// text as a console row shows it, into out of size bytes: every character
// that cannot be drawn (a control character, a byte that begins no
// character where the console takes UTF-8) as '?', and, when it would take
// more than width columns, shortened in the middle to its start, "..." and
// its end, by whole characters, the end (the name) given the larger part.
// Returns the columns the result takes (at most width).
int fitToWidth(const char *text, int width, char *out, int size);

// Row row of the drawn list's window (rows + 2 of them: the key's line, the
// matches, a line of help), padded with blanks to the row's width, into out
// of size bytes; true for the row of the marked match.
bool pickRowText(const PickList &list, int row, char *out, int size);

// The whole of i[nteractive]: gathers the matches of searchKey from
// currentDirectory as l[ist] lists them (with f[requent first] and an empty
// key, the recorded directories, best first), lets the user choose in the
// console, and lands on the choice through land as a search does (a visit,
// with f[requent first] in effect). Returns once the change is handed on;
// leaving the list ends the run with STATUS_PICK_LEFT, no console with
// STATUS_PICK_NO_CONSOLE, no match with STATUS_NO_MATCH.
void runPickList(const char *searchKey, const char *currentDirectory, LandingHook land);

// The pick list's own state, for tests and fuzzers: the list runPickList uses.
extern PickList pickList;
