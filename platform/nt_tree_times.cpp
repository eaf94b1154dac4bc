// Directory times on Windows NT, for the refresh: each directory's
// last-write time, and which volumes keep times that follow a directory's
// entries (not FAT, not a network drive).
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"
#include "platform/pathops.h"

using namespace nt;

// A FILETIME (100 ns from 1601) as nanoseconds since 1970.
DirTime nt::dirTimeOfFiletime(const FILETIME &time)
{
    constexpr unsigned long long UNIX_EPOCH_TICKS = 116444736000000000ULL;
    unsigned long long ticks =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    DirTime since = ticks > UNIX_EPOCH_TICKS ? (ticks - UNIX_EPOCH_TICKS) * 100 : 0;
    return since > DIR_TIME_ASK ? since : DIR_TIME_UNTRUSTED;
}

void readDirectoryTimes(const char *const *paths, int count, DirTime *times)
{
    for (int i = 0; i < count; i++) {
        char path[HOP_PATH_SIZE + 1];
        copyText(path, HOP_PATH_SIZE, paths[i]);
        if (textLength(path) == 2)
            appendText(path, HOP_PATH_SIZE + 1, "\\");  // a drive's root
        wchar_t wide[WIDE_PATH_SIZE];
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!toWide(path, wide, WIDE_PATH_SIZE) ||
            !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            times[i] = DIR_TIME_NONE;
            continue;
        }
        times[i] = dirTimeOfFiletime(data.ftLastWriteTime);
    }
}

const char *untrustedTimesReason(const char *root)
{
    if (!root || !driveLetterOf(root))
        return nullptr;
    wchar_t drive[4] = {static_cast<wchar_t>(root[0]), L':', L'\\', 0};
    if (GetDriveTypeW(drive) == DRIVE_REMOTE)
        return "a network drive";
    wchar_t system[32];
    if (!GetVolumeInformationW(drive, nullptr, 0, nullptr, nullptr, nullptr, system, 32))
        return nullptr;
    if ((system[0] == L'F' && system[1] == L'A' && system[2] == L'T') ||
        (system[0] == L'e' && system[1] == L'x' && system[2] == L'F'))
        return "a FAT file system";
    return nullptr;
}

#endif  // HOP_PLATFORM_NT
