// The locks of the UseFile on the systems that run programs side by side
// (NT, POSIX and the host build): a few held at once, each taken by trying
// again at short pauses until it is had or the wait is over, over the lock
// primitives of os.h. DOS runs one program at a time (platform_dos.cpp).
#if !defined(HOP_PLATFORM_DOS)

#include "platform/os.h"
#include "platform/test_hooks.h"

struct FileLock {
    bool held;
    OsLock os;
};

namespace {

FileLock heldLocks[2];

} // namespace

FileLock *lockFile(const char *path, unsigned long waitMilliseconds)
{
    FileLock *lock = nullptr;
    for (FileLock &slot : heldLocks)
        if (!slot.held) {
            lock = &slot;
            break;
        }
    if (!lock || !path || !path[0] || !osOpenLock(path, &lock->os))
        return nullptr;
    unsigned long wait = waitMilliseconds < lockWaitLimit() ? waitMilliseconds : lockWaitLimit();
    unsigned long waited = 0;
    for (unsigned long pause = 1;; pause = pause < 8 ? pause * 2 : 10) {
        LockTry got = osTryLock(&lock->os);
        if (got == LockTry::taken) {
            lock->held = true;
            return lock;
        }
        if (got == LockTry::refused || waited >= wait)
            break;
        osPause(pause);
        waited += pause;
    }
    osCloseLock(&lock->os);
    return nullptr;
}

void unlockFile(FileLock *lock)
{
    if (!lock || !lock->held)
        return;
    osCloseLock(&lock->os);
    lock->held = false;
}

#if defined(HOP_PLATFORM_HOST)
unsigned long hostLockWaitLimit = ~0UL;

int heldLockCount()
{
    int count = 0;
    for (const FileLock &lock : heldLocks)
        count += lock.held ? 1 : 0;
    return count;
}

void releaseAllLocks()
{
    for (FileLock &lock : heldLocks)
        unlockFile(&lock);
}
#endif

#endif  // !HOP_PLATFORM_DOS
