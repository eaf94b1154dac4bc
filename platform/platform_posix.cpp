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

#include "platform/platform.h"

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

// Blocks the signals that end a run while a temporary file is made or put
// in place, so that an interrupt sees either no temporary file or a
// complete record of it.
class SignalGuard {
public:
    SignalGuard()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalGuard() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

} // namespace

// ---- text files ---------------------------------------------------------------

constexpr size_t FILE_BUFFER_SIZE = 65536;
constexpr int MAX_OPEN_FILES = 4;

struct TextFile {
    bool open;
    FileMode mode;
    int fd;
    bool failed;                  // a write failed
    char path[HOP_PATH_SIZE];     // the file itself
    char tempPath[HOP_PATH_SIZE + 8];  // FileMode::replace: the file being written
    size_t position;              // reading: next byte of buffer
    size_t length;                // bytes in buffer
    bool atEnd;                   // reading: the end of the file was met
    char buffer[FILE_BUFFER_SIZE];
};

namespace {

TextFile files[MAX_OPEN_FILES];

bool writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void flushFile(TextFile *file)
{
    if (file->length > 0 && !writeAll(file->fd, file->buffer, file->length))
        file->failed = true;
    file->length = 0;
}

void putFileChars(TextFile *file, const char *text, size_t length)
{
    while (length > 0) {
        if (file->length == FILE_BUFFER_SIZE)
            flushFile(file);
        size_t room = FILE_BUFFER_SIZE - file->length;
        size_t count = length < room ? length : room;
        memcpy(file->buffer + file->length, text, count);
        file->length += count;
        text += count;
        length -= count;
    }
}

void sinkToFile(void *context, const char *text, size_t length)
{
    putFileChars(static_cast<TextFile *>(context), text, length);
}

bool isOpenFile(TextFile *file)
{
    return file && file >= files && file < files + MAX_OPEN_FILES && file->open;
}

// Makes every missing directory above path (mode 0700, as a data directory
// wants); false when one cannot be made.
bool makeParents(const char *path)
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
    if (!makeParents(dir))
        return false;
    return mkdir(dir, 0700) == 0 || errno == EEXIST;
}

// The temporary file that replaces path in this process: path, ".~" and
// the process id, so that no two running processes share one.
bool temporaryName(char *out, size_t size, const char *path)
{
    char digits[24];
    int at = static_cast<int>(sizeof digits) - 1;
    digits[at] = '\0';
    unsigned long pid = static_cast<unsigned long>(getpid());
    do
        digits[--at] = static_cast<char>('0' + pid % 10);
    while ((pid /= 10) != 0 && at > 2);
    digits[--at] = '~';
    digits[--at] = '.';
    return joinInto(out, size, path, digits + at);
}

// Removes the temporary files of path that processes which have ended left
// behind (killed before they could clean up): path, ".~" and the id of a
// process that no longer exists. A process of another user answers EPERM
// and keeps its file.
void removeStaleTemporaries(const char *path)
{
    char dir[HOP_PATH_SIZE];
    if (!copyInto(dir, sizeof dir, path))
        return;
    char *slash = strrchr(dir, '/');
    const char *base = slash ? slash + 1 : dir;
    if (slash == dir)
        base = path + 1;
    if (slash)
        *slash = '\0';
    DIR *handle = opendir(slash ? (dir[0] ? dir : "/") : ".");
    if (!handle)
        return;
    size_t baseLength = strlen(base);
    pid_t self = getpid();
    while (dirent *item = readdir(handle)) {
        const char *name = item->d_name;
        if (strncmp(name, base, baseLength) != 0 || name[baseLength] != '.' ||
            name[baseLength + 1] != '~' || !name[baseLength + 2])
            continue;
        unsigned long pid = 0;
        const char *p = name + baseLength + 2;
        for (; *p >= '0' && *p <= '9' && pid < 100000000UL; p++)
            pid = pid * 10 + static_cast<unsigned long>(*p - '0');
        if (*p || static_cast<pid_t>(pid) == self)
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(handle), name, 0);
    }
    closedir(handle);
}

// Fills the read buffer; false at the end of the file or on an error.
bool fillBuffer(TextFile *file)
{
    if (file->position < file->length)
        return true;
    ssize_t count;
    do
        count = read(file->fd, file->buffer, FILE_BUFFER_SIZE);
    while (count < 0 && errno == EINTR);
    file->position = 0;
    file->length = count > 0 ? static_cast<size_t>(count) : 0;
    return file->length > 0;
}

} // namespace

TextFile *openTextFile(const char *path, FileMode mode)
{
    if (!path || !path[0])
        return nullptr;
    SignalGuard guard;
    TextFile *file = nullptr;
    for (TextFile &candidate : files)
        if (!candidate.open) {
            file = &candidate;
            break;
        }
    if (!file || !copyInto(file->path, sizeof file->path, path))
        return nullptr;
    file->tempPath[0] = '\0';
    int fd = -1;
    if (mode == FileMode::read) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } else if (mode == FileMode::write) {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else if (mode == FileMode::create) {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } else {
        if (!makeParents(path) || !temporaryName(file->tempPath, sizeof file->tempPath, path))
            return nullptr;
        removeStaleTemporaries(path);
        fd = open(file->tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Left by an ended process that had this process's id.
            unlink(file->tempPath);
            fd = open(file->tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd < 0)
            file->tempPath[0] = '\0';
    }
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        if (file->tempPath[0])
            unlink(file->tempPath);
        return nullptr;
    }
    file->fd = fd;
    file->mode = mode;
    file->failed = false;
    file->position = file->length = 0;
    file->atEnd = false;
    file->open = true;
    return file;
}

char *readTextLine(TextFile *file, char *buf, int size, int *stored)
{
    if (!isOpenFile(file) || file->mode != FileMode::read || size < 2)
        return nullptr;
    const size_t room = static_cast<size_t>(size - 1);
    size_t length = 0;
    while (length < room && fillBuffer(file)) {
        const char *run = file->buffer + file->position;
        size_t want = file->length - file->position;
        if (want > room - length)
            want = room - length;
        size_t span = 0;
        while (span < want && run[span] != '\n' && run[span] != '\r')
            span++;
        memcpy(buf + length, run, span);
        length += span;
        file->position += span;
        if (span < want) {  // CR LF, LF and a lone CR each end the line
            char c = file->buffer[file->position++];
            if (c == '\r' && fillBuffer(file) && file->buffer[file->position] == '\n')
                file->position++;
            buf[length++] = '\n';
            break;
        }
    }
    if (stored)
        *stored = static_cast<int>(length);
    if (length == 0)
        return nullptr;
    buf[length] = '\0';
    return buf;
}

namespace {

// Where the whole lines of the length bytes at data end: just after the last
// line end, where a CR at the very end counts only at the end of the file
// (an LF may follow it). 0 when no line ends there.
size_t wholeLinesEnd(const char *data, size_t length, bool atEnd)
{
    size_t end = length;
    if (!atEnd && end > 0 && data[end - 1] == '\r')
        end--;
    while (end > 0 && data[end - 1] != '\n' && data[end - 1] != '\r')
        end--;
    return end;
}

} // namespace

int viewTextLines(TextFile *file, const char **text, bool *cut)
{
    *cut = false;
    if (!isOpenFile(file) || file->mode != FileMode::read)
        return 0;
    // The line begun but not ended goes to the front; the rest is filled.
    char *data = file->buffer;
    size_t kept = file->length - file->position;
    if (kept > 0 && file->position > 0)
        memmove(data, data + file->position, kept);
    file->length = kept;
    file->position = 0;
    while (!file->atEnd && file->length < FILE_BUFFER_SIZE) {
        ssize_t got = read(file->fd, data + file->length, FILE_BUFFER_SIZE - file->length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            file->atEnd = true;
        else
            file->length += static_cast<size_t>(got);
    }
    size_t end = wholeLinesEnd(data, file->length, file->atEnd);
    if (end == 0) {  // the last line, or a piece of one longer than the buffer
        end = file->length;
        if (!file->atEnd) {
            *cut = true;
            if (data[end - 1] == '\r')
                end--;  // its LF may follow: the CR goes with the next piece
        }
    }
    file->position = end;
    *text = data;
    return static_cast<int>(end);
}

int writeText(TextFile *file, const char *text)
{
    if (!isOpenFile(file) || file->mode == FileMode::read || !text)
        return -1;
    putFileChars(file, text, strlen(text));
    return file->failed ? -1 : 0;
}

int printFile(TextFile *file, const char *format, ...)
{
    if (!isOpenFile(file) || file->mode == FileMode::read)
        return -1;
    va_list args;
    va_start(args, format);
    formatTo(sinkToFile, file, format, args);
    va_end(args);
    return file->failed ? -1 : 0;
}

int closeTextFile(TextFile *file)
{
    if (!isOpenFile(file))
        return -1;
    SignalGuard guard;
    if (file->mode != FileMode::read)
        flushFile(file);
    bool failed = file->failed;
    if (close(file->fd) != 0)
        failed = true;
    if (file->mode == FileMode::replace) {
        if (failed || rename(file->tempPath, file->path) != 0) {
            unlink(file->tempPath);
            failed = true;
        }
    }
    file->open = false;
    return failed ? -1 : 0;
}

void discardTextFile(TextFile *file)
{
    if (!isOpenFile(file))
        return;
    SignalGuard guard;
    close(file->fd);
    if (file->mode == FileMode::replace)
        unlink(file->tempPath);
    file->open = false;
}

// Names are bytes here, compared as they are (HOP_UTF8_NAMES is off): no
// character has another case, and no text needs another reading.
unsigned caseFoldOf(unsigned codePoint) { return codePoint; }

bool textFromAnsi(char *out, int size, const char *text)
{
    if (size > 0 && !copyInto(out, static_cast<size_t>(size), text)) {
        out[0] = '\0';
        return false;
    }
    return size > 0;
}

bool toBatchText(char *out, int size, const char *text)
{
    return copyInto(out, static_cast<size_t>(size), text);
}

bool shortPathOf(char *out, int size, const char *path)
{
    return copyInto(out, static_cast<size_t>(size), path);
}

int batchCodePage() { return 65001; }

// ---- drives and directories ------------------------------------------------------

int getDriveNumber() { return 0; }

int selectDrive(int) { return -1; }

int enterDirectory(const char *path)
{
    return path && path[0] && chdir(path) == 0 ? 0 : -1;
}

char *getWorkingDirectory(char *buf, int size)
{
    if (!buf || size <= 0 || !getcwd(buf, static_cast<size_t>(size)))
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
        if (!getcwd(out, sizeof out))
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
    if (!buf) {
        buf = static_cast<char *>(allocMemory(at + 1));
        if (!buf)
            return nullptr;
    }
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

unsigned getProcessNumber() { return static_cast<unsigned>(getpid()); }

void removeOldFiles(const char *, const char *, const char *, long) {}

bool fileExists(const char *path)
{
    struct stat info;
    return path && path[0] && stat(path, &info) == 0;
}

bool directoryExists(const char *path)
{
    struct stat info;
    return path && path[0] && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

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

// ---- clock and locks ------------------------------------------------------------------------

unsigned long currentTime()
{
    time_t now = time(nullptr);
    return now > 0 ? static_cast<unsigned long>(now) : 0;
}

// A lock is a write lock (fcntl) on the whole lock file, which the system
// gives up when the descriptor is closed or the process ends.
struct FileLock {
    int fd;  // -1: this slot is free
};

namespace {

FileLock heldLocks[2] = {{-1}, {-1}};

} // namespace

FileLock *lockFile(const char *path, unsigned long waitMilliseconds)
{
    FileLock *slot = nullptr;
    for (FileLock &candidate : heldLocks)
        if (candidate.fd < 0) {
            slot = &candidate;
            break;
        }
    if (!slot || !path || !path[0] || !makeParents(path))
        return nullptr;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    unsigned long waited = 0;
    for (unsigned long pause = 1;; pause = pause < 8 ? pause * 2 : 10) {
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            slot->fd = fd;
            return slot;
        }
        if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || waited >= waitMilliseconds)
            break;
        struct timespec pauseTime = {0, static_cast<long>(pause) * 1000000L};
        nanosleep(&pauseTime, nullptr);
        waited += pause;
    }
    close(fd);
    return nullptr;
}

void unlockFile(FileLock *lock)
{
    if (!lock || lock->fd < 0)
        return;
    close(lock->fd);
    lock->fd = -1;
}

// ---- standard streams ---------------------------------------------------------------------

namespace {

void sinkToStream(void *context, const char *text, size_t length)
{
    writeAll(*static_cast<int *>(context), text, length);
}

} // namespace

void putLine(const char *text)
{
    writeAll(1, text, strlen(text));
    writeAll(1, "\n", 1);
}

void printOut(const char *format, ...)
{
    int fd = 1;
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &fd, format, args);
    va_end(args);
}

void printErr(const char *format, ...)
{
    int fd = 2;
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &fd, format, args);
    va_end(args);
}

// ---- console progress ----------------------------------------------------------------------

bool standardOutputIsConsole() { return isatty(1) != 0; }

unsigned long clockMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec) * 1000UL +
           static_cast<unsigned long>(now.tv_nsec / 1000000);
}

void putPartialLine(const char *text) { writeAll(1, text, strlen(text)); }

// ---- memory and exit ----------------------------------------------------------------------

void *allocMemory(size_t size) { return malloc(size ? size : 1); }

void freeMemory(void *block) { free(block); }

namespace {

void closeAllFiles()
{
    for (TextFile &file : files) {
        if (!file.open)
            continue;
        if (file.mode == FileMode::replace)
            discardTextFile(&file);
        else
            closeTextFile(&file);
    }
}

// Ctrl-C (and SIGTERM, SIGHUP): unfinished replacements are removed, the
// old files stay, nothing is handed to the shell, and the run ends with
// status 130 (128 and the signal's number for the others).
void onInterrupt(int signal)
{
    for (TextFile &file : files)
        if (file.open && file.mode == FileMode::replace && file.tempPath[0])
            unlink(file.tempPath);
    _exit(signal == SIGINT ? STATUS_INTERRUPTED : 128 + signal);
}

} // namespace

void exitProgram(int status)
{
    // From here the run ends as it stands: an interrupt no longer changes
    // what reaches the shell.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    closeAllFiles();
    if (changeHandedOff) {
        // One line: the function reads it whole (no name of the tree holds a
        // line end). Without the function's descriptor the directory goes to
        // standard output, for cd "$(hop -q key)".
        int fd = resultDescriptor();
        bool written = writeAll(fd >= 0 ? fd : 1, handedOff, strlen(handedOff)) &&
                       writeAll(fd >= 0 ? fd : 1, "\n", 1);
        if (!written) {
            printErr("hop: Unable to hand \"%s\" to the shell.\n", handedOff);
            if (status == 0)
                status = 5;  // as for a ResultBatch that cannot be written
        }
    }
    _exit(status);
}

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
