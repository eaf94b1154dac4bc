// The platform operations on a Linux host, for the unit tests, fuzzers and
// the native benchmark build: DOS-style drives are simulated on top of Unix
// directories and behave as they do on Windows NT (per-drive current
// directories, case-blind names, listings sorted as Wine sorts them, CR LF
// text files).
#if defined(HOP_PLATFORM_HOST)

#include "platform/platform_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/pathops.h"
#include "platform/test_hooks.h"
#include "platform/unix.h"

// Keeps a simulated set of DOS drives in one global state and answers the program's platform calls
// from it. A DOS path is first made absolute against its drive's current directory, then
// hostUnixPath walks it component by component to the real Unix name, and the file, directory and
// listing operations work on that name. A listing is read and sorted whole by findFirstEntry,
// handed out entry by entry, and freed by endFind. A drive must be mapped with hostMapDrive before
// paths on it resolve. The host functions near the end set up this state for a test, and hostReset
// returns it to the defaults.
extern char **environ;

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr const char *DEFAULT_INVOCATION_NAME = "C:\\hopi386.exe";
constexpr int DEFAULT_DRIVE = 3;  // C

// The current directory stays an absolute DOS path even while the drive is unmapped, so making a
// path absolute works for such a drive and hostUnixPath is the step that refuses it.
struct Drive {
    std::string unixRoot;  // "" = not mapped
    std::string current;   // "C:\" or "C:\DIR\SUB"
};

// A snapshot of one directory, already filtered and sorted; next is the index of the entry to hand
// out, so later changes on disk do not disturb a walk in progress.
struct Listing {
    std::vector<std::pair<std::string, unsigned>> entries;  // name, attributes
    size_t next = 0;
};

struct HostState {
    // Slot 0 is unused, so a drive number serves directly as the index; osDriveDirectory takes 0
    // to mean the current drive.
    Drive drives[DRIVE_COUNT + 1];  // index 1 = A
    int currentDrive = DEFAULT_DRIVE;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string invocationName = DEFAULT_INVOCATION_NAME;
    HostExitHook exitHook = nullptr;
    bool capture = false;
    std::string capturedOut;
    std::string capturedErr;
    bool console = false;            // what standardOutputIsConsole says under capture
    unsigned long clockStep = 0;     // 0: the real clock; else each reading moves on by it
    unsigned long fakeClock = 0;
    // Blocks from allocMemory that have not been freed; hostOpenBlocks counts them and hostReset
    // frees what is left.
    std::unordered_set<void *> blocks;
    // Owns the open listings and also tells listingOf whether a handle found in a DirEntry is
    // still live.
    std::unordered_set<Listing *> listings;
    bool batchAsciiOnly = false;    // toBatchText spells ASCII only
    std::vector<std::pair<std::string, std::string>> shortPaths;  // long, short
    const char *untrustedTimes = nullptr;  // why the drives' times mean nothing; nullptr: real
    int listingsStarted = 0;               // findFirstEntry calls that opened a directory
};

HostState host;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

// Drive numbers start at 1, so drive 3 gives 'A' + 2 and the result "C:\".
std::string rootOf(int drive)
{
    return std::string{static_cast<char>('A' + drive - 1), ':', '\\'};
}

void resetDrives()
{
    for (int d = 1; d <= DRIVE_COUNT; d++) {
        host.drives[d].unixRoot.clear();
        host.drives[d].current = rootOf(d);
    }
    host.currentDrive = DEFAULT_DRIVE;
}

// Its constructor runs during static initialization, after host, which is defined earlier in this
// file. Without it the current directories would be empty strings instead of drive roots until the
// first hostReset.
struct DrivesAtStart {
    DrivesAtStart() { resetDrives(); }
} drivesAtStart;

// Follows links, so a link to a directory counts. An empty path fails in stat, which lets callers
// pass the result of hostUnixPath without testing it first.
bool isDirectory(const std::string &unixPath)
{
    struct stat info;
    return stat(unixPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of directory dir whose name equals name ignoring ASCII case
// (an exact match first); "" when there is none.
std::string findEntryName(const std::string &dir, const std::string &name)
{
    struct stat info;
    // The exact test spares a scan of the directory and picks the right entry when names differ
    // only in case. lstat is used so that a dangling link still counts as an existing name.
    if (lstat((dir + "/" + name).c_str(), &info) == 0)
        return name;
    DIR *handle = opendir(dir.c_str());
    if (!handle)
        return "";
    std::string found;
    while (dirent *entry = readdir(handle)) {
        // If several entries differ only in case and none matches exactly, the first one readdir
        // delivers wins.
        if (equalIgnoringCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(handle);
    return found;
}

} // namespace

// ---- files ----------------------------------------------------------------------------

int hostReadSize = HOP_TEXT_BUFFER_SIZE;

const char *unixPathOf(const char *path, char *scratch)
{
    std::string unixPath = hostUnixPath(path);
    // The extra 1 is the terminating NUL; scratch must hold UNIX_PATH_SIZE bytes and is left
    // untouched when the path is refused.
    if (unixPath.empty() || unixPath.size() + 1 > static_cast<size_t>(UNIX_PATH_SIZE))
        return nullptr;
    memcpy(scratch, unixPath.c_str(), unixPath.size() + 1);
    return scratch;
}

// The host build makes no directories: a missing one fails, as on NT.
bool makeParentDirectories(const char *) { return true; }

// The new file is written beside the old one as its name and ".hop-new"
// (OS_TEMP_SUFFIX); a path that is not on a drive, or names a directory, is
// refused at once.
bool osReadyReplacement(const char *path)
{
    std::string unixPath = hostUnixPath(path);
    return !unixPath.empty() && !isDirectory(unixPath);
}

// Nothing ends a run from outside here.
void osHoldInterrupts() {}
void osLetInterruptsIn() {}

void removeOldFiles(const char *folder, const char *prefix, const char *suffix, long ageSeconds)
{
    // An empty folder name stands for the current directory of the current drive.
    std::string unixFolder = hostUnixPath(*folder ? folder : ".");
    DIR *dir = unixFolder.empty() ? nullptr : opendir(unixFolder.c_str());
    if (!dir)
        return;
    time_t now = time(nullptr);
    while (dirent *entry = readdir(dir)) {
        if (!isNumberedName(entry->d_name, prefix, suffix))
            continue;
        std::string path = unixFolder + "/" + entry->d_name;
        struct stat info;
        // Age is counted from the last modification, and a file exactly ageSeconds old is already
        // removed. Directories are passed over even if their names fit.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime >= ageSeconds)
            remove(path.c_str());
    }
    closedir(dir);
}

// ---- characters of names ------------------------------------------------------------

// caseFoldOf: NT's rule as a table (case_table.cpp), as the POSIX build has it.

// The ANSI code page of the host is taken to be 1252, as under Wine here.
bool textFromAnsi(char *out, int size, const char *text)
{
    static const unsigned short high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string utf8;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        // Only bytes 0x80 to 0x9F need the table; every other byte is its own code point. For
        // example 0xE9 is below 0x800 and becomes the two bytes C3 A9. The table holds 16-bit
        // values, so three bytes are the longest form needed.
        unsigned c = *p >= 0x80 && *p < 0xA0 ? high[*p - 0x80] : *p;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (size < 1)
        return false;
    // Text that does not fit yields an empty string and false, never a cut-off name that could
    // denote another file.
    if (utf8.size() + 1 > static_cast<size_t>(size)) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

bool toBatchText(char *out, int size, const char *text)
{
    // Any byte from 0x80 up refuses the whole text before anything is copied, so out is unchanged
    // on failure.
    if (host.batchAsciiOnly)
        for (const char *p = text; *p; p++)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
    size_t length = strlen(text);
    if (length + 1 > static_cast<size_t>(size))
        return false;
    memcpy(out, text, length + 1);
    return true;
}

bool shortPathOf(char *out, int size, const char *path)
{
    std::string shortPath = path;
    // The loop does not stop at a match, so the pair added last wins. The comparison is exact,
    // including case, and a path without a pair is returned as it is.
    for (const auto &entry : host.shortPaths)
        if (entry.first == path)
            shortPath = entry.second;
    if (shortPath.size() + 1 > static_cast<size_t>(size))
        return false;
    memcpy(out, shortPath.c_str(), shortPath.size() + 1);
    return true;
}

// Depends on the same switch as toBatchText, so the code page reported and the text accepted stay
// in step.
int batchCodePage() { return host.batchAsciiOnly ? 437 : 65001; }

// ---- drives and directories -----------------------------------------------------------

int getDriveNumber() { return host.currentDrive; }

// The current drive changes only after both checks pass; on -1 the state is as before.
int selectDrive(int drive)
{
    if (drive < 1 || drive > DRIVE_COUNT || host.drives[drive].unixRoot.empty())
        return -1;
    // As on NT, the drive's own directory is entered; it may have gone.
    if (!isDirectory(hostUnixPath(host.drives[drive].current.c_str())))
        return -1;
    host.currentDrive = drive;
    return 0;
}

int enterDirectory(const char *path)
{
    char absolute[HOP_PATH_SIZE];
    if (!path || !absolutePath(absolute, path, HOP_PATH_SIZE))
        return -1;
    // The absolute path starts with an upper-case drive letter, so "D:\X" gives 4, the index of D
    // in the drive table.
    int drive = absolute[0] - 'A' + 1;
    if (!isDirectory(hostUnixPath(absolute)))
        return -1;
    // Sets the drive's own directory and also makes that drive current, so entering "D:\X" while
    // on C moves to D. C keeps its directory for later paths such as "C:NAME".
    host.drives[drive].current = absolute;
    host.currentDrive = drive;
    return 0;
}

// Returns nullptr and writes nothing when buf is null or too small for the path and its NUL.
char *getWorkingDirectory(char *buf, int size)
{
    const std::string &current = host.drives[host.currentDrive].current;
    if (!buf || static_cast<int>(current.size()) + 1 > size)
        return nullptr;
    memcpy(buf, current.c_str(), current.size() + 1);
    return buf;
}

bool workingDirectoryIsGone() { return false; }

// drive must be 0 for the current one or 1 to 26, and out must hold OS_DIRECTORY_SIZE bytes.
// absolutePath gets its base directory from here.
bool osDriveDirectory(int drive, char *out)
{
    const std::string &current = host.drives[drive ? drive : host.currentDrive].current;
    if (current.size() + 1 > static_cast<size_t>(OS_DIRECTORY_SIZE))
        return false;
    memcpy(out, current.c_str(), current.size() + 1);
    return true;
}

// ---- directory listing ------------------------------------------------------------------

namespace {

// The DirEntry carries the listing pointer as raw bytes, copied in and out with memcpy so that the
// alignment and type of the state array do not matter.
static_assert(sizeof(Listing *) <= HOP_FIND_STATE_SIZE, "listing handle must fit DirEntry");

Listing *listingOf(const DirEntry *entry)
{
    Listing *listing;
    memcpy(&listing, entry->state, sizeof listing);
    // The pointer is looked up before anyone follows it, so an entry whose listing was ended, or
    // dropped by hostReset, reads as having none.
    return host.listings.count(listing) ? listing : nullptr;
}

void setListing(DirEntry *entry, Listing *listing)
{
    memcpy(entry->state, &listing, sizeof listing);
}

// DOS wildcards, ignoring ASCII case: '*' any run, '?' one character;
// "*.*" also matches names without a dot.
bool matchesPattern(const char *name, const char *pattern)
{
    if (strcmp(pattern, "*.*") == 0 || strcmp(pattern, "*") == 0)
        return true;
    if (!*pattern)
        return !*name;
    // The star first tries to match nothing, then swallows one character and tries again. With
    // "*.TXT" and "a.txt" the first try fails at 'a'; after that is swallowed, ".TXT" matches
    // ".txt".
    if (*pattern == '*')
        return matchesPattern(name, pattern + 1) || (*name && matchesPattern(name + 1, pattern));
    if (!*name)
        return false;
    if (*pattern != '?' && upperAscii(*pattern) != upperAscii(*name))
        return false;
    return matchesPattern(name + 1, pattern + 1);
}

// Attributes as Wine reports them; false for an entry Wine leaves out
// (a dangling link or a link loop).
bool attributesOf(const std::string &unixPath, const char *name, unsigned *attributes)
{
    struct stat info;
    if (lstat(unixPath.c_str(), &info) != 0)
        return false;
    // lstat above shows the link itself; the stat here replaces info with the target's. A link to
    // a directory is marked as a reparse point, while a link to a file looks like a plain file.
    if (S_ISLNK(info.st_mode)) {
        if (stat(unixPath.c_str(), &info) != 0)
            return false;
        *attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY | ATTR_REPARSE_POINT : 0x20u;
    } else {
        *attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY : 0x20u;
    }
    if (name[0] == '.')
        *attributes |= ATTR_HIDDEN;
    return true;
}

// A directory's time as the refresh reads it: its modification time.
DirTime hostDirTimeOf(const std::string &, const struct stat &info)
{
    // Seconds and nanoseconds are joined into one count of nanoseconds: 5 s and 20 ns become
    // 5000000020.
    DirTime time = static_cast<DirTime>(info.st_mtim.tv_sec) * 1000000000ULL +
                   static_cast<DirTime>(info.st_mtim.tv_nsec);
    // A value no greater than DIR_TIME_ASK could be mistaken for one of the special markers, so it
    // is reported as untrusted instead.
    return time > DIR_TIME_ASK ? time : DIR_TIME_UNTRUSTED;
}

// Returns false at the end of the listing and leaves the entry alone. The name is copied without a
// length test because findFirstEntry lets in only names that fit HOP_NAME_SIZE.
bool fillEntry(DirEntry *entry, Listing *listing)
{
    if (listing->next >= listing->entries.size())
        return false;
    const auto &[name, attributes] = listing->entries[listing->next++];
    entry->attributes = attributes;
    memcpy(entry->name, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    // Clearing the handle first means endFind finds nothing to free after any of the early returns
    // below.
    setListing(entry, nullptr);
    entry->listedTime = DIR_TIME_NONE;
    if (!pattern)
        return 1;
    std::string text = pattern;
    size_t separator = text.find_last_of("\\/");
    std::string dirPart;
    std::string namePart;
    if (separator == std::string::npos) {
        // Without a separator only a drive prefix can precede the name: "C:*.TXT" splits into "C:"
        // and "*.TXT", and "C:" then resolves to that drive's current directory.
        size_t driveLength = text.size() >= 2 && text[1] == ':' ? 2 : 0;
        dirPart = text.substr(0, driveLength);
        namePart = text.substr(driveLength);
    } else {
        dirPart = text.substr(0, separator);
        namePart = text.substr(separator + 1);
        // The cut removed the backslash that makes a root. "C:\*.*" leaves "C:", which alone would
        // mean C's current directory, so it is put back; "\*.*" likewise leaves an empty part that
        // becomes "\".
        if (dirPart.empty() || dirPart.back() == ':')
            dirPart += '\\';
    }
    char directory[HOP_PATH_SIZE];
    if (!absolutePath(directory, dirPart.c_str(), HOP_PATH_SIZE))
        return 1;
    std::string unixDir = hostUnixPath(directory);
    struct stat own;
    // The time is taken before the entries are read, so a change made during the reading is not
    // hidden behind a newer time than the listing deserves.
    entry->listedTime = !unixDir.empty() && stat(unixDir.c_str(), &own) == 0
                            ? hostDirTimeOf(unixDir, own)
                            : DIR_TIME_NONE;
    DIR *handle = unixDir.empty() ? nullptr : opendir(unixDir.c_str());
    if (!handle)
        return 1;
    auto *listing = new Listing;
    while (dirent *item = readdir(handle)) {
        const char *name = item->d_name;
        // These two are left out of the sort and added in front afterwards, and only below a root.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        unsigned attributes;
        if (strlen(name) + 1 > static_cast<size_t>(HOP_NAME_SIZE) ||
            !matchesPattern(name, namePart.c_str()) ||
            !attributesOf(unixDir + "/" + name, name, &attributes))
            continue;
        listing->entries.emplace_back(name, attributes);
    }
    closedir(handle);
    // Sorts by upper-cased bytes compared as unsigned, so bytes from 0x80 up follow ASCII, and a
    // name precedes its own extensions: "A" before "a1". Names equal but for case fall back to
    // plain byte order, which keeps the result independent of the order readdir delivers.
    std::sort(listing->entries.begin(), listing->entries.end(), [](const auto &a, const auto &b) {
        const std::string &x = a.first;
        const std::string &y = b.first;
        for (size_t i = 0; i < x.size() && i < y.size(); i++)
            if (upperAscii(x[i]) != upperAscii(y[i]))
                return static_cast<unsigned char>(upperAscii(x[i])) <
                       static_cast<unsigned char>(upperAscii(y[i]));
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    // An absolute root such as "C:\" has exactly three characters.
    bool root = strlen(directory) == 3;
    if (!root) {  // below a root "." and ".." come first, as on NT
        // Each is inserted at the front, so ".." goes in first to end up behind ".".
        for (const char *dots : {"..", "."})
            if (matchesPattern(dots, namePart.c_str()))
                listing->entries.insert(listing->entries.begin(), {dots, ATTR_DIRECTORY});
    }
    host.listings.insert(listing);
    host.listingsStarted++;
    setListing(entry, listing);
    // When nothing matched, the result is 1 although the listing stays registered, so endFind is
    // needed then too.
    return fillEntry(entry, listing) ? 0 : 1;
}

// The end of the listing, a null entry and an entry without a live listing all give 1.
int findNextEntry(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    return listing && fillEntry(entry, listing) ? 0 : 1;
}

void endFind(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    if (listing) {
        // Taken out of the set before it is deleted, so hostReset cannot delete it again. The
        // handle is cleared below, which makes a second endFind harmless.
        host.listings.erase(listing);
        delete listing;
    }
    if (entry)
        setListing(entry, nullptr);
}

// The host build lists every directory when the walk asks for it.
void beginListAhead(DescentTest) {}
void endListAhead() {}

// ---- directory times (the refresh) ------------------------------------------------------

void readDirectoryTimes(const char *const *paths, int count, DirTime *times)
{
    for (int i = 0; i < count; i++) {
        std::string dos = paths[i];
        if (dos.size() == 2 && dos[1] == ':')
            dos += '\\';  // a drive's root
        std::string unixDir = hostUnixPath(dos.c_str());
        struct stat info;
        // lstat does not follow links, so a link to a directory gets DIR_TIME_NONE here, just as a
        // missing path or a plain file does.
        if (unixDir.empty() || lstat(unixDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            times[i] = DIR_TIME_NONE;
        else
            times[i] = host.untrustedTimes ? DIR_TIME_UNTRUSTED : hostDirTimeOf(unixDir, info);
    }
}

const char *untrustedTimesReason(const char *) { return host.untrustedTimes; }

// Nothing runs in the background here.
bool startDetachedCopy() { return false; }

// ---- environment and own name ---------------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name)
        return nullptr;
    // Names match regardless of ASCII case. The pointer returned leads into the stored string, so
    // it must not be kept across hostSetEnv, hostClearEnv or hostReset.
    for (const auto &[key, value] : host.environment)
        if (equalIgnoringCase(key, name))
            return value.c_str();
    return nullptr;
}

const char *getInvocationName() { return host.invocationName.c_str(); }

int getDosVersion() { return 0; }

// ---- standard streams -------------------------------------------------------------------

// Into the captures, or on descriptors 1 and 2.
void osWriteStream(int stream, const char *text, int length)
{
    if (host.capture)
        (stream == 1 ? host.capturedOut : host.capturedErr).append(text, static_cast<size_t>(length));
    else
        writeAll(stream, text, static_cast<size_t>(length));
}

// ---- console progress -----------------------------------------------------------------

bool standardOutputIsConsole() { return host.capture ? host.console : isatty(1) != 0; }

bool standardErrorIsConsole() { return host.capture ? host.console : isatty(2) != 0; }

// The host build is never interrupted; the line end goes where output goes.
void osEndOutputLine() { osWriteStream(1, "\r\n", 2); }

unsigned long clockMilliseconds()
{
    // The step is added before the value is returned: with a step of 10 the readings are 10, 20,
    // 30, which makes timing in a test repeatable.
    if (host.clockStep)
        return host.fakeClock += host.clockStep;
    return unixMilliseconds();
}

// ---- clock and locks ------------------------------------------------------------------------

// A lock is flock's on the lock file's Unix path: unlike fcntl's, two
// descriptors of one process exclude each other, so a test can hold a lock
// against the program it runs.
LockTry osTryLock(OsLock *lock)
{
    if (flock(lock->fd, LOCK_EX | LOCK_NB) == 0)
        return LockTry::taken;
    // A lock held elsewhere and a call cut short by a signal both count as busy; any other error
    // means the lock cannot be had at all.
    return errno == EWOULDBLOCK || errno == EINTR ? LockTry::busy : LockTry::refused;
}

namespace {

unsigned long fixedTime = 0;  // 0: the real clock

} // namespace

unsigned long currentTime() { return fixedTime ? fixedTime : unixSeconds(); }

void hostSetTime(unsigned long seconds) { fixedTime = seconds; }

void hostLimitLockWait(unsigned long milliseconds) { hostLockWaitLimit = milliseconds; }

int hostHeldLocks() { return heldLockCount(); }

// ---- memory and the end ----------------------------------------------------------------------

void *allocMemory(size_t size)
{
    // malloc(0) may return a null pointer, which would look like a failure, so at least one byte
    // is requested.
    void *block = malloc(size ? size : 1);
    if (block)
        host.blocks.insert(block);
    return block;
}

void freeMemory(void *block)
{
    if (!block)
        return;
    host.blocks.erase(block);
    free(block);
}

// The hook gets the status first and may leave by other means; if it returns, the process still
// ends here. _exit skips the exit handlers and does not flush stdio buffers.
void osTerminate(int status, bool)
{
    if (host.exitHook)
        host.exitHook(status);
    _exit(status);
}

// ---- the test controls ------------------------------------------------------------------------

int hostMapDrive(char letter, const char *unixDir)
{
    if (!isLetter(letter))
        return -1;
    int drive = upperAscii(letter) - 'A' + 1;
    Drive &target = host.drives[drive];
    // A null or empty directory unmaps the drive and counts as success. If it is the current drive
    // it stays current, but its paths no longer resolve.
    if (!unixDir || !unixDir[0]) {
        target.unixRoot.clear();
        target.current = rootOf(drive);
        return 0;
    }
    if (!isDirectory(unixDir))
        return -1;
    std::string root = unixDir;
    // Trailing slashes go, so "/tmp/x//" is stored as "/tmp/x" and appending "/NAME" gives a
    // single slash. The size test keeps one character of a path made only of slashes.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        root.clear();  // components are appended as "/NAME"
    // The Unix root must be stored as "/", since an empty string marks an unmapped drive;
    // hostUnixPath empties it again before appending.
    target.unixRoot = root.empty() ? "/" : root;
    // The old current directory belonged to the previous mapping and may not exist under the new
    // one.
    target.current = rootOf(drive);
    return 0;
}

int hostSetCurrent(const char *dosPath) { return enterDirectory(dosPath); }

std::string hostUnixPath(const char *dosPath)
{
    char absolute[HOP_PATH_SIZE * 4];
    if (!dosPath || !absolutePath(absolute, dosPath, static_cast<int>(sizeof absolute)))
        return "";
    int drive = absolute[0] - 'A' + 1;
    std::string path = host.drives[drive].unixRoot;
    if (path.empty())
        return "";
    if (path == "/")
        path.clear();
    const char *p = absolute + 3;  // past "C:\"
    while (*p) {
        const char *end = strchr(p, '\\');
        std::string component = end ? std::string(p, end) : std::string(p);
        // A component followed only by a closing backslash also counts as the last.
        bool last = !end || !end[1];
        std::string found = findEntryName(path.empty() ? "/" : path, component);
        // Only the last component may be missing; it is then kept as written, so that a file about
        // to be created has a name.
        if (found.empty() && !last)
            return "";
        path += "/" + (found.empty() ? component : found);
        p = end ? end + 1 : p + component.size();
    }
    return path.empty() ? "/" : path;
}

void hostSetEnv(const char *name, const char *value)
{
    // Replacing in place keeps one value per name whatever its case, and the spelling first used
    // for the name stays. Neither name nor value may be null.
    for (auto &[key, current] : host.environment)
        if (equalIgnoringCase(key, name)) {
            current = value;
            return;
        }
    host.environment.emplace_back(name, value);
}

void hostClearEnv() { host.environment.clear(); }

void hostLoadProcessEnvironment()
{
    for (char **entry = environ; entry && *entry; entry++) {
        const char *equals = strchr(*entry, '=');
        // Splits at the first '=', so "A=b=c" gives the value "b=c"; entries that start with '='
        // have no name and are skipped. The name is copied because it is not NUL-terminated within
        // the entry.
        if (equals && equals != *entry)
            hostSetEnv(std::string(*entry, static_cast<size_t>(equals - *entry)).c_str(), equals + 1);
    }
}

void hostSetInvocationName(const char *name) { host.invocationName = name ? name : ""; }

void hostSetExitHook(HostExitHook hook) { host.exitHook = hook; }

// Switching capture off keeps the text gathered so far, which can still be taken.
void hostCaptureOutput(bool capture) { host.capture = capture; }

void hostSetConsole(bool console) { host.console = console; }

// Also restarts the simulated count, so the first reading equals the step; 0 brings back the real
// clock.
void hostSetClockStep(unsigned long milliseconds)
{
    host.clockStep = milliseconds;
    host.fakeClock = 0;
}

// Hands over the captured text and leaves the capture empty, so the next call returns only what
// was written since.
std::string hostTakeStdout() { return std::exchange(host.capturedOut, std::string()); }

std::string hostTakeStderr() { return std::exchange(host.capturedErr, std::string()); }

int hostOpenBlocks() { return static_cast<int>(host.blocks.size()); }

// Unended listings count as open files, so a forgotten endFind shows up in a test's leak check.
int hostOpenFiles() { return openTextFileCount() + static_cast<int>(host.listings.size()); }

void hostReset()
{
    // Comes before the capture switch is turned off, so output still written through osWriteStream
    // follows the old setting, and any that lands in the captures is dropped with them below.
    flushStandardStreams();
    endTextFiles(false);
    for (Listing *listing : host.listings)
        delete listing;
    host.listings.clear();
    // Frees whatever the program still held, so pointers from allocMemory must not be used or
    // freed after a reset.
    for (void *block : host.blocks)
        free(block);
    host.blocks.clear();
    resetDrives();
    host.environment.clear();
    host.invocationName = DEFAULT_INVOCATION_NAME;
    host.exitHook = nullptr;
    host.capture = false;
    host.capturedOut.clear();
    host.capturedErr.clear();
    host.console = false;
    host.clockStep = 0;
    host.fakeClock = 0;
    hostReadSize = HOP_TEXT_BUFFER_SIZE;
    host.batchAsciiOnly = false;
    host.shortPaths.clear();
    host.untrustedTimes = nullptr;
    host.listingsStarted = 0;
    releaseAllLocks();
    fixedTime = 0;
    hostLockWaitLimit = ~0UL;
    hostResetConsole();
}

void hostSetBatchAsciiOnly(bool asciiOnly) { host.batchAsciiOnly = asciiOnly; }

// Adds a pair without replacing an earlier one for the same path; shortPathOf lets the later pair
// win.
void hostSetShortPath(const char *longPath, const char *shortPath)
{
    host.shortPaths.emplace_back(longPath, shortPath);
}

void hostSetReadAhead(size_t size)
{
    const size_t least = static_cast<size_t>(HOP_LINE_SIZE);
    const size_t most = static_cast<size_t>(HOP_TEXT_BUFFER_SIZE);
    // Clamped at both ends: a size of 1 becomes HOP_LINE_SIZE and anything beyond the buffer
    // becomes HOP_TEXT_BUFFER_SIZE.
    hostReadSize = static_cast<int>(size < least ? least : size > most ? most : size);
}

// Only the pointer is kept, so the text must live until it is replaced or hostReset clears it.
// While set, readDirectoryTimes reports existing directories as untrusted; nullptr restores real
// times.
void hostSetUntrustedTimes(const char *reason) { host.untrustedTimes = reason; }

int hostListingsStarted() { return host.listingsStarted; }

#endif  // HOP_PLATFORM_HOST
