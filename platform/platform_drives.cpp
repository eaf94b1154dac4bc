// The operations that the drive-letter systems (Windows NT, DOS and the host
// build that simulates them) answer alike: each drive is a tree of its own,
// the data files sit beside the program (NT moves them when the program's
// directory cannot be written: platform_nt.cpp), and changes reach the shell
// through the ResultBatch or the program itself.
#if !defined(HOP_PLATFORM_POSIX)

#include "platform/platform.h"

const char *getTreeRoot() { return nullptr; }

#if !defined(HOP_PLATFORM_NT)
const char *getDefaultDataDirectory() { return nullptr; }

bool defaultDataDirectoryMade() { return false; }

bool programDirectoryRefusesWrites() { return false; }
#endif

int handOffDirectory(const char *) { return -1; }

#endif  // !HOP_PLATFORM_POSIX
