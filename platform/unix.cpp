// The primitives that both Unix builds (POSIX, and the host build) give
// alike: files through descriptors, their existence, locks' files, pauses,
// the clocks and the process id, over the Unix paths of unixPathOf.
#if defined(HOP_PLATFORM_HOST) || defined(HOP_PLATFORM_POSIX)

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/os.h"
#include "platform/unix.h"

// Loops until every byte is out, since write may take only part: if it takes 1000 of 4096 bytes,
// the next call starts at data + 1000 with 3096 left. A length of 0 succeeds without a call; after
// false, some of the bytes may already be in the file.
bool writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: no progress would otherwise repeat the loop for ever.
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

unsigned long unixSeconds()
{
    time_t now = time(nullptr);
    // time reports failure as -1, which would turn into a huge unsigned number.
    return now > 0 ? static_cast<unsigned long>(now) : 0;
}

// Setting the system's date does not move this clock, so only the difference of two readings means
// anything. 12 s and 345678901 ns give 12345.
unsigned long unixMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec) * 1000UL +
           static_cast<unsigned long>(now.tv_nsec / 1000000);
}

// ---- files ----------------------------------------------------------------------------

namespace {

int openAs(const char *name, FileMode mode)
{
    switch (mode) {
    case FileMode::read:
        return open(name, O_RDONLY | O_CLOEXEC);
    case FileMode::write:
        return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case FileMode::create:
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    case FileMode::replace:
        break;
    }
    // A temporary file is this process's alone; one of its name is left by
    // an ended run (on POSIX, of a process that had this one's id).
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL stays on the second try: if another process takes the name after the unlink, the open
    // fails instead of writing into that file.
    if (fd < 0 && errno == EEXIST) {
        unlink(name);
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    return fd;
}

} // namespace

bool osOpenFile(const char *path, FileMode mode, OsFile *file)
{
    char scratch[UNIX_PATH_SIZE];
    const char *name = unixPathOf(path, scratch);
    int fd = name ? openAs(name, mode) : -1;
    if (fd < 0)
        return false;
    // Opening a directory for reading succeeds on Unix, so the descriptor itself is asked what it
    // is.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        // openHeld leaves its slot closed on false, so no later close or discard would remove the
        // file just created.
        if (mode == FileMode::replace)
            unlink(name);
        return false;
    }
    *file = fd;
    return true;
}

// 0 means the end of the file and -1 an error; a count below size is neither, and the callers read
// again.
int osReadFile(OsFile file, char *data, int size)
{
    ssize_t count;
    do
        count = read(file, data, static_cast<size_t>(size));
    while (count < 0 && errno == EINTR);
    return count < 0 ? -1 : static_cast<int>(count);
}

bool osWriteFile(OsFile file, const char *data, int length)
{
    return writeAll(file, data, static_cast<size_t>(length));
}

bool osCloseFile(OsFile file) { return close(file) == 0; }

bool osRemoveFile(const char *path)
{
    char scratch[UNIX_PATH_SIZE];
    const char *name = unixPathOf(path, scratch);
    return name && unlink(name) == 0;
}

// rename swaps the file in one step: whoever opens path finds the old file or the new one, whole.
// On failure the old file stays and the temporary one goes.
bool osPutInPlace(const char *temp, const char *path)
{
    char tempScratch[UNIX_PATH_SIZE];
    char pathScratch[UNIX_PATH_SIZE];
    const char *from = unixPathOf(temp, tempScratch);
    const char *to = unixPathOf(path, pathScratch);
    if (from && to && rename(from, to) == 0)
        return true;
    if (from)
        unlink(from);
    return false;
}

namespace {

// stat of the system's own form of path; false for no path or none there.
bool statOf(const char *path, struct stat *info)
{
    char scratch[UNIX_PATH_SIZE];
    const char *name = path && path[0] ? unixPathOf(path, scratch) : nullptr;
    return name && stat(name, info) == 0;
}

} // namespace

// True for a directory as well; a symbolic link counts as what it points to.
bool fileExists(const char *path)
{
    struct stat info;
    return statOf(path, &info);
}

unsigned long fileModifiedTime(const char *path)
{
    struct stat info;
    if (!statOf(path, &info) || info.st_mtime < 0)
        return 0;
    return static_cast<unsigned long>(info.st_mtime);
}

bool directoryExists(const char *path)
{
    struct stat info;
    return statOf(path, &info) && S_ISDIR(info.st_mode);
}

// ---- locks, pauses and the process ---------------------------------------------------------

bool osOpenLock(const char *path, OsLock *lock)
{
    char scratch[UNIX_PATH_SIZE];
    const char *name = unixPathOf(path, scratch);
    if (!name || !makeParentDirectories(name))
        return false;
    // Without O_TRUNC, what an existing file holds is left alone.
    lock->fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return lock->fd >= 0;
}

void osCloseLock(OsLock *lock)
{
    if (lock->fd >= 0)
        close(lock->fd);
    // Makes a second call harmless: the number may by then belong to another open file.
    lock->fd = -1;
}

void osPause(unsigned long milliseconds)
{
    // 1500 becomes 1 s and 500000000 ns, as tv_nsec must stay below one billion. A signal can end
    // the pause early.
    struct timespec pause = {static_cast<time_t>(milliseconds / 1000),
                             static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Asked once: a run's number stays its own.
unsigned getProcessNumber()
{
    static pid_t self = 0;
    if (self == 0)
        self = getpid();
    return static_cast<unsigned>(self);
}

#endif  // HOP_PLATFORM_HOST || HOP_PLATFORM_POSIX
