// The skip list: directories whose subtrees the scan leaves out (option
// /skip), named by patterns with the wildcards '*' and '?'. It is filled
// before a scan and fixed while the scan runs, so the scan may test it from
// any thread.
#pragma once

// As many patterns as the RequestList can hold options.
inline constexpr int SKIP_LIMIT = 50;

struct SkipList {
    const char *patterns[SKIP_LIMIT];  // not owned: texts that outlive the scan
    int count;
};

extern SkipList skipList;

// The hidden directories (names beginning with '.') that the scan walks
// (option /hidden), named as the skip list names directories: "*" names
// every one. Filled before a scan and fixed while it runs.
extern SkipList hiddenList;

// Adds pattern to skipList, or to hiddenList, keeping the reference; false
// when it is full.
bool addSkipPattern(const char *pattern);
bool addHiddenPattern(const char *pattern);

// Empties skipList and hiddenList (a new run in the same process).
void resetSkipList();

// True when the name of nameLength bytes matches the pattern of
// patternLength bytes: '*' stands for any run of characters, '?' for any
// one, and letters equal their other case as the file system compares names
// (every cased script of UTF-8 names on Windows, ASCII letters on DOS; POSIX
// names compare exactly). Pure, but for the platform's case table; works in
// time patternLength * nameLength at worst.
bool wildcardMatches(const char *pattern, int patternLength, const char *name,
                     int nameLength);

// True when pattern names at least one directory: it holds a character
// other than the separators ('/' or separator) after an optional drive
// designator.
bool skipPatternHasName(const char *pattern, char separator);

// True when pattern names the directory whose full path ("C:\A\B", a
// drive designator and separator-led names) is path. Pattern names are
// separated by separator or '/', each matched against one name of the path
// with wildcardMatches. A pattern with a drive designator ("C:\WINDOWS")
// names a path from the root of that drive; one that begins with a
// separator ("\WINDOWS\WINSXS") a path from the root of any drive; any other
// ("NODE_MODULES", "BUILD\OUT*") the last names of the path. Separators at
// the pattern's end are ignored. Pure and reentrant.
bool skipPatternMatches(const char *pattern, const char *path, char separator);

// True when a pattern of list names the directory at path.
bool isSkipped(const SkipList &list, const char *path, char separator);
