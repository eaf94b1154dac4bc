// What the files of the Windows NT build (nt_*.cpp) share inside the
// platform layer: the crossing between UTF-8 inside the program and UTF-16
// at the system, the lock that keeps the thread of Ctrl-C out of file
// operations, and the program's own name.
#pragma once

#if defined(HOP_PLATFORM_NT)

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/os.h"

namespace nt {

// ---- UTF-8 inside, UTF-16 at the system (nt_text.cpp) ---------------------------

// Longest name or path, in UTF-16 units, that crosses to the system. A UTF-8
// text never has fewer bytes than its UTF-16 form has units, so every path
// buffer of the program converts into this many units.
constexpr int WIDE_PATH_SIZE = HOP_PATH_SIZE;

// text (UTF-8; a text that is not valid UTF-8 is taken as ANSI, as data files
// of earlier builds are) into wide of size units, terminated. false when it
// does not fit.
bool toWide(const char *text, wchar_t *wide, int size);

// wide (terminated) into out of size bytes as UTF-8; false when it does not fit.
bool toUtf8(const wchar_t *wide, char *out, int size);

// ---- shared between the files and the start-up -------------------------------------

// Ctrl-C and Ctrl-Break reach the process on a thread of their own
// (nt_start.cpp). This lock keeps that thread and the program's one thread
// apart wherever a text file is opened, written, put in place or closed
// (osHoldInterrupts, osWriteFile), so the interrupt sees every file either
// unfinished or done (nt_files.cpp).
extern CRITICAL_SECTION fileLock;

// The program's full path in UTF-8, empty when it does not fit (nt_start.cpp).
extern char moduleName[HOP_PATH_SIZE];

// A FILETIME as a directory's time for the refresh: nanoseconds since 1970
// (nt_tree_times.cpp).
DirTime dirTimeOfFiletime(const FILETIME &time);

} // namespace nt

#endif  // HOP_PLATFORM_NT
