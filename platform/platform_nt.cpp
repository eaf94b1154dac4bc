// The Windows NT operations of hop (hopi386.exe): KERNEL32 only, with no C
// runtime, so this file also holds the entry point and the memory routines
// that the compiler may call. Names cross to the system in UTF-16 through
// the wide functions; inside the program every text is UTF-8.
#if defined(HOP_PLATFORM_NT)

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>

#include "platform/os.h"
#include "platform/pathops.h"

namespace {

// ---- small text helpers ------------------------------------------------------

int lengthOf(const char *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool isDriveLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

// Copies text into out of size bytes; false (out untouched) when it does not fit.
bool copyWhole(char *out, int size, const char *text)
{
    int length = lengthOf(text);
    if (length + 1 > size)
        return false;
    for (int i = 0; i <= length; i++)
        out[i] = text[i];
    return true;
}

// ---- UTF-8 inside, UTF-16 at the system ---------------------------------------

// Longest name or path, in UTF-16 units, that crosses to the system. A UTF-8
// text never has fewer bytes than its UTF-16 form has units, so every path
// buffer of the program converts into this many units.
constexpr int WIDE_PATH_SIZE = HOP_PATH_SIZE;

// text (UTF-8; a text that is not valid UTF-8 is taken as ANSI, as data files
// of earlier builds are) into wide of size units, terminated. false when it
// does not fit.
bool toWide(const char *text, wchar_t *wide, int size)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, size) != 0)
        return true;
    if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION)
        return false;
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size) != 0;
}

// wide (terminated) into out of size bytes as UTF-8; false when it does not fit.
bool toUtf8(const wchar_t *wide, char *out, int size)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr) != 0;
}

// ---- drives and the per-drive directory entries "=D:" --------------------------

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

bool hasDriveLetter(const char *path) { return isDriveLetter(path[0]) && path[1] == ':'; }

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
    if (!readCurrentDirectory(current) || !hasDriveLetter(current))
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

// ---- environment and own name -----------------------------------------------------

const char *environmentCopy = "\0";  // "NAME=VALUE" texts, an empty one ends them
char moduleName[HOP_PATH_SIZE];

// The environment block in UTF-8, kept for the whole run.
void copyEnvironment()
{
    wchar_t *block = GetEnvironmentStringsW();
    if (!block)
        return;
    const wchar_t *end = block;
    while (*end)
        while (*end++)
            ;
    int units = static_cast<int>(end - block) + 1;  // the empty text that ends them too
    int size = WideCharToMultiByte(CP_UTF8, 0, block, units, nullptr, 0, nullptr, nullptr);
    char *copy = size > 0 ? static_cast<char *>(LocalAlloc(LMEM_FIXED, static_cast<size_t>(size)))
                          : nullptr;
    if (copy && WideCharToMultiByte(CP_UTF8, 0, block, units, copy, size, nullptr, nullptr) == size)
        environmentCopy = copy;
    FreeEnvironmentStringsW(block);
}

void readModuleName()
{
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD length = GetModuleFileNameW(nullptr, wide, WIDE_PATH_SIZE);
    if (length == 0 || length >= static_cast<DWORD>(WIDE_PATH_SIZE) ||
        !toUtf8(wide, moduleName, HOP_PATH_SIZE))
        moduleName[0] = '\0';  // a cut path is no path
}

// ---- the standard streams' handles ---------------------------------------------------

struct StreamTarget {
    HANDLE handle;
    bool console;  // a console takes UTF-16 whole; a file or pipe takes bytes
};

StreamTarget streamTargets[3];  // [1] standard output, [2] standard error

void openStream(int stream, DWORD which)
{
    StreamTarget &target = streamTargets[stream];
    target.handle = GetStdHandle(which);
    DWORD mode;
    target.console = target.handle && target.handle != INVALID_HANDLE_VALUE &&
                     GetConsoleMode(target.handle, &mode);
}

wchar_t streamWide[HOP_STREAM_BUFFER_SIZE];
char streamBytes[HOP_STREAM_BUFFER_SIZE * 3];  // any code page's form of streamWide

} // namespace

// Writes text: to a console in UTF-16, to a file or pipe as bytes in the
// console's output code page (the ANSI code page without a console), as the
// command interpreter's own output is. Text that is not valid UTF-8 is read
// as ANSI.
void osWriteStream(int stream, const char *text, int length)
{
    const StreamTarget &target = streamTargets[stream];
    if (!target.handle || target.handle == INVALID_HANDLE_VALUE)
        return;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, streamWide,
                                    HOP_STREAM_BUFFER_SIZE);
    if (units == 0)
        units = MultiByteToWideChar(CP_ACP, 0, text, length, streamWide, HOP_STREAM_BUFFER_SIZE);
    DWORD done = 0;
    if (target.console) {
        WriteConsoleW(target.handle, streamWide, static_cast<DWORD>(units), &done, nullptr);
        return;
    }
    int count = WideCharToMultiByte(GetConsoleOutputCP(), 0, streamWide, units, streamBytes,
                                    static_cast<int>(sizeof streamBytes), nullptr, nullptr);
    if (count > 0)
        WriteFile(target.handle, streamBytes, static_cast<DWORD>(count), &done, nullptr);
}

// ---- files ------------------------------------------------------------------------------

namespace {

// How long a replacement waits for another process to finish its rename
// onto the same file, or a file written whole for another process to close
// it, before it counts as failed.
constexpr int RENAME_PATIENCE_MS = 1000;

// Ctrl-C and Ctrl-Break reach the process on a thread of their own
// (onConsoleControl). This lock keeps that thread and the program's one
// thread apart wherever a text file is opened, written, put in place or
// closed (osHoldInterrupts, osWriteFile), so the interrupt sees every file
// either unfinished or done.
CRITICAL_SECTION fileLock;

struct FileLockHeld {
    FileLockHeld() { EnterCriticalSection(&fileLock); }
    ~FileLockHeld() { LeaveCriticalSection(&fileLock); }
    FileLockHeld(const FileLockHeld &) = delete;
    FileLockHeld &operator=(const FileLockHeld &) = delete;
};

// Appends the decimal digits of number to text of size bytes; false when
// they do not fit.
bool appendNumber(char *text, int size, DWORD number)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    int length = lengthOf(text);
    if (length + count + 1 > size)
        return false;
    for (int i = 0; i < count; i++)
        text[length + i] = digits[count - 1 - i];
    text[length + count] = '\0';
    return true;
}

// Where the file name in path begins.
int nameStartOf(const char *path)
{
    int nameStart = 0;
    for (int i = 0; path[i]; i++)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            nameStart = i + 1;
    return nameStart;
}

// The temporary name beside path for this process's replacement of it: the
// extension's first character becomes '~' ("home.hop" -> "home.~op"), a
// shorter extension gets '~' in front ("dirtree.C" -> "dirtree.~C"), a name
// without one gets ".~"; then '-' and the process id ("home.~op-1234"), so
// that runs at once never share one. false when path has no file name or
// the result does not fit.
bool makeTempPath(char *out, const char *path)
{
    int length = lengthOf(path);
    int nameStart = nameStartOf(path);
    if (nameStart == length)
        return false;
    int dot = -1;
    for (int i = length - 1; i >= nameStart; i--)
        if (path[i] == '.') {
            dot = i;
            break;
        }
    if (!copyWhole(out, HOP_PATH_SIZE, path))
        return false;
    if (dot < 0) {
        if (length + 3 > HOP_PATH_SIZE)
            return false;
        out[length] = '.';
        out[length + 1] = '~';
        out[length + 2] = '\0';
    } else if (length - dot - 1 >= 3) {
        out[dot + 1] = path[dot + 1] == '~' ? '$' : '~';
    } else {
        if (length + 2 > HOP_PATH_SIZE)
            return false;
        for (int i = length; i > dot; i--)
            out[i + 1] = out[i];
        out[dot + 1] = '~';
    }
    int end = lengthOf(out);
    if (end + 2 > HOP_PATH_SIZE)
        return false;
    out[end] = '-';
    out[end + 1] = '\0';
    return appendNumber(out, HOP_PATH_SIZE, GetCurrentProcessId());
}

// The process id at the end of a temporary file's name ("back.~op-1234"),
// 0 when the name is not one that makeTempPath gives.
DWORD tempNameOwner(const wchar_t *name)
{
    int length = 0;
    while (name[length])
        length++;
    int digits = length;
    while (digits > 0 && name[digits - 1] >= L'0' && name[digits - 1] <= L'9')
        digits--;
    if (digits == length || digits < 1 || name[digits - 1] != L'-' || length - digits > 10)
        return 0;
    bool marked = false;  // ".~" (or ".$", for an extension that began with '~')
    for (int i = 0; i + 1 < digits - 1; i++)
        if (name[i] == L'.' && (name[i + 1] == L'~' || name[i + 1] == L'$'))
            marked = true;
    if (!marked)
        return 0;
    DWORD owner = 0;
    for (int i = digits; i < length; i++)
        owner = owner * 10 + static_cast<DWORD>(name[i] - L'0');
    return owner;
}

// Whether process id still runs. A process this one may not query counts
// as running.
bool processRuns(DWORD id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// Deletes, once per run, the temporary files beside path that ended runs
// (killed before they could put them in place) left behind. One still open
// for writing, even by a run on another machine, cannot be deleted and stays.
void removeStaleTemps(const char *path)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    wchar_t pattern[WIDE_PATH_SIZE];
    char folder[HOP_PATH_SIZE];
    if (!copyWhole(folder, HOP_PATH_SIZE, path))
        return;
    folder[nameStartOf(folder)] = '\0';
    if (!toWide(folder, pattern, WIDE_PATH_SIZE - 2))
        return;
    int folderLength = 0;
    while (pattern[folderLength])
        folderLength++;
    pattern[folderLength] = L'*';
    pattern[folderLength + 1] = L'\0';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    DWORD self = GetCurrentProcessId();
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        DWORD owner = tempNameOwner(data.cFileName);
        if (owner == 0 || owner == self || processRuns(owner))
            continue;
        wchar_t stale[WIDE_PATH_SIZE];
        int at = 0;
        for (; at < folderLength; at++)
            stale[at] = pattern[at];
        for (int i = 0; data.cFileName[i] && at < WIDE_PATH_SIZE - 1; i++)
            stale[at++] = data.cFileName[i];
        stale[at] = L'\0';
        if (at < WIDE_PATH_SIZE - 1)
            DeleteFileW(stale);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Another process renaming onto the same file, or one reading it on a
// system that locks open files, makes a rename fail for a moment.
bool isPassingConflict(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// Removes the file at path (UTF-8); false when it stays.
bool removeFile(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    return toWide(path, wide, WIDE_PATH_SIZE) && DeleteFileW(wide);
}

// Puts the file at from in place of the one at to (UTF-8), whole. While
// another process renames onto the same file, or reads it on a system that
// locks open files, it tries again for up to RENAME_PATIENCE_MS; the file
// lock is let go meanwhile, so that an interrupt still finds the
// replacement unfinished.
bool replaceFile(const char *from, const char *to)
{
    wchar_t wideFrom[WIDE_PATH_SIZE];
    wchar_t wideTo[WIDE_PATH_SIZE];
    if (!toWide(from, wideFrom, WIDE_PATH_SIZE) || !toWide(to, wideTo, WIDE_PATH_SIZE))
        return false;
    int waited = 0;
    for (DWORD wait = 1;; wait = wait < 64 ? wait * 2 : 100) {
        if (MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING))
            return true;
        if (!isPassingConflict(GetLastError()) || waited >= RENAME_PATIENCE_MS)
            return false;
        waited += static_cast<int>(wait);
        LeaveCriticalSection(&fileLock);
        Sleep(wait);
        EnterCriticalSection(&fileLock);
    }
}

} // namespace

bool osOpenFile(const char *path, FileMode mode, OsFile *file)
{
    wchar_t wide[WIDE_PATH_SIZE];
    if (!toWide(path, wide, WIDE_PATH_SIZE))
        return false;
    HANDLE handle;
    if (mode == FileMode::read) {
        handle = CreateFileW(wide, GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else if (mode == FileMode::write) {
        // Another run writing the same file (dohop.bat, which every run
        // started without hop.bat empties) holds it for a moment only.
        int waited = 0;
        for (DWORD wait = 1;; wait = wait < 64 ? wait * 2 : 100) {
            handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
                waited >= RENAME_PATIENCE_MS)
                break;
            waited += static_cast<int>(wait);
            Sleep(wait);
        }
    } else if (mode == FileMode::create) {
        // A file that another process is deleting refuses to be created
        // until it is gone: a few tries.
        handle = INVALID_HANDLE_VALUE;
        for (DWORD wait = 1; wait <= 8; wait *= 2) {
            handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
                break;
            Sleep(wait);
        }
    } else {  // exclusive: a temporary file is this process's alone
        handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    *file = handle;
    return true;
}

int osReadFile(OsFile file, char *data, int size)
{
    DWORD done = 0;
    if (!ReadFile(file, data, static_cast<DWORD>(size), &done, nullptr))
        return -1;
    return static_cast<int>(done);
}

bool osWriteFile(OsFile file, const char *data, int length)
{
    FileLockHeld held;
    DWORD done = 0;
    return WriteFile(file, data, static_cast<DWORD>(length), &done, nullptr) &&
           done == static_cast<DWORD>(length);
}

bool osCloseFile(OsFile file) { return CloseHandle(file) != 0; }

bool osRemoveFile(const char *path) { return removeFile(path); }

bool osBeginReplacement(char *temp, const char *path)
{
    if (!makeTempPath(temp, path))
        return false;
    removeStaleTemps(path);
    return true;
}

bool osPutInPlace(const char *temp, const char *path)
{
    if (replaceFile(temp, path))
        return true;
    removeFile(temp);
    return false;
}

void osHoldInterrupts() { EnterCriticalSection(&fileLock); }

void osLetInterruptsIn() { LeaveCriticalSection(&fileLock); }

namespace {

unsigned long long ticksOf(const FILETIME &time)
{
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

void removeOldFiles(const char *folder, const char *prefix, const char *suffix, long ageSeconds)
{
    char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s%s*%s", folder, prefix, suffix) >= HOP_PATH_SIZE)
        return;
    wchar_t wide[WIDE_PATH_SIZE];
    if (!toWide(pattern, wide, WIDE_PATH_SIZE))
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long limit = static_cast<unsigned long long>(ageSeconds) * 10000000;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(wide, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        char name[HOP_PATH_SIZE];
        char path[HOP_PATH_SIZE];
        // The pattern also matches short names: the long name must fit.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !toUtf8(data.cFileName, name, HOP_PATH_SIZE) || !isNumberedName(name, prefix, suffix) ||
            ticksOf(now) - ticksOf(data.ftLastWriteTime) < limit ||
            ticksOf(data.ftLastWriteTime) > ticksOf(now))
            continue;
        if (formatText(path, HOP_PATH_SIZE, "%s%s", folder, name) < HOP_PATH_SIZE)
            removeFile(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

bool fileExists(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    return path && path[0] && toWide(path, wide, WIDE_PATH_SIZE) &&
           GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

bool directoryExists(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    if (!path || !path[0] || !toWide(path, wide, WIDE_PATH_SIZE))
        return false;
    DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int batchCodePage()
{
    // cmd.exe reads a batch file in the console's code page.
    unsigned page = GetConsoleOutputCP();
    return static_cast<int>(page != 0 ? page : GetOEMCP());
}

bool toBatchText(char *out, int size, const char *text)
{
    unsigned page = static_cast<unsigned>(batchCodePage());
    wchar_t wide[WIDE_PATH_SIZE];
    if (!toWide(text, wide, WIDE_PATH_SIZE))
        return false;
    BOOL lost = 0;
    bool utf8 = page == CP_UTF8;  // takes neither flags nor a default character
    if (WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, out, size,
                            nullptr, utf8 ? nullptr : &lost) == 0 ||
        lost)
        return false;
    // Only a text that reads back as the same characters names the same
    // path: a code page's nearest spelling of another character does not.
    wchar_t back[WIDE_PATH_SIZE];
    if (MultiByteToWideChar(page, 0, out, -1, back, WIDE_PATH_SIZE) == 0)
        return false;
    for (int i = 0; wide[i] || back[i]; i++)
        if (wide[i] != back[i])
            return false;
    return true;
}

bool shortPathOf(char *out, int size, const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    wchar_t shortWide[WIDE_PATH_SIZE];
    if (!toWide(path, wide, WIDE_PATH_SIZE))
        return false;
    DWORD length = GetShortPathNameW(wide, shortWide, WIDE_PATH_SIZE);
    return length > 0 && length < static_cast<DWORD>(WIDE_PATH_SIZE) &&
           toUtf8(shortWide, out, size);
}

// ---- characters of names --------------------------------------------------------------

namespace {

constexpr int BMP_SIZE = 0x10000;

// caseFoldOf's table, built once at its first use (only a text with a
// letter from 128 up, compared without case, needs it); the list-ahead
// threads may be the first to ask.
wchar_t *upperTable;
INIT_ONCE upperTableOnce = INIT_ONCE_STATIC_INIT;

// Each character of the Basic Multilingual Plane with the upper case that
// the file system compares names by. CompareStringOrdinal with its
// ignore-case flag is that rule; LCMapStringW's invariant upper case names
// the form, kept only where CompareStringOrdinal agrees. Characters outside
// the plane, and the surrogates that make them up, have no other case.
BOOL CALLBACK buildUpperTable(PINIT_ONCE, PVOID, PVOID *)
{
    auto *source = static_cast<wchar_t *>(LocalAlloc(LMEM_FIXED, BMP_SIZE * sizeof(wchar_t)));
    auto *table = static_cast<wchar_t *>(LocalAlloc(LMEM_FIXED, BMP_SIZE * sizeof(wchar_t)));
    if (!source || !table) {
        LocalFree(source);
        LocalFree(table);
        return TRUE;
    }
    auto isSurrogate = [](int c) { return c >= 0xD800 && c <= 0xDFFF; };
    for (int c = 0; c < BMP_SIZE; c++)  // no NUL, no surrogate pairs formed
        source[c] = c == 0 || isSurrogate(c) ? L' ' : static_cast<wchar_t>(c);
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, source, BMP_SIZE, table, BMP_SIZE) !=
        BMP_SIZE) {
        for (int c = 0; c < BMP_SIZE; c++)
            table[c] = static_cast<wchar_t>(c);
    }
    for (int c = 0; c < BMP_SIZE; c++) {
        wchar_t self = static_cast<wchar_t>(c);
        wchar_t upper = table[c];
        bool keep = c >= 0x80 && !isSurrogate(c) && upper >= 0x80 && upper != self &&
                    CompareStringOrdinal(&self, 1, &upper, 1, TRUE) == CSTR_EQUAL;
        if (!keep)
            table[c] = self;
    }
    LocalFree(source);
    upperTable = table;
    return TRUE;
}

// Longest ANSI text that textFromAnsi takes, in bytes.
constexpr int ANSI_TEXT_MAX = 2048;

} // namespace

unsigned caseFoldOf(unsigned codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 32 : codePoint;
    if (codePoint >= BMP_SIZE)
        return codePoint;
    InitOnceExecuteOnce(&upperTableOnce, buildUpperTable, nullptr, nullptr);
    return upperTable ? upperTable[codePoint] : codePoint;
}

bool textFromAnsi(char *out, int size, const char *text)
{
    wchar_t wide[ANSI_TEXT_MAX];
    if (size < 1)
        return false;
    out[0] = '\0';
    if (lengthOf(text) >= ANSI_TEXT_MAX)
        return false;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, ANSI_TEXT_MAX) == 0)
        return false;
    if (!toUtf8(wide, out, size)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// ---- console progress -----------------------------------------------------------------

bool standardOutputIsConsole() { return streamTargets[1].console; }

// From the thread of Ctrl-C: written here, past osWriteStream's buffers,
// which the program's thread may be using.
void osEndOutputLine()
{
    const StreamTarget &target = streamTargets[1];
    if (!target.handle || target.handle == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    if (target.console) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(target.handle, &info) && info.dwCursorPosition.X == 0)
            return;
        WriteConsoleW(target.handle, L"\r\n", 2, &done, nullptr);
        return;
    }
    WriteFile(target.handle, "\r\n", 2, &done, nullptr);
}

unsigned long clockMilliseconds() { return GetTickCount(); }

// ---- drives and directories ---------------------------------------------------------

int getDriveNumber()
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current) || !hasDriveLetter(current))
        return 0;
    return upperAscii(current[0]) - 64;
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
    if (hasDriveLetter(buf))
        buf[0] = upperAscii(buf[0]);
    return buf;
}

// A directory in use cannot be removed on Windows.
bool workingDirectoryIsGone() { return false; }

char *absolutePath(char *buf, const char *path, int size)
{
    if (!path || size < 4)
        return nullptr;
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current))
        return nullptr;
    const char *rest = path;
    char letter;
    if (path[0] && path[1] == ':') {
        if (!isDriveLetter(path[0]))
            return nullptr;  // no such drive
        letter = upperAscii(path[0]);
        rest = path + 2;
    } else {
        if (!hasDriveLetter(current))
            return nullptr;  // a directory without a drive letter has no such form
        letter = upperAscii(current[0]);
    }
    char base[DIR_SIZE];
    if (hasDriveLetter(current) && upperAscii(current[0]) == letter) {
        copyWhole(base, DIR_SIZE, current);
        base[0] = letter;
    } else if (!rememberedDirectory(letter, base)) {
        base[0] = letter;
        base[1] = ':';
        base[2] = '\\';
        base[3] = '\0';
    }
    if (buf)
        return resolvePath(buf, size, base, rest, '\\') == 0 ? buf : nullptr;
    char *work = static_cast<char *>(allocMemory(static_cast<size_t>(size)));
    if (!work)
        return nullptr;
    char *result = nullptr;
    if (resolvePath(work, size, base, rest, '\\') == 0) {
        int length = lengthOf(work);
        result = static_cast<char *>(allocMemory(static_cast<size_t>(length) + 1));
        if (result)
            copyWhole(result, length + 1, work);
    }
    freeMemory(work);
    return result;
}

// ---- directory listing ----------------------------------------------------------------

static_assert(sizeof(HANDLE) <= HOP_FIND_STATE_SIZE, "the listing handle fits DirEntry::state");

namespace {

void storeHandle(DirEntry *entry, HANDLE handle)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&handle);
    for (unsigned i = 0; i < sizeof handle; i++)
        entry->state[i] = bytes[i];
}

HANDLE loadHandle(const DirEntry *entry)
{
    HANDLE handle;
    auto *bytes = reinterpret_cast<unsigned char *>(&handle);
    for (unsigned i = 0; i < sizeof handle; i++)
        bytes[i] = entry->state[i];
    return handle;
}

// Takes the listed entry in data, and those after it whose name does not fit
// DirEntry::name in UTF-8 are passed over (no path through them fits a line):
// 0 = entry holds one, -1 = the listing ended first.
int takeEntry(HANDLE handle, WIN32_FIND_DATAW *data, DirEntry *entry)
{
    while (!toUtf8(data->cFileName, entry->name, HOP_NAME_SIZE))
        if (!FindNextFileW(handle, data))
            return -1;
    DWORD attributes = data->dwFileAttributes;
    entry->attributes = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
    return 0;
}

// The listing as the system gives it, on the calling thread: without short
// names, which nothing here reads, and in large reads where the system has
// them (Windows 7 on); plain where it does not.
int liveFindFirst(const char *pattern, DirEntry *entry)
{
    WIN32_FIND_DATAW data;
    wchar_t wide[WIDE_PATH_SIZE];
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (toWide(pattern, wide, WIDE_PATH_SIZE)) {
        handle = FindFirstFileExW(wide, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
            handle = FindFirstFileW(wide, &data);
    }
    storeHandle(entry, handle);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    return takeEntry(handle, &data, entry);
}

int liveFindNext(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    WIN32_FIND_DATAW data;
    if (handle == INVALID_HANDLE_VALUE || !FindNextFileW(handle, &data))
        return -1;
    return takeEntry(handle, &data, entry);
}

void liveEndFind(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    if (handle != INVALID_HANDLE_VALUE)
        FindClose(handle);
    storeHandle(entry, INVALID_HANDLE_VALUE);
}

} // namespace

// ---- listing ahead on worker threads -------------------------------------------------------
//
// While a rescan walks the drive, worker threads list the directories that
// the walk will list next, each into one slot of a fixed pool, and the walk's
// findFirstEntry and findNextEntry are served from the slot. A slot holds one
// directory's entries that are directories, with the walk's decision for each
// (DescentTest). The workers take the next directory in the walk's own order
// that has no slot yet, from the listings that the walk is in and those
// listed ahead below them; the walk, waiting for a worker, does the same. A
// listing too big for its slot is served chunk by chunk, each read once the
// walk is past the one before. A directory that no worker reached in time is
// listed by the walk itself, in a slot that the directory listed ahead
// furthest from the walk gives up when none is free. Everything below is
// guarded by one lock.

namespace {

constexpr int SLOT_COUNT = HOP_LIST_AHEAD_SLOTS;
constexpr int SLOT_DATA_SIZE = HOP_LIST_AHEAD_SLOT_SIZE;
constexpr int THREADS_MAX = HOP_LIST_AHEAD_THREADS > 0 ? HOP_LIST_AHEAD_THREADS : 1;
constexpr int WALK_DEPTH_MAX = HOP_PATH_SIZE;  // every level adds at least a separator
constexpr DWORD WORKER_STACK_SIZE = 65536;

constexpr int NO_SLOT = -1;      // a listing that is the system's own
constexpr int LIVE_FRAME = -2;   // the same, while listing ahead: a level of the walk
constexpr short UNLISTED = -1;   // a record's child: no slot yet
constexpr short WALKED = -2;     // a record's child: the walk has listed it

enum class SlotState : unsigned char { free, listing, ready, walked };

// One entry in a slot's data, followed by its name and terminator; records
// start on multiples of 4.
struct EntryRecord {
    unsigned attributes;
    short child;  // for a directory that the walk descends into: its slot, UNLISTED or WALKED
    unsigned short nameLength;
    bool descends;
};

struct Slot {
    SlotState state;
    bool orphaned;    // being listed when its parent was released: released when done
    int parent;       // the slot whose record names this directory, or NO_SLOT
    int parentRecord; // that record's offset in the parent's data
    int pathLength;
    char path[HOP_PATH_SIZE];  // the directory's full path, no trailing separator
    int used;         // bytes of records in data
    int cursor;       // walked: offset of the next record to serve
    int level;        // walked: its level in the walk
    bool hasPending;  // the listing did not fit: pending is the first entry left out,
    HANDLE rest;      // and rest the open listing after it (INVALID_HANDLE_VALUE when whole)
    DirEntry pending;
    unsigned char *data;
};

struct ListAhead {
    bool on;
    bool stopping;
    bool lockReady;
    DescentTest descends;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE workChanged;  // workers wait here for work or a free slot
    CONDITION_VARIABLE slotListed;   // the walk waits here for a slot being listed
    int threadCount;
    HANDLE threads[THREADS_MAX];
    unsigned char *memory;
    Slot slots[SLOT_COUNT];
    int freeSlots;
    int walkDepth;
    int walkStack[WALK_DEPTH_MAX];  // per level of the walk: its slot or LIVE_FRAME
};

ListAhead listAhead;

struct ListLockHeld {
    ListLockHeld() { EnterCriticalSection(&listAhead.lock); }
    ~ListLockHeld() { LeaveCriticalSection(&listAhead.lock); }
    ListLockHeld(const ListLockHeld &) = delete;
    ListLockHeld &operator=(const ListLockHeld &) = delete;
};

EntryRecord *recordAt(Slot &slot, int offset)
{
    return reinterpret_cast<EntryRecord *>(slot.data + offset);
}

int recordSize(int nameLength)
{
    return (static_cast<int>(sizeof(EntryRecord)) + nameLength + 1 + 3) & ~3;
}

char *recordName(EntryRecord *record) { return reinterpret_cast<char *>(record + 1); }

int nextRecord(Slot &slot, int offset)
{
    return offset + recordSize(recordAt(slot, offset)->nameLength);
}

// Which slot and how a walk's DirEntry is served: after the handle in state.
static_assert(sizeof(HANDLE) + sizeof(int) <= HOP_FIND_STATE_SIZE,
              "a served listing fits DirEntry");

void storeServed(DirEntry *entry, int slot)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&slot);
    for (unsigned i = 0; i < sizeof slot; i++)
        entry->state[sizeof(HANDLE) + i] = bytes[i];
}

int loadServed(const DirEntry *entry)
{
    int slot;
    auto *bytes = reinterpret_cast<unsigned char *>(&slot);
    for (unsigned i = 0; i < sizeof slot; i++)
        bytes[i] = entry->state[sizeof(HANDLE) + i];
    return slot;
}

void copyEntry(DirEntry *to, unsigned attributes, const char *name)
{
    to->attributes = attributes;
    int i = 0;
    for (; i < HOP_NAME_SIZE - 1 && name[i]; i++)
        to->name[i] = name[i];
    to->name[i] = '\0';
}

// Lock held. A free slot taken for the directory path, or NO_SLOT.
int claimSlot(const char *path, int pathLength, int parent, int parentRecord)
{
    for (int s = 0; s < SLOT_COUNT; s++) {
        Slot &slot = listAhead.slots[s];
        if (slot.state != SlotState::free)
            continue;
        slot.state = SlotState::listing;
        slot.orphaned = false;
        slot.parent = parent;
        slot.parentRecord = parentRecord;
        slot.pathLength = pathLength;
        for (int i = 0; i < pathLength; i++)
            slot.path[i] = path[i];
        slot.path[pathLength] = '\0';
        slot.used = 0;
        slot.cursor = 0;
        slot.hasPending = false;
        slot.rest = INVALID_HANDLE_VALUE;
        listAhead.freeSlots--;
        return s;
    }
    return NO_SLOT;
}

// Lock held. Frees slot s and, with it, every slot listed ahead below it
// that the walk never reached.
void releaseSlot(int s)
{
    Slot &slot = listAhead.slots[s];
    if (slot.rest != INVALID_HANDLE_VALUE)
        FindClose(slot.rest);
    slot.rest = INVALID_HANDLE_VALUE;
    slot.state = SlotState::free;
    listAhead.freeSlots++;
    for (int c = 0; c < SLOT_COUNT; c++) {
        Slot &child = listAhead.slots[c];
        if (child.state == SlotState::free || child.parent != s)
            continue;
        child.parent = NO_SLOT;
        if (child.state == SlotState::listing)
            child.orphaned = true;
        else if (child.state == SlotState::ready)
            releaseSlot(c);
    }
}

// Fills the data of slot, which no other thread reads meanwhile, with the
// directories of the listing in entry from entry on (found: the result of
// the call that gave entry) and returns the bytes of records. A listing
// that does not fit keeps its open handle and the first entry left out for
// the next chunk.
int fillChunk(Slot &slot, DirEntry *entry, int found)
{
    int used = 0;
    for (; found == 0; found = liveFindNext(entry)) {
        if (!(entry->attributes & ATTR_DIRECTORY))
            continue;
        int nameLength = lengthOf(entry->name);
        int size = recordSize(nameLength);
        if (used + size > SLOT_DATA_SIZE) {
            slot.pending = *entry;
            slot.hasPending = true;
            slot.rest = loadHandle(entry);
            return used;
        }
        EntryRecord *record = recordAt(slot, used);
        record->attributes = entry->attributes;
        record->nameLength = static_cast<unsigned short>(nameLength);
        record->descends = listAhead.descends(slot.path, entry->name, entry->attributes);
        record->child = UNLISTED;
        char *name = recordName(record);
        for (int i = 0; i <= nameLength; i++)
            name[i] = entry->name[i];
        used += size;
    }
    liveEndFind(entry);
    return used;
}

// Lists slot s's directory (its first chunk) into its data, without the
// lock: the slot is its lister's alone until it is ready.
void listIntoSlot(int s)
{
    Slot &slot = listAhead.slots[s];
    char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s\\%s", slot.path, HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return;  // the walk does not list it either
    DirEntry entry;
    slot.used = fillChunk(slot, &entry, liveFindFirst(pattern, &entry));
}

// Lock held. The first directory, in the walk's order, that the walk will
// descend into and that has no slot yet, among the records of slot s from
// offset from on and the slots listed ahead below them.
bool findUnlisted(int s, int from, int *parent, int *record)
{
    Slot &slot = listAhead.slots[s];
    for (int at = from; at < slot.used; at = nextRecord(slot, at)) {
        EntryRecord *r = recordAt(slot, at);
        if (!r->descends)
            continue;
        if (r->child == UNLISTED) {
            *parent = s;
            *record = at;
            return true;
        }
        if (r->child >= 0 && listAhead.slots[r->child].state == SlotState::ready &&
            findUnlisted(r->child, 0, parent, record))
            return true;
    }
    return false;
}

// Lock held. The next directory to list ahead: after the walk's place in
// its deepest listing, then in each listing above it.
bool findWork(int *parent, int *record)
{
    for (int level = listAhead.walkDepth - 1; level >= 0; level--) {
        int s = listAhead.walkStack[level];
        if (s >= 0 && findUnlisted(s, listAhead.slots[s].cursor, parent, record))
            return true;
    }
    return false;
}

// Lock held, and held again on return. Lists the directory of record in
// slot parent ahead of the walk into a free slot.
void listAheadOne(int parent, int record)
{
    Slot &from = listAhead.slots[parent];
    EntryRecord *r = recordAt(from, record);
    char path[HOP_PATH_SIZE];
    int pathLength = formatText(path, HOP_PATH_SIZE, "%s\\%s", from.path, recordName(r));
    if (pathLength >= HOP_PATH_SIZE) {
        r->child = WALKED;  // cannot happen: the walk does not descend into it
        return;
    }
    int s = claimSlot(path, pathLength, parent, record);
    r->child = static_cast<short>(s);
    LeaveCriticalSection(&listAhead.lock);
    listIntoSlot(s);
    EnterCriticalSection(&listAhead.lock);
    Slot &slot = listAhead.slots[s];
    if (slot.orphaned)
        releaseSlot(s);
    else
        slot.state = SlotState::ready;
    WakeAllConditionVariable(&listAhead.slotListed);
    WakeAllConditionVariable(&listAhead.workChanged);
}

// Lock held. The place in the walk's order of the record at offset record
// of slot s, as a key (keys compare element by element, a prefix first):
// the walk's level counted from the deepest, then the record offsets down
// to it. Returns the key's length; 0 when s is not placed below the walk.
int orderKey(int s, int record, int *key)
{
    int reversed[WALK_DEPTH_MAX + 1];
    int length = 0;
    reversed[length++] = record;
    while (listAhead.slots[s].state != SlotState::walked) {
        const Slot &slot = listAhead.slots[s];
        if (slot.parent == NO_SLOT || length >= WALK_DEPTH_MAX)
            return 0;
        reversed[length++] = slot.parentRecord;
        s = slot.parent;
    }
    reversed[length++] = WALK_DEPTH_MAX - listAhead.slots[s].level;
    for (int i = 0; i < length; i++)
        key[i] = reversed[length - 1 - i];
    return length;
}

bool keyBefore(const int *a, int aLength, const int *b, int bLength)
{
    for (int i = 0; i < aLength && i < bLength; i++)
        if (a[i] != b[i])
            return a[i] < b[i];
    return aLength < bLength;
}

// Lock held. Frees the slot listed ahead that the walk will reach last, when
// that is after the record at offset record of slot parent (NO_SLOT: after
// anything): a ready slot without slots below it. False when there is none.
bool evictAfter(int parent, int record)
{
    int bound[WALK_DEPTH_MAX + 1];
    int boundLength = parent == NO_SLOT ? 0 : orderKey(parent, record, bound);
    if (parent != NO_SLOT && boundLength == 0)
        return false;
    int best = NO_SLOT;
    int bestKey[WALK_DEPTH_MAX + 1];
    int bestLength = 0;
    for (int s = 0; s < SLOT_COUNT; s++) {
        const Slot &slot = listAhead.slots[s];
        if (slot.state != SlotState::ready || slot.parent == NO_SLOT)
            continue;
        bool hasChildren = false;
        for (int c = 0; c < SLOT_COUNT && !hasChildren; c++) {
            const Slot &child = listAhead.slots[c];
            hasChildren = child.state != SlotState::free && child.parent == s;
        }
        if (hasChildren)
            continue;
        int key[WALK_DEPTH_MAX + 1];
        int length = orderKey(slot.parent, slot.parentRecord, key);
        if (length == 0 || (best != NO_SLOT && !keyBefore(bestKey, bestLength, key, length)))
            continue;
        best = s;
        bestLength = length;
        for (int i = 0; i < length; i++)
            bestKey[i] = key[i];
    }
    if (best == NO_SLOT || (boundLength > 0 && !keyBefore(bound, boundLength, bestKey, bestLength)))
        return false;
    Slot &victim = listAhead.slots[best];
    recordAt(listAhead.slots[victim.parent], victim.parentRecord)->child = UNLISTED;
    victim.parent = NO_SLOT;
    releaseSlot(best);
    return true;
}

// Lock held. Lists the next directory ahead of the walk, if there is one
// and a slot for it: a free one, or one listed ahead for later.
bool listAheadNext()
{
    int parent = NO_SLOT;
    int record = 0;
    if (!findWork(&parent, &record))
        return false;
    if (listAhead.freeSlots == 0 && !evictAfter(parent, record))
        return false;
    listAheadOne(parent, record);
    return true;
}

DWORD __stdcall listAheadWorker(void *)
{
    ListLockHeld held;
    while (!listAhead.stopping)
        if (!listAheadNext())
            SleepConditionVariableCS(&listAhead.workChanged, &listAhead.lock, INFINITE);
    return 0;
}

// Lock held. The slot listed (or being listed) ahead for the directory of
// pathLength characters, or NO_SLOT.
int slotOfPath(const char *path, int pathLength)
{
    for (int s = 0; s < SLOT_COUNT; s++) {
        Slot &slot = listAhead.slots[s];
        if ((slot.state != SlotState::listing && slot.state != SlotState::ready) ||
            slot.pathLength != pathLength)
            continue;
        int i = pathLength - 1;  // siblings share their parent's path: compare from the end
        while (i >= 0 && slot.path[i] == path[i])
            i--;
        if (i < 0)
            return s;
    }
    return NO_SLOT;
}

// The walk's next entry from slot s: its records, chunk by chunk.
int serveEntry(int s, DirEntry *entry)
{
    Slot &slot = listAhead.slots[s];
    ListLockHeld held;
    if (slot.cursor >= slot.used && slot.hasPending) {
        // The walk is past every record of the chunk, and so past their
        // subtrees: the next chunk takes their place, and the workers can
        // list its directories ahead.
        DirEntry next = slot.pending;
        slot.hasPending = false;
        slot.rest = INVALID_HANDLE_VALUE;
        slot.used = 0;
        slot.cursor = 0;
        LeaveCriticalSection(&listAhead.lock);
        int used = fillChunk(slot, &next, 0);
        EnterCriticalSection(&listAhead.lock);
        slot.used = used;
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    if (slot.cursor >= slot.used)
        return -1;
    EntryRecord *r = recordAt(slot, slot.cursor);
    copyEntry(entry, r->attributes, recordName(r));
    slot.cursor = nextRecord(slot, slot.cursor);
    return 0;
}

// The walk's listing of the directory of pattern (path, separator,
// HOP_ALL_ENTRIES) as a new level of the walk: its slot, listed ahead or
// listed now; LIVE_FRAME when it has none; NO_SLOT when the walk is too
// deep to keep track of (no level).
int walkSlotFor(const char *pattern)
{
    ListLockHeld held;
    if (listAhead.walkDepth >= WALK_DEPTH_MAX)
        return NO_SLOT;
    int level = listAhead.walkDepth++;
    listAhead.walkStack[level] = LIVE_FRAME;
    int suffix = lengthOf(HOP_ALL_ENTRIES);
    int pathLength = lengthOf(pattern) - 1 - suffix;
    if (pathLength < 1 || pattern[pathLength] != '\\')
        return LIVE_FRAME;
    for (int i = 0; i < suffix; i++)
        if (pattern[pathLength + 1 + i] != HOP_ALL_ENTRIES[i])
            return LIVE_FRAME;
    // A slot listed ahead, once a worker is done with it; waiting, the walk
    // lists ahead too.
    int s;
    while ((s = slotOfPath(pattern, pathLength)) != NO_SLOT &&
           listAhead.slots[s].state == SlotState::listing)
        if (!listAheadNext())
            SleepConditionVariableCS(&listAhead.slotListed, &listAhead.lock, INFINITE);
    if (s == NO_SLOT) {
        // The walk needs it now: a slot listed ahead for later makes room.
        if (listAhead.freeSlots == 0)
            evictAfter(NO_SLOT, 0);
        s = claimSlot(pattern, pathLength, NO_SLOT, 0);
        if (s == NO_SLOT)
            return LIVE_FRAME;
        LeaveCriticalSection(&listAhead.lock);
        listIntoSlot(s);
        EnterCriticalSection(&listAhead.lock);
    }
    Slot &slot = listAhead.slots[s];
    if (slot.parent != NO_SLOT)
        recordAt(listAhead.slots[slot.parent], slot.parentRecord)->child = WALKED;
    slot.parent = NO_SLOT;
    slot.state = SlotState::walked;
    slot.cursor = 0;
    slot.level = level;
    listAhead.walkStack[level] = s;
    WakeAllConditionVariable(&listAhead.workChanged);
    return s;
}

} // namespace

void beginListAhead(DescentTest descends)
{
    if (HOP_LIST_AHEAD_THREADS <= 0 || listAhead.on || !descends)
        return;
    SYSTEM_INFO info;
    info.dwNumberOfProcessors = 1;
    GetSystemInfo(&info);
    int count = static_cast<int>(info.dwNumberOfProcessors);
    count = count > THREADS_MAX ? THREADS_MAX : count;
    if (count < 1)
        return;
    listAhead.memory = static_cast<unsigned char *>(
        LocalAlloc(LMEM_FIXED, static_cast<size_t>(SLOT_COUNT) * SLOT_DATA_SIZE));
    if (!listAhead.memory)
        return;  // the walk lists alone
    if (!listAhead.lockReady) {
        InitializeCriticalSection(&listAhead.lock);
        listAhead.lockReady = true;
    }
    InitializeConditionVariable(&listAhead.workChanged);
    InitializeConditionVariable(&listAhead.slotListed);
    for (int s = 0; s < SLOT_COUNT; s++) {
        listAhead.slots[s].state = SlotState::free;
        listAhead.slots[s].rest = INVALID_HANDLE_VALUE;
        listAhead.slots[s].data = listAhead.memory + static_cast<size_t>(s) * SLOT_DATA_SIZE;
    }
    listAhead.freeSlots = SLOT_COUNT;
    listAhead.walkDepth = 0;
    listAhead.descends = descends;
    listAhead.stopping = false;
    listAhead.threadCount = 0;
    listAhead.on = true;
    for (int i = 0; i < count; i++) {
        bool refused = HOP_LIST_AHEAD_STARTABLE >= 0 && i >= HOP_LIST_AHEAD_STARTABLE;
        HANDLE thread = refused ? nullptr
                                : CreateThread(nullptr, WORKER_STACK_SIZE, listAheadWorker,
                                               nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                               nullptr);
        if (!thread)
            break;  // fewer workers; with none, the walk lists alone
        listAhead.threads[listAhead.threadCount++] = thread;
    }
    if (listAhead.threadCount == 0)
        endListAhead();
}

void endListAhead()
{
    if (!listAhead.on)
        return;
    {
        ListLockHeld held;
        listAhead.stopping = true;
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    for (int i = 0; i < listAhead.threadCount; i++) {
        WaitForSingleObject(listAhead.threads[i], INFINITE);
        CloseHandle(listAhead.threads[i]);
    }
    listAhead.threadCount = 0;
    for (Slot &slot : listAhead.slots) {
        if (slot.state != SlotState::free && slot.rest != INVALID_HANDLE_VALUE)
            FindClose(slot.rest);
        slot.rest = INVALID_HANDLE_VALUE;
        slot.state = SlotState::free;
    }
    LocalFree(listAhead.memory);
    listAhead.memory = nullptr;
    listAhead.on = false;
}

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    if (!listAhead.on) {
        storeServed(entry, NO_SLOT);
        return liveFindFirst(pattern, entry);
    }
    int s = walkSlotFor(pattern);
    storeServed(entry, s);
    if (s < 0)
        return liveFindFirst(pattern, entry);
    storeHandle(entry, INVALID_HANDLE_VALUE);
    return serveEntry(s, entry);
}

int findNextEntry(DirEntry *entry)
{
    int s = loadServed(entry);
    return s >= 0 ? serveEntry(s, entry) : liveFindNext(entry);
}

void endFind(DirEntry *entry)
{
    int s = loadServed(entry);
    if (s != NO_SLOT && listAhead.on) {
        ListLockHeld held;
        if (listAhead.walkDepth > 0)
            listAhead.walkDepth--;
        if (s >= 0)
            releaseSlot(s);
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    if (s < 0)
        liveEndFind(entry);
    storeServed(entry, NO_SLOT);
}

// ---- environment, own name, version ---------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (const char *entry = environmentCopy; *entry; entry += lengthOf(entry) + 1) {
        // The name ends at the first '=' after its first character ("=C:=C:\X").
        int i = 0;
        while (name[i] && entry[i] && upperAscii(name[i]) == upperAscii(entry[i]))
            i++;
        if (!name[i] && i > 0 && entry[i] == '=')
            return entry + i + 1;
    }
    return nullptr;
}

const char *getInvocationName() { return moduleName; }

unsigned getProcessNumber() { return GetCurrentProcessId(); }

int getDosVersion() { return 0; }

// ---- the data directory -------------------------------------------------------------------

namespace {

char defaultDataDirectory[HOP_PATH_SIZE];
bool defaultDataDirectoryWasMade;

// A probe file of this process's own (hop.~wr-PID) is created in the
// program's directory and deleted at once. Only a refusal counts; any other
// failure (or no module name) says nothing against the directory.
bool probeRefusesWrites()
{
    char probe[HOP_PATH_SIZE];
    int nameStart = nameStartOf(moduleName);
    if (nameStart == 0 || nameStart + 9 > HOP_PATH_SIZE)
        return false;
    for (int i = 0; i < nameStart; i++)
        probe[i] = moduleName[i];
    probe[nameStart] = '\0';
    static const char PROBE_NAME[] = "hop.~wr-";
    for (int i = 0; PROBE_NAME[i]; i++)
        probe[nameStart + i] = PROBE_NAME[i];
    probe[nameStart + 8] = '\0';
    wchar_t wide[WIDE_PATH_SIZE];
    if (!appendNumber(probe, HOP_PATH_SIZE, GetCurrentProcessId()) ||
        !toWide(probe, wide, WIDE_PATH_SIZE))
        return false;
    HANDLE handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
           error == ERROR_NETWORK_ACCESS_DENIED;
}

} // namespace

bool programDirectoryRefusesWrites()
{
    static int refuses = -1;  // not probed yet
    if (refuses < 0)
        refuses = probeRefusesWrites() ? 1 : 0;
    return refuses == 1;
}

// The program's directory refuses writes: %LOCALAPPDATA%\hop, made when
// missing. nullptr (the program's directory, as before) when LOCALAPPDATA
// is not an absolute path on a drive, or the folder can be neither found
// nor made.
const char *getDefaultDataDirectory()
{
    if (!programDirectoryRefusesWrites())
        return nullptr;
    const char *base = getEnvValue("LOCALAPPDATA");
    if (!base || !isDriveLetter(base[0]) || base[1] != ':' || (base[2] != '\\' && base[2] != '/'))
        return nullptr;
    int length = lengthOf(base);
    while (length > 3 && (base[length - 1] == '\\' || base[length - 1] == '/'))
        length--;
    if (length + 5 > HOP_PATH_SIZE)
        return nullptr;
    for (int i = 0; i < length; i++)
        defaultDataDirectory[i] = base[i];
    if (defaultDataDirectory[length - 1] != '\\' && defaultDataDirectory[length - 1] != '/')
        defaultDataDirectory[length++] = '\\';
    static const char FOLDER[] = "hop";
    for (int i = 0; i <= 3; i++)
        defaultDataDirectory[length + i] = FOLDER[i];
    wchar_t wide[WIDE_PATH_SIZE];
    if (!toWide(defaultDataDirectory, wide, WIDE_PATH_SIZE))
        return nullptr;
    if (CreateDirectoryW(wide, nullptr)) {
        defaultDataDirectoryWasMade = true;
        return defaultDataDirectory;
    }
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    return defaultDataDirectory;
}

bool defaultDataDirectoryMade() { return defaultDataDirectoryWasMade; }

// ---- clock and locks ------------------------------------------------------------------------

namespace {

// A FILETIME (100 ns from 1601-01-01) in seconds since 1970; 0 before it.
unsigned long unixSecondsOf(const FILETIME &time)
{
    constexpr unsigned long long UNIX_EPOCH_TICKS = 116444736000000000ULL;
    unsigned long long ticks = ticksOf(time);
    if (ticks < UNIX_EPOCH_TICKS)
        return 0;
    return static_cast<unsigned long>((ticks - UNIX_EPOCH_TICKS) / 10000000ULL);
}

} // namespace

unsigned long currentTime()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return unixSecondsOf(now);
}

unsigned long fileModifiedTime(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !path[0] || !toWide(path, wide, WIDE_PATH_SIZE) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
        return 0;
    return unixSecondsOf(data.ftLastWriteTime);
}

// A lock is the lock file opened with no sharing: another process's open
// fails with a sharing violation until the handle is closed, by unlockFile
// or by the system when the process ends (Ctrl-C's ExitProcess too).
bool osOpenLock(const char *path, OsLock *lock)
{
    lock->handle = nullptr;
    return toWide(path, lock->path, WIDE_PATH_SIZE);
}

LockTry osTryLock(OsLock *lock)
{
    HANDLE handle = CreateFileW(lock->path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        lock->handle = handle;
        return LockTry::taken;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? LockTry::busy : LockTry::refused;
}

void osCloseLock(OsLock *lock)
{
    if (lock->handle)
        CloseHandle(lock->handle);
    lock->handle = nullptr;
}

void osPause(unsigned long milliseconds) { Sleep(milliseconds); }

// ---- memory and exit ----------------------------------------------------------------------

void *allocMemory(size_t size) { return LocalAlloc(LMEM_FIXED, size ? size : 1); }

void freeMemory(void *block)
{
    if (block)
        LocalFree(block);
}

void exitProgram(int status)
{
    flushStandardStreams();
    EnterCriticalSection(&fileLock);  // kept: an interrupt from now on waits for the exit
    endTextFiles(false);
    ExitProcess(static_cast<unsigned>(status));
}

// ---- start-up -------------------------------------------------------------------------------

namespace {

// Ctrl-C and Ctrl-Break, on the thread the system starts for them: once the
// program's thread is out of every file operation, each unfinished
// replacement's temporary file is closed and deleted (the old file stays),
// every other open file is closed as it stands on disk (its buffer is
// dropped: a ResultBatch, written at its close, stays empty), and the process
// ends with STATUS_INTERRUPTED. Other events go on to the system's handler.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return 0;
    EnterCriticalSection(&fileLock);  // kept until the process has ended
    endOpenOutputLine();
    endTextFiles(true);
    ExitProcess(STATUS_INTERRUPTED);
}

// The command line in UTF-8 (newly allocated; empty when unreadable).
const char *commandLine()
{
    const wchar_t *wide = GetCommandLineW();
    int size = wide ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr) : 0;
    char *line = size > 0 ? static_cast<char *>(allocMemory(static_cast<size_t>(size))) : nullptr;
    if (!line || WideCharToMultiByte(CP_UTF8, 0, wide, -1, line, size, nullptr, nullptr) != size)
        return "";
    return line;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits the command line after the program's own word into argv[1...] by the
// Microsoft C runtime's rules: blanks separate words outside quotes, a '"'
// opens or closes quoting, "" inside quotes is a literal '"', 2n backslashes
// before '"' give n and the quote acts, 2n+1 give n and a literal '"', other
// backslashes are literal. Returns argc, or -1 when memory runs out.
int splitCommandLine(const char *line, char ***argvOut)
{
    int lineLength = lengthOf(line);
    auto **argv = static_cast<char **>(
        allocMemory(sizeof(char *) * static_cast<size_t>(lineLength / 2 + 3)));
    auto *out = static_cast<char *>(allocMemory(static_cast<size_t>(lineLength) + 2));
    if (!argv || !out)
        return -1;
    const char *p = line;
    // The program's own word, by the runtime's rule for it: up to the first
    // blank outside quotes, each '"' opening or closing them, a backslash
    // always literal (a path cannot hold a '"').
    for (bool quoted = false; *p && (quoted || !isBlank(*p)); p++)
        if (*p == '"')
            quoted = !quoted;
    int argc = 0;
    argv[argc++] = const_cast<char *>(getInvocationName());
    for (;;) {
        while (isBlank(*p))
            p++;
        if (!*p)
            break;
        argv[argc++] = out;
        bool quoted = false;
        for (;;) {
            int backslashes = 0;
            while (*p == '\\') {
                backslashes++;
                p++;
            }
            if (*p == '"') {
                for (int i = 0; i < backslashes / 2; i++)
                    *out++ = '\\';
                if (backslashes % 2 == 1) {
                    *out++ = '"';
                } else if (quoted && p[1] == '"') {
                    *out++ = '"';
                    p++;
                } else {
                    quoted = !quoted;
                }
                p++;
                continue;
            }
            for (int i = 0; i < backslashes; i++)
                *out++ = '\\';
            if (!*p || (!quoted && isBlank(*p)))
                break;
            *out++ = *p++;
        }
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    *argvOut = argv;
    return argc;
}

} // namespace

extern "C" void __stdcall entry()
{
    InitializeCriticalSection(&fileLock);
    SetConsoleCtrlHandler(onConsoleControl, 1);
    openStream(1, STD_OUTPUT_HANDLE);
    openStream(2, STD_ERROR_HANDLE);
    copyEnvironment();
    readModuleName();
    char **argv = nullptr;
    int argc = splitCommandLine(commandLine(), &argv);
    if (argc < 0) {
        printErr("hop: Out of memory.\n");
        exitProgram(16);
    }
    exitProgram(hopMain(argc, argv));
}

// ---- the memory routines the compiler may call ------------------------------------------

extern "C" void *memcpy(void *dst, const void *src, size_t count)
{
    void *d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dst;
}

extern "C" void *memset(void *dst, int value, size_t count)
{
    void *d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dst;
}

extern "C" void *memmove(void *dst, const void *src, size_t count)
{
    auto *d = static_cast<unsigned char *>(dst);
    const auto *s = static_cast<const unsigned char *>(src);
    if (d <= s || d >= s + count)
        return memcpy(dst, src, count);
    d += count - 1;  // overlapping with dst above src: copy from the end
    s += count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dst;
}

extern "C" int memcmp(const void *a, const void *b, size_t count)
{
    const auto *p = static_cast<const unsigned char *>(a);
    const auto *q = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < count; i++)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

#endif  // HOP_PLATFORM_NT
