// The operations that the drive-letter systems (Windows NT, DOS and the host
// build that simulates them) answer alike: each drive is a tree of its own,
// a path is made absolute against its drive's directory (osDriveDirectory),
// the data files sit beside the program (NT moves them when the program's
// directory cannot be written: nt_files.cpp), and changes reach the shell
// through the ResultBatch or the program itself.
#if !defined(HOP_PLATFORM_POSIX)

#include "platform/os.h"
#include "platform/pathops.h"

const char *getTreeRoot() { return nullptr; }

char *absolutePath(char *buf, const char *path, int size)
{
    if (!path || size < 4)
        return nullptr;
    int drive = 0;  // the current one
    const char *rest = path;
    if (char letter = driveLetterOf(path)) {
        drive = letter - 64;
        rest = path + 2;
    } else if (path[0] && path[1] == ':') {
        return nullptr;  // no such drive
    }
    char base[OS_DIRECTORY_SIZE];
    if (!osDriveDirectory(drive, base))
        return nullptr;
    if (buf)
        return resolvePath(buf, size, base, rest, OS_SLASH_WRITTEN) == 0 ? buf : nullptr;
    char work[HOP_PATH_SIZE];
    if (resolvePath(work, size < HOP_PATH_SIZE ? size : HOP_PATH_SIZE, base, rest,
                    OS_SLASH_WRITTEN) != 0)
        return nullptr;
    return newCopyOf(work);
}

#if !defined(HOP_PLATFORM_NT)
const char *getDefaultDataDirectory() { return nullptr; }

bool defaultDataDirectoryMade() { return false; }

bool programDirectoryRefusesWrites() { return false; }
#endif

int handOffDirectory(const char *) { return -1; }

const char *sendHandedOffDirectory() { return nullptr; }

#endif  // !HOP_PLATFORM_POSIX
