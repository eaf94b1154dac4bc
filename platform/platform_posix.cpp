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

#include "platform/os.h"
#include "platform/pathops.h"
#include "platform/unix.h"

namespace {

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
    if (copyText(dir, sizeof dir, path) != 0)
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

// The folder readied last: the data files share one, which a run then
// asks the system about once.
static char readiedFolder[HOP_PATH_SIZE];

bool osReadyReplacement(const char *path)
{
    const char *slash = strrchr(path, '/');
    size_t length = slash ? static_cast<size_t>(slash - path) : 0;
    if (length > 0 && strlen(readiedFolder) == length && strncmp(readiedFolder, path, length) == 0)
        return true;
    if (!makeParentDirectories(path))
        return false;
    if (length > 0 && length < sizeof readiedFolder) {
        memcpy(readiedFolder, path, length);
        readiedFolder[length] = '\0';
    }
    return true;
}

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
    if (!isPlainAbsolutePath(shown) || copyText(buf, size, shown) != 0)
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

// ---- directory listing: posix_list_ahead.cpp ------------------------------------------

// ---- environment, own name, the tree and the shell ------------------------------------

namespace {

char invocationName[HOP_PATH_SIZE];
char treeRoot[HOP_PATH_SIZE];
char dataDirectory[HOP_PATH_SIZE];
char handedOff[HOP_PATH_SIZE];  // the last change handed on, written at the exit
bool changeHandedOff = false;

// The path of the existing file or directory path without links, in out
// of size bytes: on Linux as the system keeps it for a descriptor opened on
// it (a few calls, however many components the path has), elsewhere by
// realpath (a call at each component). false when it cannot be had.
bool resolvedPath(const char *path, char *out, size_t size)
{
#if defined(__linux__)
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        char link[32];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t length = readlink(link, out, size - 1);
        close(fd);
        if (length > 0 && static_cast<size_t>(length) < size - 1 && out[0] == '/') {
            out[length] = '\0';
            return true;
        }
    }
#endif
    char found[PATH_MAX];
    return realpath(path, found) && copyText(out, static_cast<int>(size), found) == 0;
}

// The program's own file: argv[0] when it names a path, else the first
// match in PATH, as the shell found it; made absolute without links.
void findInvocationName(const char *word)
{
    invocationName[0] = '\0';
    if (!word || !word[0])
        return;
    if (strchr(word, '/')) {
        if (!resolvedPath(word, invocationName, sizeof invocationName))
            copyText(invocationName, sizeof invocationName, word);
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
            if (access(candidate, X_OK) == 0 &&
                resolvedPath(candidate, invocationName, sizeof invocationName))
                return;
        }
        p += length;
        if (*p == ':')
            p++;
    }
    copyText(invocationName, sizeof invocationName, word);
}

// $HOPROOT without links (the walk's lines must read as getcwd reads the
// directories), else "/"; kept without a trailing '/'.
void findTreeRoot()
{
    const char *value = getenv("HOPROOT");
    treeRoot[0] = '\0';
    if (!value || !value[0])
        return;
    if (!resolvedPath(value, treeRoot, sizeof treeRoot))
        copyText(treeRoot, sizeof treeRoot, value);
    size_t length = strlen(treeRoot);
    while (length > 0 && treeRoot[length - 1] == '/')
        treeRoot[--length] = '\0';
}

// $XDG_DATA_HOME/hop (an absolute value only), else $HOME/.local/share/hop.
void findDataDirectory()
{
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    const char *base = xdg && xdg[0] == '/' ? xdg : home && home[0] ? home : "";
    const char *tail = base == xdg ? "/hop" : "/.local/share/hop";
    dataDirectory[0] = '\0';
    if (base[0] && (copyText(dataDirectory, sizeof dataDirectory, base) != 0 ||
                    appendText(dataDirectory, sizeof dataDirectory, tail) != 0))
        dataDirectory[0] = '\0';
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
    if (copyText(handedOff, sizeof handedOff, path) != 0)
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
