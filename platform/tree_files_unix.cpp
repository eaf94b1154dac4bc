// The tree's files on the two Unix builds (POSIX, and the host build over
// its simulated drives): a file's stamp and the rename that puts a file of
// the pair in place.
#if defined(HOP_PLATFORM_HOST) || defined(HOP_PLATFORM_POSIX)

#include <stdio.h>
#include <sys/stat.h>

#include "platform/os.h"
#include "platform/unix.h"

bool readFileStamp(const char *path, FileStamp *stamp)
{
    char scratch[UNIX_PATH_SIZE];
    const char *name = path && path[0] ? unixPathOf(path, scratch) : nullptr;
    struct stat info;
    if (!name || stat(name, &info) != 0)
        return false;
    stamp->size = static_cast<unsigned long long>(info.st_size);
    stamp->time = static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ULL +
                  static_cast<unsigned long long>(info.st_mtim.tv_nsec);
    stamp->serial = static_cast<unsigned long long>(info.st_ino);
    return true;
}

bool moveFileInPlace(const char *from, const char *to)
{
    char fromScratch[UNIX_PATH_SIZE];
    char toScratch[UNIX_PATH_SIZE];
    const char *source = from && from[0] ? unixPathOf(from, fromScratch) : nullptr;
    const char *target = to && to[0] ? unixPathOf(to, toScratch) : nullptr;
    return source && target && rename(source, target) == 0;
}

#endif  // HOP_PLATFORM_HOST || HOP_PLATFORM_POSIX
