// The platform operations on POSIX systems (Linux, the BSDs, macOS): one
// tree from "/" or $HOPROOT, walked without following links and without
// entering pseudo or network file systems; data files under the XDG data
// directory; changes handed to the shell function through a descriptor.
#if defined(HOP_PLATFORM_POSIX)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statvfs.h>
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "platform/os.h"
#include "platform/pathops.h"
#include "platform/unix.h"

namespace {

// ---- small text helpers (no C++ library beyond the C one here) ---------------

bool copyInto(char *out, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (length + 1 > size)
        return false;
    memcpy(out, text, length + 1);
    return true;
}

bool joinInto(char *out, size_t size, const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    if (la + lb + 1 > size)
        return false;
    memmove(out, a, la);
    memcpy(out + la, b, lb + 1);
    return true;
}

// ---- signals ----------------------------------------------------------------

// The signals that end a run.
void blockEndingSignals(sigset_t *saved)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, saved);
}

sigset_t maskBeforeHold;

} // namespace

// Held while a temporary file is made or put in place, so that an
// interrupt sees either no temporary file or a complete record of it.
void osHoldInterrupts() { blockEndingSignals(&maskBeforeHold); }

void osLetInterruptsIn() { sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr); }

// ---- files: Unix paths, and the temporary names of replacements ----------------

const char *unixPathOf(const char *path, char *) { return path; }

bool makeParentDirectories(const char *path)
{
    char dir[HOP_PATH_SIZE];
    if (!copyInto(dir, sizeof dir, path))
        return false;
    char *slash = strrchr(dir, '/');
    if (!slash || slash == dir)
        return true;
    *slash = '\0';
    struct stat info;
    if (stat(dir, &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!makeParentDirectories(dir))
        return false;
    return mkdir(dir, 0700) == 0 || errno == EEXIST;
}

bool osReadyReplacement(const char *path) { return makeParentDirectories(path); }

// A process of another user answers EPERM: it counts as running.
bool osProcessRuns(unsigned id)
{
    return !(kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH);
}

void osListFolder(const char *folder, FolderVisit visit, void *context)
{
    DIR *handle = opendir(folder[0] ? folder : ".");
    if (!handle)
        return;
    while (dirent *item = readdir(handle)) {
        bool file = true;
#if defined(DT_DIR)
        file = item->d_type != DT_DIR;
#endif
        visit(context, FolderEntry{item->d_name, file});
    }
    closedir(handle);
}

// Names are bytes here, handed on as they are (byte_names.cpp); the batch
// code page is UTF-8's.
int batchCodePage() { return 65001; }

// ---- drives and directories ------------------------------------------------------

int getDriveNumber() { return 0; }

int selectDrive(int) { return -1; }

int enterDirectory(const char *path)
{
    if (!path || !path[0])
        return -1;
    if (chdir(path) == 0)
        return 0;
    // From a directory removed under the shell a relative path ("..")
    // counts from $PWD, as the shell's own cd counts it.
    char full[HOP_PATH_SIZE];
    if (path[0] != '/' && errno == ENOENT && workingDirectoryIsGone() &&
        absolutePath(full, path, HOP_PATH_SIZE) && chdir(full) == 0)
        return 0;
    return -1;
}

namespace {

// Whether path is absolute and plain, as a shell's $PWD is: it begins with
// '/' and holds no empty, "." or ".." name.
bool isPlainAbsolutePath(const char *path)
{
    if (!path || path[0] != '/')
        return false;
    if (!path[1])
        return true;
    for (const char *name = path + 1;;) {
        const char *end = name;
        while (*end && *end != '/')
            end++;
        size_t length = static_cast<size_t>(end - name);
        if (length == 0 || (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))))
            return false;
        if (!*end)
            return true;
        name = end + 1;
    }
}

} // namespace

// A directory removed while the shell stands in it has no path of its own
// any more: it is named as the shell names it ($PWD, which every shell
// exports), so that the run can go on from there.
char *getWorkingDirectory(char *buf, int size)
{
    if (!buf || size <= 0)
        return nullptr;
    if (getcwd(buf, static_cast<size_t>(size)))
        return buf;
    if (errno != ENOENT)
        return nullptr;
    const char *shown = getenv("PWD");
    if (!isPlainAbsolutePath(shown) || !copyInto(buf, static_cast<size_t>(size), shown))
        return nullptr;
    return buf;
}

bool workingDirectoryIsGone()
{
    char probe[PATH_MAX + 1];
    return !getcwd(probe, sizeof probe) && errno != ERANGE;
}

// Textual: '.' is dropped and '..' takes back the component before it
// (climbing above "/" fails), so a path that does not exist yet resolves too.
char *absolutePath(char *buf, const char *path, int size)
{
    if (!path || size <= 1)
        return nullptr;
    char out[HOP_PATH_SIZE];
    size_t at = 0;
    if (path[0] != '/') {
        if (!getWorkingDirectory(out, static_cast<int>(sizeof out)))
            return nullptr;
        at = strlen(out);
        if (at == 1)
            at = 0;  // "/": components are appended as "/NAME"
    }
    for (const char *p = path; *p;) {
        while (*p == '/')
            p++;
        const char *start = p;
        while (*p && *p != '/')
            p++;
        size_t length = static_cast<size_t>(p - start);
        if (length == 0 || (length == 1 && start[0] == '.'))
            continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (at == 0)
                return nullptr;
            while (at > 0 && out[at - 1] != '/')
                at--;
            at--;
            continue;
        }
        if (at + 1 + length + 1 > sizeof out)
            return nullptr;
        out[at++] = '/';
        memcpy(out + at, start, length);
        at += length;
    }
    if (at == 0)
        out[at++] = '/';
    out[at] = '\0';
    if (static_cast<int>(at + 1) > size)
        return nullptr;
    if (!buf)
        return newCopyOf(out);
    memcpy(buf, out, at + 1);
    return buf;
}

// ---- directory listing --------------------------------------------------------------

namespace {

// One open listing: the directory, and the names of its entries that may be
// directories, read whole and sorted by their bytes (as LC_ALL=C ls sorts),
// so that the walk, the TreeFile and every cycle come out the same on every
// machine, whatever order the file system keeps. pool holds the names one
// after another, each ended by its NUL; order points at them, sorted.
struct Listing {
    DIR *dir;
    dev_t device;  // the listed directory's file system
    char *pool;
    size_t poolUsed;
    char **order;
    size_t count;
    size_t next;   // the next entry of order to serve
};

Listing listings[HOP_MAX_WALK_DEPTH];

static_assert(sizeof(int) <= HOP_FIND_STATE_SIZE, "listing index must fit DirEntry");

Listing *listingOf(const DirEntry *entry)
{
    int index;
    memcpy(&index, entry->state, sizeof index);
    return index >= 0 && index < HOP_MAX_WALK_DEPTH && listings[index].dir ? &listings[index]
                                                                           : nullptr;
}

void setListing(DirEntry *entry, int index) { memcpy(entry->state, &index, sizeof index); }

void freeListing(Listing *listing)
{
    if (listing->dir)
        closedir(listing->dir);
    freeMemory(listing->pool);
    freeMemory(listing->order);
    *listing = Listing{};
}

// Makes room for at least want more bytes in the pool, doubling it; false
// when memory is exhausted.
bool growPool(Listing *listing, size_t *capacity, size_t want)
{
    if (listing->poolUsed + want <= *capacity)
        return true;
    size_t size = *capacity ? *capacity : 4096;
    while (listing->poolUsed + want > size)
        size *= 2;
    char *pool = static_cast<char *>(allocMemory(size));
    if (!pool)
        return false;
    if (listing->poolUsed)
        memcpy(pool, listing->pool, listing->poolUsed);
    freeMemory(listing->pool);
    listing->pool = pool;
    *capacity = size;
    return true;
}

int compareNames(const void *a, const void *b)
{
    // strcmp compares the bytes as unsigned char: byte order.
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Reads every entry of the listing's directory but "." and "..", and those
// that the system reports as something other than a directory (the walk
// keeps no line for them, and a directory of many files costs no memory),
// then sorts them. false when memory is exhausted.
bool readListing(Listing *listing)
{
    size_t capacity = 0;
    while (dirent *item = readdir(listing->dir)) {  // to its end, or an error
        const char *name = item->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
#if defined(DT_DIR)
        if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN)
            continue;
#endif
        size_t length = strlen(name);
        if (length + 1 > sizeof(DirEntry::name))
            continue;
        if (!growPool(listing, &capacity, length + 1))
            return false;
        memcpy(listing->pool + listing->poolUsed, name, length + 1);
        listing->poolUsed += length + 1;
        listing->count++;
    }
    if (listing->count == 0)
        return true;
    listing->order = static_cast<char **>(allocMemory(listing->count * sizeof(char *)));
    if (!listing->order)
        return false;
    size_t at = 0;
    for (size_t i = 0; i < listing->count; i++) {
        listing->order[i] = listing->pool + at;
        at += strlen(listing->pool + at) + 1;
    }
    qsort(listing->order, listing->count, sizeof(char *), compareNames);
    return true;
}

// False for a file system the walk must not enter: pseudo file systems
// (their trees describe the running system, not files) and network ones
// (slow, and they may hang). Only mount points are asked, so the test costs
// nothing inside one file system.
bool isWalkedFileSystem(int parent, const char *name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;  // it cannot be listed either: the line stays, nothing below
    struct statfs info;
    bool known = fstatfs(fd, &info) == 0;
    close(fd);
    if (!known)
        return true;
#if defined(__linux__)
    // Linux names a file system by the magic number in f_type.
    constexpr unsigned long TMPFS = 0x01021994;
    static const unsigned long skipped[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x19800202,  // mqueue
        0x958458f6,  // hugetlbfs
        0x42494e4d,  // binfmt_misc
        0x0187,      // autofs
        0xde5e81e4,  // efivarfs
        0x65735543,  // fusectl
        0xf97cff8c,  // selinuxfs
        0x6e736673,  // nsfs
        0x67596969,  // rpc_pipefs
        0x6969,      // nfs
        0x517b,      // smb
        0xff534d42,  // cifs
        0xfe534d42,  // smb2
        0x564c,      // ncp
        0x73757245,  // coda
        0x5346414f,  // afs
        0x6b414653,  // kafs
        0x00c36400,  // ceph
        0x01021997,  // 9p (also WSL's Windows drives)
        0x65735546,  // fuse: sshfs and the other network mounts look alike
    };
    unsigned long type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    for (unsigned long magic : skipped)
        if (type == magic)
            return false;
    // devtmpfs reports tmpfs's number; unlike a tmpfs for files it holds
    // device nodes, so it is not mounted nodev.
    if (type == TMPFS && !(info.f_flags & ST_NODEV))
        return false;
    return true;
#else
    // The BSDs and macOS mark local file systems and name their types.
    if (!(info.f_flags & MNT_LOCAL))
        return false;
    static const char *const skipped[] = {"devfs", "procfs", "linprocfs", "linsysfs", "fdescfs",
                                          "kernfs", "autofs", "mqueuefs", nullptr};
    for (const char *const *type = skipped; *type; type++)
        if (strcmp(info.f_fstypename, *type) == 0)
            return false;
    return true;
#endif
}

// Fills entry from the next entry of listing, in byte order; false at its end.
bool nextEntry(Listing *listing, DirEntry *entry)
{
    if (listing->next >= listing->count)
        return false;
    const char *name = listing->order[listing->next++];
    memcpy(entry->name, name, strlen(name) + 1);
    entry->attributes = 0;
    // A link is never a directory of the walk, whatever it points to.
    struct stat info;
    if (fstatat(dirfd(listing->dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode))
        return true;
    entry->attributes = ATTR_DIRECTORY;
    if (info.st_dev != listing->device && !isWalkedFileSystem(dirfd(listing->dir), name))
        entry->attributes |= ATTR_REPARSE_POINT;
    return true;
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    setListing(entry, -1);
    entry->listedTime = DIR_TIME_NONE;
    if (!pattern)
        return 1;
    // The pattern is the directory's path, '/' and a wildcard for every entry.
    char dir[HOP_PATH_SIZE];
    if (!copyInto(dir, sizeof dir, pattern))
        return 1;
    char *slash = strrchr(dir, '/');
    if (!slash)
        return 1;
    if (slash == dir)
        slash[1] = '\0';  // "/*": the root
    else
        *slash = '\0';
    int index = 0;
    while (index < HOP_MAX_WALK_DEPTH && listings[index].dir)
        index++;
    if (index == HOP_MAX_WALK_DEPTH)
        return 1;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 1;
    struct stat info;
    DIR *handle = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
    if (!handle) {
        close(fd);
        return 1;
    }
    listings[index] = Listing{};
    listings[index].dir = handle;
    listings[index].device = info.st_dev;
    entry->listedTime = static_cast<DirTime>(info.st_mtim.tv_sec) * 1000000000ULL +
                        static_cast<DirTime>(info.st_mtim.tv_nsec);
    setListing(entry, index);
    if (!readListing(&listings[index])) {
        freeListing(&listings[index]);  // no memory for its names: as if unreadable
        setListing(entry, -1);
        return 1;
    }
    return nextEntry(&listings[index], entry) ? 0 : 1;
}

int findNextEntry(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    return listing && nextEntry(listing, entry) ? 0 : 1;
}

void endFind(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    if (listing)
        freeListing(listing);
    if (entry)
        setListing(entry, -1);
}

// The POSIX build lists every directory when the walk asks for it.
void beginListAhead(DescentTest) {}
void endListAhead() {}

// ---- environment, own name, the tree and the shell ------------------------------------

namespace {

char invocationName[HOP_PATH_SIZE];
char treeRoot[HOP_PATH_SIZE];
char dataDirectory[HOP_PATH_SIZE];
char handedOff[HOP_PATH_SIZE];  // the last change handed on, written at the exit
bool changeHandedOff = false;

// The program's own file: argv[0] when it names a path, else the first
// match in PATH, as the shell found it; made absolute without links.
void findInvocationName(const char *word)
{
    invocationName[0] = '\0';
    if (!word || !word[0])
        return;
    char found[PATH_MAX];
    if (strchr(word, '/')) {
        if (!realpath(word, found) || !copyInto(invocationName, sizeof invocationName, found))
            copyInto(invocationName, sizeof invocationName, word);
        return;
    }
    const char *path = getenv("PATH");
    for (const char *p = path ? path : ""; *p;) {
        const char *end = strchr(p, ':');
        size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        char candidate[HOP_PATH_SIZE];
        if (length > 0 && length + 1 + strlen(word) + 1 <= sizeof candidate) {
            memcpy(candidate, p, length);
            candidate[length] = '/';
            strcpy(candidate + length + 1, word);
            if (access(candidate, X_OK) == 0 && realpath(candidate, found) &&
                copyInto(invocationName, sizeof invocationName, found))
                return;
        }
        p += length;
        if (*p == ':')
            p++;
    }
    copyInto(invocationName, sizeof invocationName, word);
}

// $HOPROOT without links (the walk's lines must read as getcwd reads the
// directories), else "/"; kept without a trailing '/'.
void findTreeRoot()
{
    const char *value = getenv("HOPROOT");
    char found[PATH_MAX];
    treeRoot[0] = '\0';
    if (!value || !value[0])
        return;
    if (!realpath(value, found) || !copyInto(treeRoot, sizeof treeRoot, found))
        copyInto(treeRoot, sizeof treeRoot, value);
    size_t length = strlen(treeRoot);
    while (length > 0 && treeRoot[length - 1] == '/')
        treeRoot[--length] = '\0';
}

// $XDG_DATA_HOME/hop (an absolute value only), else $HOME/.local/share/hop.
void findDataDirectory()
{
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    dataDirectory[0] = '\0';
    if (xdg && xdg[0] == '/')
        joinInto(dataDirectory, sizeof dataDirectory, xdg, "/hop");
    else if (home && home[0])
        joinInto(dataDirectory, sizeof dataDirectory, home, "/.local/share/hop");
}

// The descriptor that the shell function reads the change from
// ($HOP_RESULT_FD), or -1 when the program was started without it.
int resultDescriptor()
{
    const char *value = getenv("HOP_RESULT_FD");
    if (!value || !value[0])
        return -1;
    int fd = 0;
    for (const char *p = value; *p; p++) {
        if (*p < '0' || *p > '9' || fd > 1000)
            return -2;
        fd = fd * 10 + (*p - '0');
    }
    return fd;
}

} // namespace

const char *getEnvValue(const char *name) { return name ? getenv(name) : nullptr; }

const char *getInvocationName() { return invocationName; }

void removeOldFiles(const char *, const char *, const char *, long) {}

int getDosVersion() { return 0; }

const char *getTreeRoot() { return treeRoot; }

const char *getDefaultDataDirectory() { return dataDirectory[0] ? dataDirectory : nullptr; }

int handOffDirectory(const char *path)
{
    int fd = resultDescriptor();
    if (fd == -2 || (fd >= 0 && fd < 3))
        return -1;  // not a descriptor the function opened for the result
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : O_WRONLY;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return -1;
    if (!copyInto(handedOff, sizeof handedOff, path))
        return -1;
    changeHandedOff = true;
    return 0;
}

const char *sendHandedOffDirectory()
{
    if (!changeHandedOff)
        return nullptr;
    changeHandedOff = false;
    // From here the run ends as it stands: an interrupt no longer changes
    // what reaches the shell.
    blockEndingSignals(nullptr);
    // One line: the function reads it whole (no name of the tree holds a
    // line end). Without the function's descriptor the directory goes to
    // standard output, for cd "$(hop -q key)".
    int fd = resultDescriptor();
    bool written = writeAll(fd >= 0 ? fd : 1, handedOff, strlen(handedOff)) &&
                   writeAll(fd >= 0 ? fd : 1, "\n", 1);
    return written ? nullptr : handedOff;
}

// ---- clock and locks ------------------------------------------------------------------------

unsigned long currentTime() { return unixSeconds(); }

// A lock is a write lock (fcntl) on the whole lock file, which the system
// gives up when the descriptor is closed or the process ends.
LockTry osTryLock(OsLock *lock)
{
    struct flock whole;
    memset(&whole, 0, sizeof whole);
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(lock->fd, F_SETLK, &whole) == 0)
        return LockTry::taken;
    return errno == EACCES || errno == EAGAIN || errno == EINTR ? LockTry::busy : LockTry::refused;
}

// ---- standard streams and console progress ----------------------------------------------------

void osWriteStream(int stream, const char *text, int length)
{
    writeAll(stream, text, static_cast<size_t>(length));
}

bool standardOutputIsConsole() { return isatty(1) != 0; }

bool standardErrorIsConsole() { return isatty(2) != 0; }

// The terminal's echo of ^C leaves the cursor where it was, inside the line.
void osEndOutputLine() { writeAll(1, "\n", 1); }

unsigned long clockMilliseconds() { return unixMilliseconds(); }

// ---- memory and exit ----------------------------------------------------------------------

void *allocMemory(size_t size) { return malloc(size ? size : 1); }

void freeMemory(void *block) { free(block); }

namespace {

// Ctrl-C (and SIGTERM, SIGHUP): unfinished replacements are removed, the
// old files stay, nothing is handed to the shell, and the run ends with
// status 130 (128 and the signal's number for the others).
void onInterrupt(int signal)
{
    endInterruptedRun(signal == SIGINT ? STATUS_INTERRUPTED : 128 + signal);
}

} // namespace

void osTerminate(int status, bool) { _exit(status); }

int main(int argc, char **argv)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    findInvocationName(argc > 0 ? argv[0] : nullptr);
    findTreeRoot();
    findDataDirectory();
    static char *alone[] = {invocationName, nullptr};
    if (argc < 1) {
        argc = 1;
        argv = alone;
    }
    argv[0] = invocationName;
    exitProgram(hopMain(argc, argv));
}

#endif  // HOP_PLATFORM_POSIX
