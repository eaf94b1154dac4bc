// Text helpers: plain terminated-text operations and the case-aware
// comparisons that matching and the search run use.
#pragma once

#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/pathops.h"     // driveLetterOf
#include "platform/plain_text.h"  // textLength, copyText, appendText, foldedAscii

// True when the first count characters of text equal those of pattern,
// ASCII letters compared without case (a text that ends first differs).
bool startsWithIgnoringCase(const char *text, const char *pattern, int count);

// True for the blank, tab, line feed, vertical tab, form feed and carriage
// return.
bool isWhiteSpace(char c);

// True when text is nullptr or has no characters.
bool isEmptyText(const char *text);

// The case rule: while caseInsensitive is set, a letter equals its other
// case, and otherwise characters compare as they are. The ASCII letters fold
// here; in the builds with HOP_UTF8_NAMES (hopconf.h) a character from 128
// up folds by the system's rule for names (caseFoldOf, utf8.h) and never
// with an ASCII one, and in the others every byte from 128 up equals only
// itself. sameCharByCase and comparePrefixByCase apply the rule to bytes, so
// to ASCII characters.
bool sameCharByCase(char c, char d);

// sameCharByCase, always inline: for the passes that call it for every byte
// they compare.
[[gnu::always_inline]] inline bool sameCharByCaseInline(char c, char d)
{
    return foldedAscii(c, runState.caseInsensitive) == foldedAscii(d, runState.caseInsensitive);
}

// c as the file system compares the bytes of names: ASCII case folded where
// names ignore case (HOP_NAMES_IGNORE_CASE), else as it is.
constexpr char foldedForNames(char c) { return foldedAscii(c, HOP_NAMES_IGNORE_CASE); }

// 0 when a and b are equal as wholes under the case rule, character by
// character (a text that is not valid UTF-8 is read as ANSI text).
int compareByCase(const char *a, const char *b);

// 0 when the first n bytes of a and b are equal under the case rule for
// bytes; texts that end together before n compare equal, a text that ends
// before the other counts as different.
int comparePrefixByCase(const char *a, const char *b, int n);

// 0 when the paths a and b name the same directory as the file system
// compares names: by the case rule where names ignore case, else exactly.
int compareNames(const char *a, const char *b);

// The part of path after its last separator, searched from the end without
// examining the first character: C:\SRC\HOP gives HOP, C:\ gives "", HOP
// gives HOP.
// lastComponentOf takes the first length bytes of path, NUL bytes and all.
const char *lastComponentOf(const char *path, int length);
inline const char *lastComponent(const char *path)
{
    return lastComponentOf(path, textLength(path));
}
