// The directory listings of the POSIX build: each directory opened once,
// relative to its parent, read in large getdents64 reads and sorted by its
// names' bytes; during a rescan, listed ahead of the walk on worker threads.
#if defined(HOP_PLATFORM_POSIX)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "platform/os.h"

// ---- the listing of one directory --------------------------------------------------------
//
// A slot holds one directory: its descriptor (open while the slot is held,
// for its children's openat), its device and modification time from the one
// fstat that its listing makes, and the names of its entries that are
// directories, sorted by their bytes (as LC_ALL=C ls sorts), so that the
// walk, the TreeFile and every cycle come out the same on every machine,
// whatever order the file system keeps.

namespace {

constexpr int AHEAD_SLOTS = HOP_LIST_AHEAD_SLOTS;
constexpr int SLOT_COUNT = HOP_MAX_WALK_DEPTH + AHEAD_SLOTS + 8;  // the walk's levels, those ahead, spares
constexpr int THREADS_MAX = HOP_LIST_AHEAD_THREADS;
constexpr size_t READ_SIZE = HOP_LIST_READ_SIZE;  // bytes of one getdents64 read
constexpr size_t WORKER_STACK_SIZE = 256 * 1024;
constexpr int LISTER_BATCH = 4;  // directories that a worker lists for one turn of the lock

constexpr int NO_SLOT = -1;
constexpr int UNLISTED = -1;  // a record's child: no slot yet
constexpr int WALKED = -2;    // a record's child: the walk has listed it

enum class SlotState : unsigned char { free, listing, ready, walked, draining };

struct Record {
    const char *name;  // in the slot's pool
    unsigned short length;
    bool descends;  // the walk will list it (DescentTest)
    int child;      // its slot, UNLISTED or WALKED
};

// A directory that a lister may list ahead: record of slot, claimed in
// its generation, and its place in the walk's order: the indexes of the
// records on its path, from the walk's first listing down (KEY_LEVELS of
// them at most; deeper ones, and indexes from 65535 on, order loosely).
constexpr int KEY_LEVELS = 16;
struct WorkItem {
    int slot;
    unsigned generation;
    int record;
    int keyLength;
    unsigned short key[KEY_LEVELS];
};

struct Slot {
    SlotState state;
    bool orphaned;      // its parent was released while it was listed: released when done
    int parent;         // the slot whose record names this directory, or NO_SLOT
    int parentRecord;   // that record's index
    int openers;        // listers opening a child relative to fd without the lock
    int toOpen;         // records that the walk descends into not yet opened: fd
                        // is closed once there are none
    int fd;             // the directory, or -1
    dev_t device;
    struct timespec modified;
    bool timeKnown;
    int level;          // its level below the walk's first listing
    int pathLength;
    char path[HOP_PATH_SIZE];  // the walk's path of it: "" for "/"
    char *pool;         // the names, each ended by its NUL
    size_t poolSize;
    Record *records;
    int recordRoom;
    int count;
    int cursor;         // walked: the next record to serve (read by the listers)
    int children;       // slots listing or listed ahead that name it as parent
    int keyLength;      // its place in the walk's order (WorkItem)
    unsigned short key[KEY_LEVELS];
    unsigned generation;  // counts its claims: tells a work item of an earlier one
};

struct ListAhead {
    bool on;
    bool stopping;
    DescentTest descends;
    pthread_mutex_t lock;
    pthread_cond_t workChanged;  // listers wait here for work or a free slot
    pthread_cond_t slotListed;   // the walk waits here for a slot being listed
    int idle;          // listers waiting on workChanged
    bool walkWaiting;  // the walk waits on slotListed
    int threadCount;
    pthread_t threads[THREADS_MAX > 0 ? THREADS_MAX : 1];
    Slot *slots;  // slotTable
    int ahead;      // slots held but not walked: listed ahead, or draining
    int freeSlots[SLOT_COUNT];
    int freeCount;
    bool slotsReady;  // freeSlots holds every slot
    // The directories to list ahead, the next in the walk's order on top:
    // each listing pushes its own in reverse, as a depth-first walk does.
    WorkItem *work;
    int workCount;
    int workRoom;
    int walkDepth;
    int walkStack[HOP_MAX_WALK_DEPTH];
    char *walkBuffer;  // the walk thread's read buffer
};

// The slots, apart from the lock's record, which starts with values of its
// own: all zero, they take no room in the program's file.
Slot slotTable[SLOT_COUNT];

// The lock is held for short steps at a time by many threads: where the
// system has it, one that spins a little before it sleeps.
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
#define LIST_LOCK_INITIALIZER PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
#else
#define LIST_LOCK_INITIALIZER PTHREAD_MUTEX_INITIALIZER
#endif

ListAhead listAhead = {false, false, nullptr, LIST_LOCK_INITIALIZER, PTHREAD_COND_INITIALIZER,
                       PTHREAD_COND_INITIALIZER, 0, false, 0, {}, slotTable, 0, {}, 0, false, nullptr, 0, 0, 0, {}, nullptr};

// Lock held. Wakes a waiting lister where there is room ahead: a woken one
// lists until it finds no more work or room, waking another as it starts,
// so that the walk, which frees a slot at each directory, wakes one lister
// for every quarter of the slots rather than at each.
void wakeLister(bool whenever)
{
    if (listAhead.idle > 0 &&
        (whenever ? listAhead.ahead < AHEAD_SLOTS : listAhead.ahead <= AHEAD_SLOTS - AHEAD_SLOTS / 4))
        pthread_cond_signal(&listAhead.workChanged);
}

// The walk's thread, which every other waits for in the end, spins for the
// lock a while rather than sleep at once.
void lockForWalk()
{
    for (int i = 0; i < 4000; i++) {
        if (pthread_mutex_trylock(&listAhead.lock) == 0)
            return;
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&listAhead.lock);
}

struct WalkLockHeld {
    WalkLockHeld() { lockForWalk(); }
    ~WalkLockHeld() { pthread_mutex_unlock(&listAhead.lock); }
    WalkLockHeld(const WalkLockHeld &) = delete;
    WalkLockHeld &operator=(const WalkLockHeld &) = delete;
};

struct LockHeld {
    LockHeld() { pthread_mutex_lock(&listAhead.lock); }
    ~LockHeld() { pthread_mutex_unlock(&listAhead.lock); }
    LockHeld(const LockHeld &) = delete;
    LockHeld &operator=(const LockHeld &) = delete;
};

int loadCursor(const Slot &slot) { return __atomic_load_n(&slot.cursor, __ATOMIC_RELAXED); }

// False for a file system the walk must not enter: pseudo file systems
// (their trees describe the running system, not files) and network ones
// (slow, and they may hang). Asked only where a directory's device differs
// from its parent's, so the test costs nothing inside one file system.
bool isWalkedFileSystem(int fd)
{
    struct statfs info;
    if (fstatfs(fd, &info) != 0)
        return true;
#if defined(__linux__)
    // Linux names a file system by the magic number in f_type.
    constexpr unsigned long TMPFS = 0x01021994;
    static const unsigned long skipped[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x19800202,  // mqueue
        0x958458f6,  // hugetlbfs
        0x42494e4d,  // binfmt_misc
        0x0187,      // autofs
        0xde5e81e4,  // efivarfs
        0x65735543,  // fusectl
        0xf97cff8c,  // selinuxfs
        0x6e736673,  // nsfs
        0x67596969,  // rpc_pipefs
        0x6969,      // nfs
        0x517b,      // smb
        0xff534d42,  // cifs
        0xfe534d42,  // smb2
        0x564c,      // ncp
        0x73757245,  // coda
        0x5346414f,  // afs
        0x6b414653,  // kafs
        0x00c36400,  // ceph
        0x01021997,  // 9p (also WSL's Windows drives)
        0x65735546,  // fuse: sshfs and the other network mounts look alike
    };
    unsigned long type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    for (unsigned long magic : skipped)
        if (type == magic)
            return false;
    // devtmpfs reports tmpfs's number; unlike a tmpfs for files it holds
    // device nodes, so it is not mounted nodev.
    if (type == TMPFS && !(info.f_flags & ST_NODEV))
        return false;
    return true;
#else
    // The BSDs and macOS mark local file systems and name their types.
    if (!(info.f_flags & MNT_LOCAL))
        return false;
    static const char *const skipped[] = {"devfs", "procfs", "linprocfs", "linsysfs", "fdescfs",
                                          "kernfs", "autofs", "mqueuefs", nullptr};
    for (const char *const *type = skipped; *type; type++)
        if (strcmp(info.f_fstypename, *type) == 0)
            return false;
    return true;
#endif
}

// Makes the array items, of room elements, hold at least need of them,
// doubling from first; false (items left as they were) when memory is
// exhausted.
template <typename T, typename Count>
bool growToHold(T *&items, Count &room, Count need, Count first)
{
    if (need <= room)
        return true;
    Count size = room ? room * 2 : first;
    while (size < need)
        size *= 2;
    auto *grown = static_cast<T *>(realloc(items, static_cast<size_t>(size) * sizeof(T)));
    if (!grown)
        return false;
    items = grown;
    room = size;
    return true;
}

// Adds name to the slot's pool and records; false when memory is exhausted.
bool addRecord(Slot &slot, size_t *poolUsed, const char *name, size_t length)
{
    if (!growToHold(slot.pool, slot.poolSize, *poolUsed + length + 1, size_t{4096}) ||
        !growToHold(slot.records, slot.recordRoom, slot.count + 1, 64))
        return false;
    memcpy(slot.pool + *poolUsed, name, length + 1);
    // The name's place is kept as an offset until the pool stops moving.
    slot.records[slot.count++] = Record{nullptr, static_cast<unsigned short>(length), false,
                                        static_cast<int>(*poolUsed)};
    *poolUsed += length + 1;
    return true;
}

// Whether the entry name of the directory fd, of type type (a d_type), is
// a directory of the walk: a link never is, whatever it points to; where
// the listing does not tell the type, one fstatat does.
bool isListedDirectory(int fd, const char *name, unsigned char type)
{
#if defined(DT_DIR)
    if (type == DT_DIR)
        return true;
    if (type != DT_UNKNOWN)
        return false;
#endif
    struct stat info;
    return fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Reads every entry of slot's open directory that is a directory, but "."
// and "..", into its records; buffer has READ_SIZE bytes. false when memory
// is exhausted.
bool readEntries(Slot &slot, char *buffer, size_t *poolUsed)
{
#if defined(__linux__)
    for (;;) {
        long got = syscall(SYS_getdents64, slot.fd, buffer, READ_SIZE);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;  // its end, or an error: what was read stands
        for (long at = 0; at < got;) {
            // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, d_name.
            char *item = buffer + at;
            unsigned short size;
            memcpy(&size, item + 16, sizeof size);
            unsigned char type = static_cast<unsigned char>(item[18]);
            const char *name = item + 19;
            at += size;
            if (isDotOrDotDot(name) || !isListedDirectory(slot.fd, name, type))
                continue;
            size_t length = strlen(name);
            if (length + 1 > sizeof(DirEntry::name))
                continue;
            if (!addRecord(slot, poolUsed, name, length))
                return false;
        }
    }
#else
    (void)buffer;
    int copy = dup(slot.fd);
    DIR *handle = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!handle) {
        if (copy >= 0)
            close(copy);
        return true;
    }
    bool kept = true;
    while (dirent *item = readdir(handle)) {
        const char *name = item->d_name;
        unsigned char type = 0;
#if defined(DT_DIR)
        type = item->d_type;
#endif
        if (isDotOrDotDot(name) || !isListedDirectory(slot.fd, name, type))
            continue;
        size_t length = strlen(name);
        if (length + 1 > sizeof(DirEntry::name))
            continue;
        if (!addRecord(slot, poolUsed, name, length)) {
            kept = false;
            break;
        }
    }
    closedir(handle);
    return kept;
#endif
}

int compareRecords(const void *a, const void *b)
{
    // strcmp compares the bytes as unsigned char: byte order.
    return strcmp(static_cast<const Record *>(a)->name, static_cast<const Record *>(b)->name);
}

// Lists slot's directory, without the lock (the slot is its lister's alone
// until it is ready): opened by name relative to parentFd (AT_FDCWD with
// its full path), its device compared with parentDevice when known, its
// entries read and sorted, and for each the walk's decision. A directory
// that cannot be opened, or whose file system is not walked, lists empty.
void listSlot(Slot &slot, int parentFd, const char *name, const dev_t *parentDevice,
              char *buffer)
{
    slot.count = 0;
    slot.timeKnown = false;
    slot.fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (slot.fd < 0)
        return;
    struct stat info;
    if (fstat(slot.fd, &info) != 0)
        return;
    slot.device = info.st_dev;
#if defined(__APPLE__)
    slot.modified = info.st_mtimespec;
#else
    slot.modified = info.st_mtim;
#endif
    slot.timeKnown = true;
    if (parentDevice && info.st_dev != *parentDevice && !isWalkedFileSystem(slot.fd))
        return;  // the mount point keeps its line, nothing below it
    size_t poolUsed = 0;
    if (!readEntries(slot, buffer, &poolUsed)) {
        slot.count = 0;  // no memory for its names: as if unreadable
        return;
    }
    for (int i = 0; i < slot.count; i++)
        slot.records[i].name = slot.pool + slot.records[i].child;
    qsort(slot.records, static_cast<size_t>(slot.count), sizeof(Record), compareRecords);
    // Where the walk lists ahead, what it will descend into is known now,
    // and a directory without any is done with its descriptor. Alone, the
    // walk decides as it goes, and closes each when it is done with it.
    DescentTest descends = listAhead.descends;
    bool deeper = slot.level + 1 < HOP_MAX_WALK_DEPTH;
    slot.toOpen = descends ? 0 : slot.count;
    for (int i = 0; i < slot.count; i++) {
        Record &record = slot.records[i];
        record.child = UNLISTED;
        record.descends = deeper && descends && descends(slot.path, record.name, ATTR_DIRECTORY);
        slot.toOpen += record.descends;
    }
    if (slot.toOpen == 0) {
        close(slot.fd);
        slot.fd = -1;
    }
}

// Lock held. A free slot taken for the directory name below slot parent
// (NO_SLOT: path, a full path), or NO_SLOT when none is free or the path
// does not fit.
int claimSlot(int parent, int parentRecord, const char *name, int nameLength)
{
    if (!listAhead.slotsReady) {
        for (int i = 0; i < SLOT_COUNT; i++)
            listAhead.freeSlots[i] = SLOT_COUNT - 1 - i;
        listAhead.freeCount = SLOT_COUNT;
        listAhead.slotsReady = true;
    }
    if (listAhead.freeCount == 0)
        return NO_SLOT;
    int s = listAhead.freeSlots[listAhead.freeCount - 1];
    Slot &slot = listAhead.slots[s];
    int length = 0;
    if (parent != NO_SLOT) {
        Slot &from = listAhead.slots[parent];
        if (from.pathLength + 1 + nameLength >= HOP_PATH_SIZE)
            return NO_SLOT;
        memcpy(slot.path, from.path, static_cast<size_t>(from.pathLength));
        length = from.pathLength;
        slot.path[length++] = '/';
        slot.level = from.level + 1;
        from.children++;
        slot.keyLength = from.keyLength < KEY_LEVELS ? from.keyLength + 1 : KEY_LEVELS;
        memcpy(slot.key, from.key, sizeof slot.key);
        if (from.keyLength < KEY_LEVELS)
            slot.key[from.keyLength] = static_cast<unsigned short>(parentRecord < 65535 ? parentRecord : 65535);
    } else {
        slot.level = listAhead.walkDepth;
        slot.keyLength = 0;
    }
    listAhead.freeCount--;
    memcpy(slot.path + length, name, static_cast<size_t>(nameLength));
    slot.pathLength = length + nameLength;
    slot.path[slot.pathLength] = '\0';
    slot.state = SlotState::listing;
    slot.orphaned = false;
    slot.parent = parent;
    slot.parentRecord = parentRecord;
    slot.openers = 0;
    slot.fd = -1;
    slot.count = 0;
    slot.cursor = 0;
    slot.children = 0;
    slot.generation++;
    return s;
}

// Lock held. Slot s no longer names a parent.
void unlinkSlot(Slot &slot)
{
    if (slot.parent != NO_SLOT)
        listAhead.slots[slot.parent].children--;
    slot.parent = NO_SLOT;
}

void freeSlot(int s)
{
    listAhead.slots[s].state = SlotState::free;
    listAhead.freeSlots[listAhead.freeCount++] = s;
}

bool workBefore(const WorkItem &a, const WorkItem &b)
{
    int length = a.keyLength < b.keyLength ? a.keyLength : b.keyLength;
    for (int i = 0; i < length; i++)
        if (a.key[i] != b.key[i])
            return a.key[i] < b.key[i];
    return a.keyLength < b.keyLength;
}

// Lock held. Puts the directories of slot s that the walk will list among
// the work, a heap ordered by the walk's order; false when memory is
// exhausted (they are then listed by the walk).
bool pushWork(int s)
{
    const Slot &slot = listAhead.slots[s];
    if (!listAhead.descends)
        return true;
    for (int i = 0; i < slot.count; i++) {
        if (!slot.records[i].descends)
            continue;
        if (!growToHold(listAhead.work, listAhead.workRoom, listAhead.workCount + 1, 1024))
            return false;
        WorkItem item{s, slot.generation, i, slot.keyLength, {}};
        memcpy(item.key, slot.key, sizeof item.key);
        if (slot.keyLength < KEY_LEVELS) {
            item.key[slot.keyLength] = static_cast<unsigned short>(i < 65535 ? i : 65535);
            item.keyLength++;
        }
        int at = listAhead.workCount++;
        while (at > 0 && workBefore(item, listAhead.work[(at - 1) / 2])) {
            listAhead.work[at] = listAhead.work[(at - 1) / 2];
            at = (at - 1) / 2;
        }
        listAhead.work[at] = item;
    }
    return true;
}

// Lock held. Takes the first of the work in the walk's order off the heap.
WorkItem popWork()
{
    WorkItem top = listAhead.work[0];
    WorkItem last = listAhead.work[--listAhead.workCount];
    int at = 0;
    for (;;) {
        int child = 2 * at + 1;
        if (child >= listAhead.workCount)
            break;
        if (child + 1 < listAhead.workCount &&
            workBefore(listAhead.work[child + 1], listAhead.work[child]))
            child++;
        if (!workBefore(listAhead.work[child], last))
            break;
        listAhead.work[at] = listAhead.work[child];
        at = child;
    }
    if (listAhead.workCount > 0)
        listAhead.work[at] = last;
    return top;
}

void closeSlotFile(Slot &slot)
{
    if (slot.fd >= 0)
        close(slot.fd);
    slot.fd = -1;
}

// Lock held. Frees slot s and, with it, every slot listed ahead below it
// that the walk never reached. One whose descriptor a lister still opens a
// child by drains: it is freed when the last of them is done.
void releaseSlot(int s)
{
    Slot &slot = listAhead.slots[s];
    bool walked = slot.state == SlotState::walked;
    for (int c = 0; slot.children > 0 && c < SLOT_COUNT; c++) {
        Slot &child = listAhead.slots[c];
        if (child.state == SlotState::free || child.parent != s)
            continue;
        unlinkSlot(child);
        if (child.state == SlotState::listing)
            child.orphaned = true;
        else if (child.state == SlotState::ready)
            releaseSlot(c);
    }
    unlinkSlot(slot);
    if (slot.openers > 0) {
        if (walked)
            listAhead.ahead++;
        slot.state = SlotState::draining;
        return;
    }
    closeSlotFile(slot);
    if (!walked)
        listAhead.ahead--;
    freeSlot(s);
}

// Lock held. The listing of slot s ahead of the walk is done: a slot whose
// parent went meanwhile is freed, the others are ready, their directories
// work for the listers.
void slotListed(int s)
{
    Slot &slot = listAhead.slots[s];
    if (slot.orphaned) {
        releaseSlot(s);
    } else {
        slot.state = SlotState::ready;
        pushWork(s);
    }
    if (listAhead.walkWaiting)
        pthread_cond_broadcast(&listAhead.slotListed);
}

// Lock held. A lister is done opening a child of slot p. The descriptor
// that nothing opens below any more is handed back for the caller to close
// without the lock (-1: none).
int openerDone(int p)
{
    Slot &parent = listAhead.slots[p];
    parent.openers--;
    parent.toOpen--;
    int fd = -1;
    if (parent.openers == 0 && (parent.toOpen <= 0 || parent.state == SlotState::draining)) {
        fd = parent.fd;
        parent.fd = -1;
    }
    if (parent.state == SlotState::draining && parent.openers == 0) {
        listAhead.ahead--;
        freeSlot(p);
    }
    return fd;
}

// Descriptors that a lister closes when it next lets the lock go.
struct Closings {
    static constexpr int MOST = 16;
    int fds[MOST];
    int count;
};

void closeLater(Closings &closings, int fd)
{
    if (fd < 0)
        return;
    if (closings.count == Closings::MOST) {
        close(fd);  // rarely: under the lock
        return;
    }
    closings.fds[closings.count++] = fd;
}

void closeAll(Closings &closings)
{
    for (int i = 0; i < closings.count; i++)
        close(closings.fds[i]);
    closings.count = 0;
}

// Lock held, and held again on return. Lists into slot s the directory of
// record r of slot p (the walk's or one listed ahead).
void listChild(int p, int r, int s, char *buffer)
{
    Slot &parent = listAhead.slots[p];
    Slot &slot = listAhead.slots[s];
    parent.openers++;
    const char *name = parent.records[r].name;
    int parentFd = parent.fd;
    dev_t device = parent.device;
    pthread_mutex_unlock(&listAhead.lock);
    listSlot(slot, parentFd, name, &device, buffer);
    pthread_mutex_lock(&listAhead.lock);
    int fd = openerDone(p);
    if (fd >= 0)
        close(fd);
}

// Lock held. The next directory to list ahead: the first, in the walk's
// order, of those found so far that no one has listed or is listing, and
// whose parent is still held.
bool findWork(int *parent, int *record)
{
    while (listAhead.workCount > 0) {
        WorkItem item = popWork();
        const Slot &slot = listAhead.slots[item.slot];
        if (slot.generation != item.generation ||
            (slot.state != SlotState::ready && slot.state != SlotState::walked) ||
            slot.records[item.record].child != UNLISTED)
            continue;
        *parent = item.slot;
        *record = item.record;
        return true;
    }
    return false;
}

// Lock held, and held again on return. Lists up to most directories ahead
// of the walk, the next ones in its order, where there are slots for them;
// the lock is let go once while they are listed. The walk takes the slots
// in its order, which is the order in which they were listed ahead, so none
// waits to be put aside. false when there was nothing to list.
bool listAheadNext(char *buffer, Closings &closings, int most = 1)
{
    constexpr int BATCH_MAX = 8;
    int parents[BATCH_MAX], records[BATCH_MAX], claimed[BATCH_MAX];
    int count = 0;
    bool found = false;
    most = most > BATCH_MAX ? BATCH_MAX : most;
    while (count < most && listAhead.descends && listAhead.ahead < AHEAD_SLOTS &&
           findWork(&parents[count], &records[count])) {
        found = true;
        Slot &parent = listAhead.slots[parents[count]];
        Record &record = parent.records[records[count]];
        int s = claimSlot(parents[count], records[count], record.name, record.length);
        if (s == NO_SLOT) {
            record.child = WALKED;  // its path does not fit: the walk does not list it either
            parent.openers++;
            closeLater(closings, openerDone(parents[count]));
            continue;
        }
        record.child = s;
        listAhead.ahead++;
        parent.openers++;
        claimed[count++] = s;
    }
    if (count == 0)
        return found;
    wakeLister(true);
    struct Job {
        int fd;
        dev_t device;
        const char *name;
    } jobs[BATCH_MAX];
    for (int i = 0; i < count; i++) {
        const Slot &parent = listAhead.slots[parents[i]];
        jobs[i] = Job{parent.fd, parent.device, parent.records[records[i]].name};
    }
    pthread_mutex_unlock(&listAhead.lock);
    closeAll(closings);
    for (int i = 0; i < count; i++)
        listSlot(listAhead.slots[claimed[i]], jobs[i].fd, jobs[i].name, &jobs[i].device, buffer);
    pthread_mutex_lock(&listAhead.lock);
    for (int i = 0; i < count; i++) {
        closeLater(closings, openerDone(parents[i]));
        slotListed(claimed[i]);
    }
    return true;
}

void *listAheadWorker(void *)
{
    char *buffer = static_cast<char *>(malloc(READ_SIZE));
    Closings closings{};
    LockHeld held;
    while (buffer && !listAhead.stopping)
        if (!listAheadNext(buffer, closings, LISTER_BATCH)) {
            if (closings.count > 0) {
                pthread_mutex_unlock(&listAhead.lock);
                closeAll(closings);
                pthread_mutex_lock(&listAhead.lock);
                continue;
            }
            listAhead.idle++;
            pthread_cond_wait(&listAhead.workChanged, &listAhead.lock);
            listAhead.idle--;
        }
    free(buffer);
    return nullptr;
}

Closings walkClosings;  // the walk's own, closed once it lets the lock go
// The walk's listing of the directory at path (pathLength characters, ""
// for "/") as a new level of the walk: its slot, listed ahead or listed now;
// NO_SLOT when the walk is too deep to list it.
int walkSlotFor(const char *path, int pathLength)
{
    WalkLockHeld held;
    if (listAhead.walkDepth >= HOP_MAX_WALK_DEPTH)
        return NO_SLOT;
    if (!listAhead.walkBuffer) {
        listAhead.walkBuffer = static_cast<char *>(malloc(READ_SIZE));
        if (!listAhead.walkBuffer)
            return NO_SLOT;
    }
    // The directory of the record that the walk's deepest listing served
    // last is opened relative to it; any other by its full path.
    int parent = NO_SLOT;
    int r = -1;
    if (listAhead.walkDepth > 0) {
        int p = listAhead.walkStack[listAhead.walkDepth - 1];
        const Slot &from = listAhead.slots[p];
        int last = loadCursor(from) - 1;
        if (last >= 0) {
            const Record &record = from.records[last];
            if (from.pathLength + 1 + record.length == pathLength &&
                path[from.pathLength] == '/' &&
                memcmp(path + from.pathLength + 1, record.name, record.length) == 0 &&
                memcmp(path, from.path, static_cast<size_t>(from.pathLength)) == 0) {
                parent = p;
                r = last;
            }
        }
    }
    int s = NO_SLOT;
    if (parent != NO_SLOT) {
        // A slot listed ahead, once its lister is done; waiting beside one
        // or two workers, the walk lists ahead too (beside more it would
        // only hold up the lines that they wait to see written).
        while ((s = listAhead.slots[parent].records[r].child) >= 0 &&
               listAhead.slots[s].state == SlotState::listing)
            if (listAhead.threadCount > 2 || !listAheadNext(listAhead.walkBuffer, walkClosings)) {
                listAhead.walkWaiting = true;
                pthread_cond_wait(&listAhead.slotListed, &listAhead.lock);
                listAhead.walkWaiting = false;
            }
        if (s >= 0) {
            listAhead.ahead--;
        } else {
            Record &record = listAhead.slots[parent].records[r];
            record.child = WALKED;  // no lister takes it meanwhile
            s = claimSlot(parent, r, record.name, record.length);
            if (s == NO_SLOT)
                return NO_SLOT;
            listChild(parent, r, s, listAhead.walkBuffer);
        }
        listAhead.slots[parent].records[r].child = WALKED;
    } else {
        s = claimSlot(NO_SLOT, 0, path, pathLength);
        if (s == NO_SLOT)
            return NO_SLOT;
        Slot &slot = listAhead.slots[s];
        pthread_mutex_unlock(&listAhead.lock);
        listSlot(slot, AT_FDCWD, pathLength ? slot.path : "/", nullptr, listAhead.walkBuffer);
        pthread_mutex_lock(&listAhead.lock);
    }
    Slot &slot = listAhead.slots[s];
    if (slot.state == SlotState::listing)
        pushWork(s);  // listed by the walk: its directories are work now
    unlinkSlot(slot);
    slot.state = SlotState::walked;
    slot.cursor = 0;
    slot.level = listAhead.walkDepth;
    listAhead.walkStack[listAhead.walkDepth++] = s;
    wakeLister(false);
    return s;
}

// The slot index kept in a DirEntry's state.
static_assert(sizeof(int) <= HOP_FIND_STATE_SIZE, "a slot index fits DirEntry");

void storeSlot(DirEntry *entry, int s) { memcpy(entry->state, &s, sizeof s); }

int loadSlot(const DirEntry *entry)
{
    int s;
    memcpy(&s, entry->state, sizeof s);
    return s >= 0 && s < SLOT_COUNT && listAhead.slots[s].state == SlotState::walked ? s : NO_SLOT;
}

// The walk's next entry from its slot s. The cursor is the walk's alone to
// move; the listers read it only to know where to look for work.
int serveEntry(int s, DirEntry *entry)
{
    Slot &slot = listAhead.slots[s];
    int at = slot.cursor;
    if (at >= slot.count)
        return 1;
    const Record &record = slot.records[at];
    memcpy(entry->name, record.name, static_cast<size_t>(record.length) + 1);
    entry->attributes = ATTR_DIRECTORY;
    __atomic_store_n(&slot.cursor, at + 1, __ATOMIC_RELAXED);
    return 0;
}

// How many threads list: HOP_THREADS when it holds a number from 1 on,
// else the processors this process may run on; at most THREADS_MAX + 1
// (the workers and the walk).
int listingThreads()
{
    const char *value = getenv("HOP_THREADS");
    if (value && value[0]) {
        long count = strtol(value, nullptr, 10);
        if (count >= 1)
            return count > THREADS_MAX + 1 ? THREADS_MAX + 1 : static_cast<int>(count);
    }
    int count = 1;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
#else
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<int>(online) : 1;
#endif
    return count < 1 ? 1 : count > THREADS_MAX + 1 ? THREADS_MAX + 1 : count;
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    storeSlot(entry, NO_SLOT);
    entry->listedTime = DIR_TIME_NONE;
    if (!pattern)
        return 1;
    // The pattern is the directory's path, '/' and a wildcard for every entry.
    const char *slash = strrchr(pattern, '/');
    if (!slash)
        return 1;
    int pathLength = static_cast<int>(slash - pattern);
    if (pathLength >= HOP_PATH_SIZE)
        return 1;
    int s = walkSlotFor(pattern, pathLength);
    closeAll(walkClosings);
    storeSlot(entry, s);
    // The listed directory's own time, from the one fstat of its listing.
    if (s != NO_SLOT && listAhead.slots[s].timeKnown)
        entry->listedTime = static_cast<DirTime>(listAhead.slots[s].modified.tv_sec) * 1000000000ULL +
                            static_cast<DirTime>(listAhead.slots[s].modified.tv_nsec);
    return s == NO_SLOT ? 1 : serveEntry(s, entry);
}

int findNextEntry(DirEntry *entry)
{
    int s = entry ? loadSlot(entry) : NO_SLOT;
    return s == NO_SLOT ? 1 : serveEntry(s, entry);
}

void endFind(DirEntry *entry)
{
    int s = entry ? loadSlot(entry) : NO_SLOT;
    if (s != NO_SLOT) {
        // The walk's own descriptor, when it still has it, is closed
        // outside the lock: no lister opens below a directory that the
        // walk is done with.
        Slot &slot = listAhead.slots[s];
        int fd = -1;
        {
            WalkLockHeld held;
            if (listAhead.walkDepth > 0)
                listAhead.walkDepth--;
            if (slot.openers == 0) {
                fd = slot.fd;
                slot.fd = -1;
            }
            releaseSlot(s);
            wakeLister(false);
        }
        if (fd >= 0)
            close(fd);
    }
    if (entry)
        storeSlot(entry, NO_SLOT);
}

void beginListAhead(DescentTest descends)
{
    if (listAhead.on || !descends)
        return;
    int threads = listingThreads();
    {
        LockHeld held;
        listAhead.descends = nullptr;
        listAhead.stopping = false;
        listAhead.threadCount = 0;
        listAhead.on = true;
        if (threads <= 1)
            return;  // one processor: the walk lists alone
        listAhead.descends = descends;
    }
    // Each slot holds a descriptor: room for all of them, where the limit
    // can be raised that far.
    struct rlimit limit;
    rlim_t want = SLOT_COUNT + 64;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < want &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= want)) {
        limit.rlim_cur = want;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The workers never take the signals that end a run: the walk's
    // thread does, as it would alone. They are held off only while each
    // worker starts, so that Ctrl-C meanwhile ends the run at once.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WORKER_STACK_SIZE);
    for (int i = 0; i < threads - 1; i++) {
        pthread_sigmask(SIG_SETMASK, &all, &saved);
        bool started = pthread_create(&listAhead.threads[listAhead.threadCount], &attributes,
                                      listAheadWorker, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        if (!started)
            break;  // fewer workers; with none, the walk lists alone
        listAhead.threadCount++;
    }
    pthread_attr_destroy(&attributes);
    if (listAhead.threadCount == 0) {
        LockHeld held;
        listAhead.descends = nullptr;
    }
}

void endListAhead()
{
    if (!listAhead.on)
        return;
    {
        LockHeld held;
        listAhead.stopping = true;
        pthread_cond_broadcast(&listAhead.workChanged);
    }
    for (int i = 0; i < listAhead.threadCount; i++)
        pthread_join(listAhead.threads[i], nullptr);
    listAhead.threadCount = 0;
    LockHeld held;
    for (int s = 0; s < SLOT_COUNT; s++) {
        Slot &slot = listAhead.slots[s];
        if (slot.state != SlotState::free && slot.state != SlotState::walked) {
            closeSlotFile(slot);
            slot.state = SlotState::free;
        }
    }
    listAhead.ahead = 0;
    listAhead.descends = nullptr;
    listAhead.on = false;
}

#endif  // HOP_PLATFORM_POSIX
