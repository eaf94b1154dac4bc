// Path arithmetic shared by every platform: resolving a path against a
// drive's directory, finding a path's file name, splitting a path into its
// parts and joining them, copying a result into a block of its own, and
// telling the numbered files that removeOldFiles deletes.
#include "platform/pathops.h"
#include "platform/plain_text.h"
#include "platform/platform.h"

namespace {

// Copies count characters of text into out at *at, keeping room for the
// terminator; false when they do not fit in size bytes.
bool appendChars(char *out, int size, int *at, const char *text, int count)
{
    if (*at + count + 1 > size)
        return false;
    for (int i = 0; i < count; i++)
        out[(*at)++] = text[i];
    out[*at] = '\0';
    return true;
}

int failWith(char *out, int size)
{
    if (size > 0)
        out[0] = '\0';
    return -1;
}

// A resolution in progress: out holds the drive designator and the
// components that fit; hidden counts the components below them that did
// not, which a later '..' takes back first. The path fits only if none is
// left hidden at the end.
struct Resolution {
    char *out;
    int size;
    int at;
    int hidden;
    char slash;
};

// Adds the components of text to r; false when a '..' climbs above the root.
bool addComponents(Resolution &r, const char *text)
{
    const char *p = text;
    char before = '\\';  // separator written in front of the next component
    while (*p) {
        if (isPathSeparator(*p)) {
            before = r.slash == '/' ? *p : '\\';
            p++;
            continue;
        }
        const char *start = p;
        while (*p && !isPathSeparator(*p))
            p++;
        int length = static_cast<int>(p - start);
        if (length == 1 && start[0] == '.')
            continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (r.hidden > 0) {
                r.hidden--;
                continue;
            }
            if (r.at <= 2)
                return false;  // above the root
            while (r.at > 2 && !isPathSeparator(r.out[r.at - 1]))
                r.at--;
            r.at--;  // the separator itself
            r.out[r.at] = '\0';
            continue;
        }
        if (r.hidden > 0 || r.at + 1 + length + 1 > r.size) {
            r.hidden++;
        } else {
            appendChars(r.out, r.size, &r.at, &before, 1);
            appendChars(r.out, r.size, &r.at, start, length);
        }
        before = '\\';
    }
    return true;
}

} // namespace

int resolvePath(char *out, int size, const char *base, const char *rest, char slash)
{
    int at = 0;
    if (size < 4 || textLength(base) < 2 || base[1] != ':')
        return failWith(out, size);
    appendChars(out, size, &at, base, 2);
    Resolution r{out, size, at, 0, slash};
    // Relative: start from the drive's current directory.
    if (!isPathSeparator(rest[0]) && !addComponents(r, base + 2))
        return failWith(out, size);
    if (!addComponents(r, rest) || r.hidden > 0)
        return failWith(out, size);
    if (r.at == 2)
        appendChars(out, size, &r.at, "\\", 1);
    return 0;
}

char driveLetterOf(const char *path)
{
    if (!HOP_DRIVE_LETTERS)
        return 0;
    char letter = upperAscii(path[0]);
    return letter >= 'A' && letter <= 'Z' && path[1] == ':' ? letter : 0;
}

char *newCopyOf(const char *text)
{
    int length = textLength(text);
    auto *copy = static_cast<char *>(allocMemory(static_cast<size_t>(length) + 1));
    if (copy)
        __builtin_memcpy(copy, text, static_cast<size_t>(length) + 1);
    return copy;
}

int splitPath(const char *path, char *drive, char *dir, char *name, char *ext)
{
    char *outputs[] = {drive, dir, name, ext};
    for (char *output : outputs)
        if (output)
            output[0] = '\0';
    int length = textLength(path);
    int driveLength = HOP_DRIVE_LETTERS && length >= 2 && path[1] == ':' ? 2 : 0;
    int dirEnd = driveLength;  // one past the last separator
    for (int i = driveLength; i < length; i++)
        if (isPathSeparator(path[i]))
            dirEnd = i + 1;
    int extStart = length;
    for (int i = length - 1; i >= dirEnd; i--)
        if (path[i] == '.') {
            extStart = i;
            break;
        }
    const int starts[] = {0, driveLength, dirEnd, extStart};
    const int ends[] = {driveLength, dirEnd, extStart, length};
    for (int part = 0; part < 4; part++)
        if (outputs[part] && ends[part] - starts[part] + 1 > HOP_PATH_SIZE)
            return -1;
    for (int part = 0; part < 4; part++) {
        if (!outputs[part])
            continue;
        int at = 0;
        appendChars(outputs[part], HOP_PATH_SIZE, &at, path + starts[part], ends[part] - starts[part]);
    }
    return 0;
}

int makePath(char *out, int size, const char *drive, const char *dir,
             const char *name, const char *ext)
{
    int at = 0;
    if (size < 1)
        return -1;
    out[0] = '\0';
    if (HOP_DRIVE_LETTERS && drive && drive[0] && (!appendChars(out, size, &at, drive, 1) ||
                              !appendChars(out, size, &at, ":", 1)))
        return failWith(out, size);
    int dirLength = textLength(dir);
    if (dirLength > 0) {
        if (!appendChars(out, size, &at, dir, dirLength))
            return failWith(out, size);
        const char separator = HOP_SEPARATOR;
        if (!isPathSeparator(dir[dirLength - 1]) && !appendChars(out, size, &at, &separator, 1))
            return failWith(out, size);
    }
    if (!appendChars(out, size, &at, name ? name : "", textLength(name)))
        return failWith(out, size);
    int extLength = textLength(ext);
    if (extLength > 0) {
        if (ext[0] != '.' && !appendChars(out, size, &at, ".", 1))
            return failWith(out, size);
        if (!appendChars(out, size, &at, ext, extLength))
            return failWith(out, size);
    }
    return 0;
}

bool isNumberedName(const char *name, const char *prefix, const char *suffix)
{
    int length = textLength(name);
    int prefixLength = textLength(prefix);
    int suffixLength = textLength(suffix);
    if (length <= prefixLength + suffixLength)
        return false;
    for (int i = 0; i < prefixLength; i++)
        if (upperAscii(name[i]) != upperAscii(prefix[i]))
            return false;
    for (int i = 0; i < suffixLength; i++)
        if (upperAscii(name[length - suffixLength + i]) != upperAscii(suffix[i]))
            return false;
    for (int i = prefixLength; i < length - suffixLength; i++)
        if ((name[i] < '0' || name[i] > '9') && name[i] != '-')
            return false;
    return true;
}
