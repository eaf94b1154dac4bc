// What the two Unix builds (POSIX, and the host build that simulates drive
// letters on Linux) do alike, in unix.cpp, and the two answers in which
// they differ, which platform_posix.cpp and platform_host.cpp give.
#pragma once

#include <cstddef>

inline constexpr int UNIX_PATH_SIZE = 4096;

// The Unix path that path names: path itself on POSIX; on the host build the
// file under the Unix directory that its drive maps onto, in scratch
// (UNIX_PATH_SIZE bytes). nullptr when there is none.
const char *unixPathOf(const char *path, char *scratch);

// Makes every missing directory above the Unix path path (POSIX: mode 0700,
// as a data directory wants; the host build makes none). false when one
// cannot be made.
bool makeParentDirectories(const char *path);

// Writes length bytes of data on descriptor fd, again after an interrupted
// or partial write; false unless all were written.
bool writeAll(int fd, const char *data, size_t length);

// Seconds since 1970 (0 when the clock cannot be read), and a monotonic
// clock in milliseconds.
unsigned long unixSeconds();
unsigned long unixMilliseconds();
