// Path arithmetic shared by the platform files: a path's drive letter,
// resolving a path against a drive's current directory, finding a path's
// file name, without touching the system.
#pragma once

#include "platform/hopconf.h"

// Builds the absolute form of rest on the drive whose current directory is
// base ("C:\" or "C:\DIR\SUB"). rest is the path without its drive
// designator: starting with '\' or '/' it counts from the root, otherwise
// from base. '.' components are dropped and '..' removes the component
// before it. slash is the character written for a '/' of rest ('\' on NT,
// '/' on DOS, which keeps it). Returns 0, or -1 when the path climbs above
// the root or the result does not fit in size bytes (out is then empty).
int resolvePath(char *out, int size, const char *base, const char *rest, char slash);

// '\' and '/' where paths have drive letters; '/' alone elsewhere, where a
// backslash is an ordinary character of a name.
constexpr bool isPathSeparator(char c) { return c == '/' || c == HOP_SEPARATOR; }

// The upper-case drive letter that path begins with ("d:x" gives 'D'), or 0
// when it does not begin with an ASCII letter and ':' or the system has no
// drive letters.
char driveLetterOf(const char *path);

// True when path is absolute: a drive letter, ':' and a separator where
// paths have drive letters, a leading '/' elsewhere.
inline bool isAbsolutePath(const char *path)
{
    if (!HOP_DRIVE_LETTERS)
        return path[0] == HOP_SEPARATOR;
    return driveLetterOf(path) && isPathSeparator(path[2]);
}

// The parts of path's file name: where it begins (after the last separator,
// and on the drive-letter systems after the drive's ':'), where its last '.'
// stands (-1 when it has none), and the length of the whole path.
struct NameParts {
    int start;
    int dot;
    int length;
};

inline NameParts namePartsOf(const char *path)
{
    NameParts parts = {0, -1, 0};
    for (; path[parts.length]; parts.length++) {
        char c = path[parts.length];
        if (c == '.') {
            parts.dot = parts.length;
        } else if (isPathSeparator(c) || (HOP_DRIVE_LETTERS && c == ':')) {
            parts.start = parts.length + 1;
            parts.dot = -1;
        }
    }
    return parts;
}

inline int nameStartOf(const char *path) { return namePartsOf(path).start; }

// text in a block newly allocated for it (freeMemory); nullptr when memory
// runs out. The ending of every absolutePath made without a buffer.
char *newCopyOf(const char *text);

// Whether name is prefix, then digits and '-' only, then suffix, the letters
// of prefix and suffix in either case: one of the numbered files that
// removeOldFiles deletes (NT and the host build; DOS keeps none).
bool isNumberedName(const char *name, const char *prefix, const char *suffix);
