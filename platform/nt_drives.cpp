// The drives and current directories of the Windows NT build: the current
// directory with its short names in their long form, each drive's own
// directory kept as cmd.exe keeps it (the "=D:" entries of the environment),
// from which a path on that drive is made absolute.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"
#include "platform/pathops.h"

using namespace nt;

namespace {

// Longest current directory this layer handles; longer ones count as unreadable.
constexpr int DIR_SIZE = HOP_PATH_SIZE;

// The length of the name at the start of path, up to a separator or the end.
int wideNameLength(const wchar_t *path)
{
    int length = 0;
    while (path[length] && path[length] != L'\\' && path[length] != L'/')
        length++;
    return length;
}

// The current directory in UTF-16 into wide of WIDE_PATH_SIZE units, with
// every short (8.3) name in it in its long form: the shell may have been
// taken there by a short name, and the TreeFile holds the long ones. A name
// that differs from its long form only in case stays as the shell has it,
// which a case-sensitive search goes by. false when it cannot be read or is
// too long.
bool readWideCurrentDirectory(wchar_t *wide)
{
    DWORD length = GetCurrentDirectoryW(WIDE_PATH_SIZE, wide);
    if (length == 0 || length >= static_cast<DWORD>(WIDE_PATH_SIZE))
        return false;
    wchar_t longForm[WIDE_PATH_SIZE];
    DWORD longLength = GetLongPathNameW(wide, longForm, WIDE_PATH_SIZE);
    if (longLength == 0 || longLength >= static_cast<DWORD>(WIDE_PATH_SIZE))
        return true;
    wchar_t merged[WIDE_PATH_SIZE];
    int at = 0;
    const wchar_t *typed = wide;
    const wchar_t *full = longForm;
    for (;;) {
        int typedLength = wideNameLength(typed);
        int fullLength = wideNameLength(full);
        bool same = CompareStringOrdinal(typed, typedLength, full, fullLength, TRUE) == CSTR_EQUAL;
        const wchar_t *name = same ? typed : full;
        int nameLength = same ? typedLength : fullLength;
        if (at + nameLength + 2 > WIDE_PATH_SIZE)
            return true;  // the shell's own form, then
        for (int i = 0; i < nameLength; i++)
            merged[at++] = name[i];
        typed += typedLength;
        full += fullLength;
        if (!*typed || !*full)
            break;
        merged[at++] = *typed++;
        full++;
    }
    if (*typed || *full)
        return true;  // not the same names
    merged[at] = L'\0';
    for (int i = 0; i <= at; i++)
        wide[i] = merged[i];
    return true;
}

// The current directory into buf of DIR_SIZE bytes; false when unreadable
// or too long.
bool readCurrentDirectory(char *buf)
{
    wchar_t wide[WIDE_PATH_SIZE];
    return readWideCurrentDirectory(wide) && toUtf8(wide, buf, DIR_SIZE);
}

// Makes path (UTF-8) the current directory; false when it cannot be entered.
bool setCurrentDirectory(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    return toWide(path, wide, WIDE_PATH_SIZE) && SetCurrentDirectoryW(wide);
}

void driveEntryName(wchar_t *name, char letter)
{
    name[0] = L'=';
    name[1] = static_cast<wchar_t>(upperAscii(letter));
    name[2] = L':';
    name[3] = L'\0';
}

// Sets the "=D:" entry of drive letter to path (UTF-8).
void setDriveEntry(char letter, const char *path)
{
    wchar_t name[4];
    wchar_t wide[WIDE_PATH_SIZE];
    driveEntryName(name, letter);
    if (toWide(path, wide, WIDE_PATH_SIZE))
        SetEnvironmentVariableW(name, wide);
}

// Records the current directory in its drive's "=D:" entry, as the command
// interpreter does, so that a later switch back to that drive returns there.
void recordCurrentDirectory()
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current) || !driveLetterOf(current))
        return;
    setDriveEntry(current[0], current);
}

// The remembered directory of drive letter into buf of DIR_SIZE bytes:
// false when there is none that names that drive.
bool rememberedDirectory(char letter, char *buf)
{
    wchar_t name[4];
    wchar_t wide[WIDE_PATH_SIZE];
    driveEntryName(name, letter);
    DWORD length = GetEnvironmentVariableW(name, wide, WIDE_PATH_SIZE);
    if (length == 0 || length >= static_cast<DWORD>(WIDE_PATH_SIZE) ||
        !toUtf8(wide, buf, DIR_SIZE))
        return false;
    if (upperAscii(buf[0]) != upperAscii(letter) || buf[1] != ':' || buf[2] != '\\')
        return false;
    buf[0] = upperAscii(letter);
    return true;
}

} // namespace

// ---- drives and directories ---------------------------------------------------------

int getDriveNumber()
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current))
        return 0;
    char letter = driveLetterOf(current);
    return letter ? letter - 64 : 0;
}

int selectDrive(int drive)
{
    if (drive < 1 || drive > 31)
        return -1;
    char letter = static_cast<char>(64 + drive);
    recordCurrentDirectory();
    char dir[DIR_SIZE];
    if (rememberedDirectory(letter, dir) && setCurrentDirectory(dir))
        return 0;
    // Never visited, or its remembered directory is gone: the root.
    const char root[] = {letter, ':', '\\', '\0'};
    if (!setCurrentDirectory(root))
        return -1;
    setDriveEntry(letter, root);
    return 0;
}

int enterDirectory(const char *path)
{
    if (!path || !path[0])
        return -1;
    recordCurrentDirectory();
    if (!setCurrentDirectory(path))
        return -1;
    recordCurrentDirectory();
    return 0;
}

char *getWorkingDirectory(char *buf, int size)
{
    if (!buf || size < 1)
        return nullptr;
    wchar_t wide[WIDE_PATH_SIZE];
    if (!readWideCurrentDirectory(wide) || !toUtf8(wide, buf, size)) {
        buf[0] = '\0';
        return nullptr;
    }
    if (driveLetterOf(buf))
        buf[0] = upperAscii(buf[0]);
    return buf;
}

// A directory in use cannot be removed on Windows.
bool workingDirectoryIsGone() { return false; }

bool osDriveDirectory(int drive, char *out)
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current))
        return false;
    char letter = drive == 0 ? driveLetterOf(current) : static_cast<char>(64 + drive);
    if (!letter)
        return false;  // a directory without a drive letter has no such form
    if (driveLetterOf(current) == letter) {
        copyText(out, DIR_SIZE, current);
        out[0] = letter;
    } else if (!rememberedDirectory(letter, out)) {
        out[0] = letter;
        out[1] = ':';
        out[2] = '\\';
        out[3] = '\0';
    }
    return true;
}

#endif  // HOP_PLATFORM_NT
