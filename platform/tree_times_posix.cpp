// Directory times on POSIX, for the refresh: the modification times of many
// directories at once, asked on several threads, and which file systems
// keep times that follow a directory's entries.
#if defined(HOP_PLATFORM_POSIX)

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "platform/os.h"

namespace {

// Threads that stat at once, and the fewest directories each is given.
constexpr int TIME_THREADS_MAX = 8;
constexpr int TIME_THREAD_SHARE = 4096;

// One thread's share of the work: the indices from first up to but not including end. The three
// arrays are common to every batch, and no lock is needed because the ranges do not overlap and
// each thread writes only its own indices.
struct TimeBatch {
    const char *const *paths;
    DirTime *times;
    dev_t *devices;
    int first;
    int end;
};

void *readTimes(void *context)
{
    const TimeBatch &batch = *static_cast<TimeBatch *>(context);
    for (int i = batch.first; i < batch.end; i++) {
        struct stat info;
        // An empty path stands for the root directory.
        const char *path = batch.paths[i][0] ? batch.paths[i] : "/";
        // A symbolic link is not followed, so a link to a directory counts as no directory here.
        if (fstatat(AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
            batch.times[i] = DIR_TIME_NONE;
            // Only a filler: the pass over the devices skips entries marked DIR_TIME_NONE before
            // it looks at their device.
            batch.devices[i] = 0;
            continue;
        }
        DirTime time = static_cast<DirTime>(info.st_mtim.tv_sec) * 1000000000ULL +
                       static_cast<DirTime>(info.st_mtim.tv_nsec);
        // A time not above DIR_TIME_ASK is not handed on as a time but becomes DIR_TIME_UNTRUSTED.
        batch.times[i] = time > DIR_TIME_ASK ? time : DIR_TIME_UNTRUSTED;
        batch.devices[i] = info.st_dev;
    }
    return nullptr;
}

// Why the times of the file system holding path cannot be trusted; nullptr
// when they can (or it cannot be told: the listing then decides).
const char *reasonOf(const char *path)
{
    struct statfs info;
    if (statfs(path[0] ? path : "/", &info) != 0)
        return nullptr;
#if defined(__linux__)
    static const struct {
        unsigned long magic;
        const char *reason;
    } kinds[] = {
        {0x4d44, "a FAT file system"},       {0x2011bab0, "an exFAT file system"},
        {0x6969, "a network mount"},         {0x517b, "a network mount"},
        {0xff534d42, "a network mount"},     {0xfe534d42, "a network mount"},
        {0x564c, "a network mount"},         {0x73757245, "a network mount"},
        {0x5346414f, "a network mount"},     {0x6b414653, "a network mount"},
        {0x00c36400, "a network mount"},     {0x01021997, "a network mount"},
        {0x65735546, "a FUSE mount"},        {0x9660, "a file system that keeps no times"},
        {0x9fa0, "a file system that keeps no times"},
    };
    // Keeps the low 32 bits, since a signed f_type could otherwise be sign-extended: 0xff534d42
    // would become 0xffffffffff534d42 in a 64-bit long and miss its entry.
    unsigned long type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    for (const auto &kind : kinds)
        if (type == kind.magic)
            return kind.reason;
    return nullptr;
#else
    if (!(info.f_flags & MNT_LOCAL))
        return "a network mount";
    static const char *const fat[] = {"msdosfs", "msdos", "exfat", nullptr};
    for (const char *const *name = fat; *name; name++)
        if (strcmp(info.f_fstypename, *name) == 0)
            return "a FAT file system";
    return nullptr;
#endif
}

} // namespace

void readDirectoryTimes(const char *const *paths, int count, DirTime *times)
{
    if (count <= 0)
        return;
    dev_t *devices = static_cast<dev_t *>(malloc(sizeof(dev_t) * static_cast<size_t>(count)));
    if (!devices) {
        for (int i = 0; i < count; i++)
            times[i] = DIR_TIME_UNTRUSTED;  // listed again, all of them
        return;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int threads = static_cast<int>(online > 0 ? online : 1);
    if (threads > TIME_THREADS_MAX)
        threads = TIME_THREADS_MAX;
    // Small jobs stay on the calling thread: 4095 directories give 0 + 1 = 1 thread, 10000 give at
    // most 2 + 1 = 3.
    if (threads > count / TIME_THREAD_SHARE + 1)
        threads = count / TIME_THREAD_SHARE + 1;
    TimeBatch batches[TIME_THREADS_MAX];
    pthread_t started[TIME_THREADS_MAX];
    bool running[TIME_THREADS_MAX] = {};
    for (int t = 0; t < threads; t++) {
        // Each end is computed just as the next batch's first, so the ranges meet without gaps:
        // 10000 over 3 threads gives 0-3333, 3333-6666 and 6666-10000. The 1LL keeps the product
        // from overflowing an int.
        batches[t] = TimeBatch{paths, times, devices, static_cast<int>(1LL * count * t / threads),
                               static_cast<int>(1LL * count * (t + 1) / threads)};
        // Batch 0 never gets a thread, as the caller reads it itself; a failed pthread_create
        // leaves false, and that batch is read in the join loop.
        running[t] = t > 0 && pthread_create(&started[t], nullptr, readTimes, &batches[t]) == 0;
    }
    readTimes(&batches[0]);
    // Every thread must be joined before the results are read, and before this function returns,
    // because the batches lie on its stack.
    for (int t = 1; t < threads; t++) {
        if (running[t])
            pthread_join(started[t], nullptr);
        else
            readTimes(&batches[t]);  // no thread to be had: read here
    }
    // The file systems met, each asked once.
    constexpr int KNOWN_MAX = 32;
    dev_t known[KNOWN_MAX];
    bool trusted[KNOWN_MAX];
    int knownCount = 0;
    for (int i = 0; i < count; i++) {
        if (times[i] == DIR_TIME_NONE)
            continue;
        int k = 0;
        while (k < knownCount && known[k] != devices[i])
            k++;
        if (k == knownCount) {
            // With the table full, a directory on a further file system is marked untrusted
            // without asking, while those on the 32 known ones are still judged as usual.
            if (knownCount == KNOWN_MAX) {
                times[i] = DIR_TIME_UNTRUSTED;
                continue;
            }
            known[k] = devices[i];
            // The first directory met on a device answers for all later ones with the same device
            // number.
            trusted[k] = reasonOf(paths[i]) == nullptr;
            knownCount++;
        }
        if (!trusted[k])
            times[i] = DIR_TIME_UNTRUSTED;
    }
    free(devices);
}

// A null root is taken as the empty path, and so as "/". The text returned is a string literal,
// which the caller must not free.
const char *untrustedTimesReason(const char *root) { return reasonOf(root ? root : ""); }

#endif  // HOP_PLATFORM_POSIX
