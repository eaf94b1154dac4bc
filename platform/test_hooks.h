// The host build's test hooks inside the platform layer: what the shared
// policy reads from the test controls of platform_host.cpp (the read size,
// the longest wait for a lock) and what it counts for them (the open files,
// the locks held). Every other build reads fixed values and counts nothing.
#pragma once

#include "platform/hopconf.h"

#if defined(HOP_PLATFORM_HOST)

// Bytes a text file being read takes at a time, at most HOP_TEXT_BUFFER_SIZE:
// what the tests choose (hostSetReadAhead).
extern int hostReadSize;
inline int textReadSize() { return hostReadSize; }

// The most that lockFile waits, whatever it is asked (~0: no limit; the
// tests lower it).
extern unsigned long hostLockWaitLimit;
inline unsigned long lockWaitLimit() { return hostLockWaitLimit; }

// The number of text files open now (text_file.cpp) and of locks held
// (file_lock.cpp), for the leak checks; and giving every lock up.
int openTextFileCount();
int heldLockCount();
void releaseAllLocks();

#else

inline constexpr int textReadSize() { return HOP_TEXT_BUFFER_SIZE; }
inline constexpr unsigned long lockWaitLimit() { return ~0UL; }

#endif
