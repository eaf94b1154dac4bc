// The files and locks of the Windows NT build: text files through handles,
// their replacement beside the old file and the temporary names it uses,
// the numbered files left in a folder, the UseFile's lock, the clock, and
// the probe of the program's directory that moves the data files when it
// refuses writes.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"
#include "platform/pathops.h"

namespace nt {

CRITICAL_SECTION fileLock;

} // namespace nt

using namespace nt;

namespace {

struct FileLockHeld {
    FileLockHeld() { EnterCriticalSection(&fileLock); }
    ~FileLockHeld() { LeaveCriticalSection(&fileLock); }
    FileLockHeld(const FileLockHeld &) = delete;
    FileLockHeld &operator=(const FileLockHeld &) = delete;
};

// How long a replacement waits for another process to finish its rename
// onto the same file, or a file written whole for another process to close
// it, before it counts as failed.
constexpr int RENAME_PATIENCE_MS = 1000;

// How long a file that another process is deleting may refuse to be
// created new before the creation counts as failed: four tries, 1, 2 and
// 4 ms apart.
constexpr int DELETE_PATIENCE_MS = 7;

// The errors that pass: another process renaming onto the same file, or one
// reading it on a system that locks open files, makes a rename fail for a
// moment; another run writing the same file holds it for a moment; a file
// being deleted refuses to be created until it is gone. Each list ends in 0.
constexpr DWORD RENAME_CONFLICTS[] = {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                                      ERROR_LOCK_VIOLATION, 0};
constexpr DWORD WRITE_CONFLICTS[] = {ERROR_SHARING_VIOLATION, 0};
constexpr DWORD DELETE_CONFLICTS[] = {ERROR_ACCESS_DENIED, 0};

// Runs attempt (true on success, else with the error for GetLastError)
// again while it fails with one of the errors in passing, pausing 1, 2, 4 ...
// 64 ms, then 100 ms at a time, until the pauses add up to patience ms. With
// leaveFileLock the file lock is left during each pause, so that an
// interrupt meanwhile finds the operation unfinished. true once attempt
// succeeds.
template <typename Attempt>
bool tryPatiently(Attempt attempt, const DWORD *passing, int patience, bool leaveFileLock)
{
    int waited = 0;
    for (DWORD wait = 1;; wait = wait < 64 ? wait * 2 : 100) {
        if (attempt())
            return true;
        DWORD error = GetLastError();
        const DWORD *known = passing;
        while (*known && *known != error)
            known++;
        if (!*known || waited >= patience)
            return false;
        waited += static_cast<int>(wait);
        if (leaveFileLock)
            LeaveCriticalSection(&fileLock);
        Sleep(wait);
        if (leaveFileLock)
            EnterCriticalSection(&fileLock);
    }
}

// The file wide opened for writing (others may read it), created as
// disposition asks, tried again while it fails with one of passing for up
// to patience ms; INVALID_HANDLE_VALUE when it cannot be.
HANDLE createPatiently(const wchar_t *wide, DWORD disposition, const DWORD *passing, int patience)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    tryPatiently(
        [&] {
            handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        },
        passing, patience, false);
    return handle;
}

// Calls visit with each entry that the wide pattern lists, in the system's
// order.
template <typename Visit>
void forEachFound(const wchar_t *pattern, Visit visit)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
        visit(data);
    while (FindNextFileW(find, &data));
    FindClose(find);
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
    return tryPatiently([&] { return MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING) != 0; },
                        RENAME_CONFLICTS, RENAME_PATIENCE_MS, true);
}

} // namespace

bool moveFileInPlace(const char *from, const char *to)
{
    osHoldInterrupts();
    bool moved = replaceFile(from, to);
    osLetInterruptsIn();
    return moved;
}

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
        handle = createPatiently(wide, CREATE_ALWAYS, WRITE_CONFLICTS, RENAME_PATIENCE_MS);
    } else if (mode == FileMode::create) {
        // A file that another process is deleting refuses to be created
        // until it is gone: a few tries.
        handle = createPatiently(wide, CREATE_NEW, DELETE_CONFLICTS, DELETE_PATIENCE_MS);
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

bool osRemoveFile(const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    return toWide(path, wide, WIDE_PATH_SIZE) && DeleteFileW(wide);
}

bool osPutInPlace(const char *temp, const char *path)
{
    if (replaceFile(temp, path))
        return true;
    osRemoveFile(temp);
    return false;
}

void osHoldInterrupts() { EnterCriticalSection(&fileLock); }

void osLetInterruptsIn() { LeaveCriticalSection(&fileLock); }

// A process this one may not ask about counts as running.
bool osProcessRuns(unsigned id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

void osListFolder(const char *folder, FolderVisit visit, void *context)
{
    wchar_t pattern[WIDE_PATH_SIZE];
    if (!toWide(folder, pattern, WIDE_PATH_SIZE - 2))
        return;
    int length = 0;
    while (pattern[length])
        length++;
    pattern[length] = L'*';
    pattern[length + 1] = L'\0';
    forEachFound(pattern, [&](const WIN32_FIND_DATAW &data) {
        char name[HOP_PATH_SIZE];
        if (toUtf8(data.cFileName, name, HOP_PATH_SIZE))
            visit(context, FolderEntry{name, !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)});
    });
}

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
    forEachFound(wide, [&](const WIN32_FIND_DATAW &data) {
        char name[HOP_PATH_SIZE];
        char path[HOP_PATH_SIZE];
        // The pattern also matches short names: the long name must fit.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !toUtf8(data.cFileName, name, HOP_PATH_SIZE) || !isNumberedName(name, prefix, suffix) ||
            ticksOf(now) - ticksOf(data.ftLastWriteTime) < limit ||
            ticksOf(data.ftLastWriteTime) > ticksOf(now))
            return;
        if (formatText(path, HOP_PATH_SIZE, "%s%s", folder, name) < HOP_PATH_SIZE)
            osRemoveFile(path);
    });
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
    if (!base || !driveLetterOf(base) || !isPathSeparator(base[2]))
        return nullptr;
    int length = textLength(base);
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

bool readFileStamp(const char *path, FileStamp *stamp)
{
    wchar_t wide[WIDE_PATH_SIZE];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !path[0] || !toWide(path, wide, WIDE_PATH_SIZE) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
        return false;
    stamp->size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->time = ticksOf(data.ftLastWriteTime);
    stamp->serial = ticksOf(data.ftCreationTime);
    return true;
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

#endif  // HOP_PLATFORM_NT
