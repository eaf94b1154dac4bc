// The skip list and its pattern matching: wildcard names compared by
// characters as the file system compares names, whole paths or their last
// names.
#include "treedb/skip_list.h"

#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

SkipList skipList;
SkipList hiddenList;

namespace {

bool addPattern(SkipList &list, const char *pattern)
{
    if (list.count >= SKIP_LIMIT)
        return false;
    list.patterns[list.count++] = pattern;
    return true;
}

} // namespace

bool addSkipPattern(const char *pattern) { return addPattern(skipList, pattern); }

bool addHiddenPattern(const char *pattern) { return addPattern(hiddenList, pattern); }

void resetSkipList()
{
    skipList.count = 0;
    hiddenList.count = 0;
}

namespace {

// The character at text[at] (length bytes in all): its byte count, with *c
// set to its form under the file system's rule for names. Where names are
// UTF-8 a character may take several bytes and every cased script folds;
// elsewhere each byte is a character and ASCII letters fold.
int nameCharAt(const char *text, int length, int at, unsigned *c)
{
    int bytes = 1;
    *c = static_cast<unsigned char>(text[at]);
    if (HOP_UTF8_NAMES && isNonAscii(text[at]))
        bytes = decodeUtf8(text + at, length - at, c);
    if (!HOP_NAMES_IGNORE_CASE)
        return bytes;
    if (*c < 0x80)
        *c = static_cast<unsigned char>(upperAscii(static_cast<char>(*c)));
    else if (HOP_UTF8_NAMES && !(*c >= UTF8_ESCAPE && *c < UTF8_ESCAPE + 0x100))
        *c = caseFoldOf(*c);
    return bytes;
}

} // namespace

bool wildcardMatches(const char *pattern, int patternLength, const char *name,
                     int nameLength)
{
    // Greedy, going back to the last '*' on a difference: that star then
    // takes one character more. Positions are byte offsets at character
    // starts.
    int p = 0;
    int n = 0;
    int starAt = -1;  // pattern index of the last '*' met
    int starTook = 0; // name index where that star's run ends
    while (n < nameLength) {
        unsigned nameChar;
        int nameBytes = nameCharAt(name, nameLength, n, &nameChar);
        if (p < patternLength && pattern[p] == '*') {
            starAt = p++;
            starTook = n;
            continue;
        }
        unsigned patternChar = 0;
        int patternBytes = 0;
        if (p < patternLength)
            patternBytes = nameCharAt(pattern, patternLength, p, &patternChar);
        if (p < patternLength && (pattern[p] == '?' || patternChar == nameChar)) {
            p += patternBytes;
            n += nameBytes;
        } else if (starAt >= 0) {
            unsigned skipped;
            p = starAt + 1;
            starTook += nameCharAt(name, nameLength, starTook, &skipped);
            n = starTook;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == '*')
        p++;
    return p == patternLength;
}

namespace {

bool isPatternSeparator(char c, char separator) { return c == separator || c == '/'; }

// Matches the names of pattern one to one against the names of path, both
// from their starts (leading separators passed over).
bool namesMatch(const char *pattern, const char *path, char separator)
{
    for (;;) {
        while (isPatternSeparator(*pattern, separator))
            pattern++;
        while (*path == separator)
            path++;
        if (!*pattern)
            return !*path;
        if (!*path)
            return false;
        int patternLength = 0;
        while (pattern[patternLength] && !isPatternSeparator(pattern[patternLength], separator))
            patternLength++;
        int nameLength = 0;
        while (path[nameLength] && path[nameLength] != separator)
            nameLength++;
        if (!wildcardMatches(pattern, patternLength, path, nameLength))
            return false;
        pattern += patternLength;
        path += nameLength;
    }
}

// The number of names in pattern.
int countNames(const char *pattern, char separator)
{
    int names = 0;
    for (int i = 0; pattern[i]; i++)
        if (!isPatternSeparator(pattern[i], separator) &&
            (i == 0 || isPatternSeparator(pattern[i - 1], separator)))
            names++;
    return names;
}

} // namespace

bool skipPatternHasName(const char *pattern, char separator)
{
    return countNames(driveLetterOf(pattern) ? pattern + 2 : pattern, separator) > 0;
}

bool skipPatternMatches(const char *pattern, const char *path, char separator)
{
    char pathDrive = driveLetterOf(path);
    const char *names = pathDrive ? path + 2 : path;
    if (char patternDrive = driveLetterOf(pattern))
        return patternDrive == pathDrive && namesMatch(pattern + 2, names, separator);
    if (isPatternSeparator(pattern[0], separator))
        return namesMatch(pattern, names, separator);
    // The last names of the path: start at the separator before the count-th
    // name from the end.
    int wanted = countNames(pattern, separator);
    if (wanted == 0)
        return false;
    int at = textLength(names);
    while (at > 0) {
        at--;
        if (names[at] == separator && --wanted == 0)
            return namesMatch(pattern, names + at, separator);
    }
    return false;
}

bool isSkipped(const SkipList &list, const char *path, char separator)
{
    for (int i = 0; i < list.count; i++)
        if (skipPatternMatches(list.patterns[i], path, separator))
            return true;
    return false;
}
