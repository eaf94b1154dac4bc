// The directory listings of the Windows NT build: the system's own, and
// during a rescan the listing ahead of the walk on worker threads, under a
// lock of its own.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"

using namespace nt;

static_assert(sizeof(HANDLE) <= HOP_FIND_STATE_SIZE, "the listing handle fits DirEntry::state");

namespace {

void storeHandle(DirEntry *entry, HANDLE handle)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&handle);
    for (unsigned i = 0; i < sizeof handle; i++)
        entry->state[i] = bytes[i];
}

HANDLE loadHandle(const DirEntry *entry)
{
    HANDLE handle;
    auto *bytes = reinterpret_cast<unsigned char *>(&handle);
    for (unsigned i = 0; i < sizeof handle; i++)
        bytes[i] = entry->state[i];
    return handle;
}

// Takes the listed entry in data, and those after it whose name does not fit
// DirEntry::name in UTF-8 are passed over (no path through them fits a line):
// 0 = entry holds one, -1 = the listing ended first.
int takeEntry(HANDLE handle, WIN32_FIND_DATAW *data, DirEntry *entry)
{
    while (!toUtf8(data->cFileName, entry->name, HOP_NAME_SIZE))
        if (!FindNextFileW(handle, data))
            return -1;
    // "." (listed first below a root) carries the listed folder's own time.
    if (data->cFileName[0] == L'.' && data->cFileName[1] == 0)
        entry->listedTime = dirTimeOfFiletime(data->ftLastWriteTime);
    DWORD attributes = data->dwFileAttributes;
    entry->attributes = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
    return 0;
}

// The listing as the system gives it, on the calling thread: without short
// names, which nothing here reads, and in large reads where the system has
// them (Windows 7 on); plain where it does not.
int liveFindFirst(const char *pattern, DirEntry *entry)
{
    WIN32_FIND_DATAW data;
    wchar_t wide[WIDE_PATH_SIZE];
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (toWide(pattern, wide, WIDE_PATH_SIZE)) {
        handle = FindFirstFileExW(wide, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
            handle = FindFirstFileW(wide, &data);
    }
    storeHandle(entry, handle);
    entry->listedTime = DIR_TIME_ASK;  // unless "." tells it
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    return takeEntry(handle, &data, entry);
}

int liveFindNext(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    WIN32_FIND_DATAW data;
    if (handle == INVALID_HANDLE_VALUE || !FindNextFileW(handle, &data))
        return -1;
    return takeEntry(handle, &data, entry);
}

void liveEndFind(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    if (handle != INVALID_HANDLE_VALUE)
        FindClose(handle);
    storeHandle(entry, INVALID_HANDLE_VALUE);
}

} // namespace

// ---- listing ahead on worker threads -------------------------------------------------------
//
// While a rescan walks the drive, worker threads list the directories that
// the walk will list next, each into one slot of a fixed pool, and the walk's
// findFirstEntry and findNextEntry are served from the slot. A slot holds one
// directory's entries that are directories, with the walk's decision for each
// (DescentTest). The workers take the next directory in the walk's own order
// that has no slot yet, from the listings that the walk is in and those
// listed ahead below them; the walk, waiting for a worker, does the same. A
// listing too big for its slot is served chunk by chunk, each read once the
// walk is past the one before. A directory that no worker reached in time is
// listed by the walk itself, in a slot that the directory listed ahead
// furthest from the walk gives up when none is free. Everything below is
// guarded by one lock.

namespace {

constexpr int SLOT_COUNT = HOP_LIST_AHEAD_SLOTS;
constexpr int SLOT_DATA_SIZE = HOP_LIST_AHEAD_SLOT_SIZE;
constexpr int THREADS_MAX = HOP_LIST_AHEAD_THREADS > 0 ? HOP_LIST_AHEAD_THREADS : 1;
constexpr int WALK_DEPTH_MAX = HOP_PATH_SIZE;  // every level adds at least a separator
constexpr DWORD WORKER_STACK_SIZE = 65536;

constexpr int NO_SLOT = -1;      // a listing that is the system's own
constexpr int LIVE_FRAME = -2;   // the same, while listing ahead: a level of the walk
constexpr short UNLISTED = -1;   // a record's child: no slot yet
constexpr short WALKED = -2;     // a record's child: the walk has listed it

enum class SlotState : unsigned char { free, listing, ready, walked };

// One entry in a slot's data, followed by its name and terminator; records
// start on multiples of 4.
struct EntryRecord {
    unsigned attributes;
    short child;  // for a directory that the walk descends into: its slot, UNLISTED or WALKED
    unsigned short nameLength;
    bool descends;
};

struct Slot {
    SlotState state;
    bool orphaned;    // being listed when its parent was released: released when done
    int parent;       // the slot whose record names this directory, or NO_SLOT
    int parentRecord; // that record's offset in the parent's data
    int pathLength;
    char path[HOP_PATH_SIZE];  // the directory's full path, no trailing separator
    int used;         // bytes of records in data
    int cursor;       // walked: offset of the next record to serve
    int level;        // walked: its level in the walk
    bool hasPending;  // the listing did not fit: pending is the first entry left out,
    HANDLE rest;      // and rest the open listing after it (INVALID_HANDLE_VALUE when whole)
    DirEntry pending;
    DirTime listedTime;  // the directory's own time, as its listing gave it
    unsigned char *data;
};

struct ListAhead {
    bool on;
    bool stopping;
    bool lockReady;
    DescentTest descends;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE workChanged;  // workers wait here for work or a free slot
    CONDITION_VARIABLE slotListed;   // the walk waits here for a slot being listed
    int threadCount;
    HANDLE threads[THREADS_MAX];
    unsigned char *memory;
    Slot slots[SLOT_COUNT];
    int freeSlots;
    int walkDepth;
    int walkStack[WALK_DEPTH_MAX];  // per level of the walk: its slot or LIVE_FRAME
};

ListAhead listAhead;

struct ListLockHeld {
    ListLockHeld() { EnterCriticalSection(&listAhead.lock); }
    ~ListLockHeld() { LeaveCriticalSection(&listAhead.lock); }
    ListLockHeld(const ListLockHeld &) = delete;
    ListLockHeld &operator=(const ListLockHeld &) = delete;
};

EntryRecord *recordAt(Slot &slot, int offset)
{
    return reinterpret_cast<EntryRecord *>(slot.data + offset);
}

int recordSize(int nameLength)
{
    return (static_cast<int>(sizeof(EntryRecord)) + nameLength + 1 + 3) & ~3;
}

char *recordName(EntryRecord *record) { return reinterpret_cast<char *>(record + 1); }

int nextRecord(Slot &slot, int offset)
{
    return offset + recordSize(recordAt(slot, offset)->nameLength);
}

// Which slot and how a walk's DirEntry is served: after the handle in state.
static_assert(sizeof(HANDLE) + sizeof(int) <= HOP_FIND_STATE_SIZE,
              "a served listing fits DirEntry");

void storeServed(DirEntry *entry, int slot)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&slot);
    for (unsigned i = 0; i < sizeof slot; i++)
        entry->state[sizeof(HANDLE) + i] = bytes[i];
}

int loadServed(const DirEntry *entry)
{
    int slot;
    auto *bytes = reinterpret_cast<unsigned char *>(&slot);
    for (unsigned i = 0; i < sizeof slot; i++)
        bytes[i] = entry->state[sizeof(HANDLE) + i];
    return slot;
}

void copyEntry(DirEntry *to, unsigned attributes, const char *name)
{
    to->attributes = attributes;
    int i = 0;
    for (; i < HOP_NAME_SIZE - 1 && name[i]; i++)
        to->name[i] = name[i];
    to->name[i] = '\0';
}

// Lock held. A free slot taken for the directory path, or NO_SLOT.
int claimSlot(const char *path, int pathLength, int parent, int parentRecord)
{
    for (int s = 0; s < SLOT_COUNT; s++) {
        Slot &slot = listAhead.slots[s];
        if (slot.state != SlotState::free)
            continue;
        slot.state = SlotState::listing;
        slot.orphaned = false;
        slot.parent = parent;
        slot.parentRecord = parentRecord;
        slot.pathLength = pathLength;
        for (int i = 0; i < pathLength; i++)
            slot.path[i] = path[i];
        slot.path[pathLength] = '\0';
        slot.used = 0;
        slot.cursor = 0;
        slot.hasPending = false;
        slot.rest = INVALID_HANDLE_VALUE;
        listAhead.freeSlots--;
        return s;
    }
    return NO_SLOT;
}

// Lock held. Frees slot s and, with it, every slot listed ahead below it
// that the walk never reached.
void releaseSlot(int s)
{
    Slot &slot = listAhead.slots[s];
    if (slot.rest != INVALID_HANDLE_VALUE)
        FindClose(slot.rest);
    slot.rest = INVALID_HANDLE_VALUE;
    slot.state = SlotState::free;
    listAhead.freeSlots++;
    for (int c = 0; c < SLOT_COUNT; c++) {
        Slot &child = listAhead.slots[c];
        if (child.state == SlotState::free || child.parent != s)
            continue;
        child.parent = NO_SLOT;
        if (child.state == SlotState::listing)
            child.orphaned = true;
        else if (child.state == SlotState::ready)
            releaseSlot(c);
    }
}

// Fills the data of slot, which no other thread reads meanwhile, with the
// directories of the listing in entry from entry on (found: the result of
// the call that gave entry) and returns the bytes of records. A listing
// that does not fit keeps its open handle and the first entry left out for
// the next chunk.
int fillChunk(Slot &slot, DirEntry *entry, int found)
{
    int used = 0;
    for (; found == 0; found = liveFindNext(entry)) {
        if (!(entry->attributes & ATTR_DIRECTORY))
            continue;
        int nameLength = textLength(entry->name);
        int size = recordSize(nameLength);
        if (used + size > SLOT_DATA_SIZE) {
            slot.pending = *entry;
            slot.hasPending = true;
            slot.rest = loadHandle(entry);
            return used;
        }
        EntryRecord *record = recordAt(slot, used);
        record->attributes = entry->attributes;
        record->nameLength = static_cast<unsigned short>(nameLength);
        record->descends = listAhead.descends(slot.path, entry->name, entry->attributes);
        record->child = UNLISTED;
        char *name = recordName(record);
        for (int i = 0; i <= nameLength; i++)
            name[i] = entry->name[i];
        used += size;
    }
    liveEndFind(entry);
    return used;
}

// Lists slot s's directory (its first chunk) into its data, without the
// lock: the slot is its lister's alone until it is ready.
void listIntoSlot(int s)
{
    Slot &slot = listAhead.slots[s];
    char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s\\%s", slot.path, HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return;  // the walk does not list it either
    DirEntry entry;
    int found = liveFindFirst(pattern, &entry);
    slot.listedTime = entry.listedTime;
    slot.used = fillChunk(slot, &entry, found);
}

// Lock held. The first directory, in the walk's order, that the walk will
// descend into and that has no slot yet, among the records of slot s from
// offset from on and the slots listed ahead below them.
bool findUnlisted(int s, int from, int *parent, int *record)
{
    Slot &slot = listAhead.slots[s];
    for (int at = from; at < slot.used; at = nextRecord(slot, at)) {
        EntryRecord *r = recordAt(slot, at);
        if (!r->descends)
            continue;
        if (r->child == UNLISTED) {
            *parent = s;
            *record = at;
            return true;
        }
        if (r->child >= 0 && listAhead.slots[r->child].state == SlotState::ready &&
            findUnlisted(r->child, 0, parent, record))
            return true;
    }
    return false;
}

// Lock held. The next directory to list ahead: after the walk's place in
// its deepest listing, then in each listing above it.
bool findWork(int *parent, int *record)
{
    for (int level = listAhead.walkDepth - 1; level >= 0; level--) {
        int s = listAhead.walkStack[level];
        if (s >= 0 && findUnlisted(s, listAhead.slots[s].cursor, parent, record))
            return true;
    }
    return false;
}

// Lock held, and held again on return. Lists the directory of record in
// slot parent ahead of the walk into a free slot.
void listAheadOne(int parent, int record)
{
    Slot &from = listAhead.slots[parent];
    EntryRecord *r = recordAt(from, record);
    char path[HOP_PATH_SIZE];
    int pathLength = formatText(path, HOP_PATH_SIZE, "%s\\%s", from.path, recordName(r));
    if (pathLength >= HOP_PATH_SIZE) {
        r->child = WALKED;  // cannot happen: the walk does not descend into it
        return;
    }
    int s = claimSlot(path, pathLength, parent, record);
    r->child = static_cast<short>(s);
    LeaveCriticalSection(&listAhead.lock);
    listIntoSlot(s);
    EnterCriticalSection(&listAhead.lock);
    Slot &slot = listAhead.slots[s];
    if (slot.orphaned)
        releaseSlot(s);
    else
        slot.state = SlotState::ready;
    WakeAllConditionVariable(&listAhead.slotListed);
    WakeAllConditionVariable(&listAhead.workChanged);
}

// Lock held. The place in the walk's order of the record at offset record
// of slot s, as a key (keys compare element by element, a prefix first):
// the walk's level counted from the deepest, then the record offsets down
// to it. Returns the key's length; 0 when s is not placed below the walk.
int orderKey(int s, int record, int *key)
{
    int reversed[WALK_DEPTH_MAX + 1];
    int length = 0;
    reversed[length++] = record;
    while (listAhead.slots[s].state != SlotState::walked) {
        const Slot &slot = listAhead.slots[s];
        if (slot.parent == NO_SLOT || length >= WALK_DEPTH_MAX)
            return 0;
        reversed[length++] = slot.parentRecord;
        s = slot.parent;
    }
    reversed[length++] = WALK_DEPTH_MAX - listAhead.slots[s].level;
    for (int i = 0; i < length; i++)
        key[i] = reversed[length - 1 - i];
    return length;
}

bool keyBefore(const int *a, int aLength, const int *b, int bLength)
{
    for (int i = 0; i < aLength && i < bLength; i++)
        if (a[i] != b[i])
            return a[i] < b[i];
    return aLength < bLength;
}

// Lock held. Frees the slot listed ahead that the walk will reach last, when
// that is after the record at offset record of slot parent (NO_SLOT: after
// anything): a ready slot without slots below it. False when there is none.
bool evictAfter(int parent, int record)
{
    int bound[WALK_DEPTH_MAX + 1];
    int boundLength = parent == NO_SLOT ? 0 : orderKey(parent, record, bound);
    if (parent != NO_SLOT && boundLength == 0)
        return false;
    int best = NO_SLOT;
    int bestKey[WALK_DEPTH_MAX + 1];
    int bestLength = 0;
    for (int s = 0; s < SLOT_COUNT; s++) {
        const Slot &slot = listAhead.slots[s];
        if (slot.state != SlotState::ready || slot.parent == NO_SLOT)
            continue;
        bool hasChildren = false;
        for (int c = 0; c < SLOT_COUNT && !hasChildren; c++) {
            const Slot &child = listAhead.slots[c];
            hasChildren = child.state != SlotState::free && child.parent == s;
        }
        if (hasChildren)
            continue;
        int key[WALK_DEPTH_MAX + 1];
        int length = orderKey(slot.parent, slot.parentRecord, key);
        if (length == 0 || (best != NO_SLOT && !keyBefore(bestKey, bestLength, key, length)))
            continue;
        best = s;
        bestLength = length;
        for (int i = 0; i < length; i++)
            bestKey[i] = key[i];
    }
    if (best == NO_SLOT || (boundLength > 0 && !keyBefore(bound, boundLength, bestKey, bestLength)))
        return false;
    Slot &victim = listAhead.slots[best];
    recordAt(listAhead.slots[victim.parent], victim.parentRecord)->child = UNLISTED;
    victim.parent = NO_SLOT;
    releaseSlot(best);
    return true;
}

// Lock held. Lists the next directory ahead of the walk, if there is one
// and a slot for it: a free one, or one listed ahead for later.
bool listAheadNext()
{
    int parent = NO_SLOT;
    int record = 0;
    if (!findWork(&parent, &record))
        return false;
    if (listAhead.freeSlots == 0 && !evictAfter(parent, record))
        return false;
    listAheadOne(parent, record);
    return true;
}

DWORD __stdcall listAheadWorker(void *)
{
    ListLockHeld held;
    while (!listAhead.stopping)
        if (!listAheadNext())
            SleepConditionVariableCS(&listAhead.workChanged, &listAhead.lock, INFINITE);
    return 0;
}

// Lock held. The slot listed (or being listed) ahead for the directory of
// pathLength characters, or NO_SLOT.
int slotOfPath(const char *path, int pathLength)
{
    for (int s = 0; s < SLOT_COUNT; s++) {
        Slot &slot = listAhead.slots[s];
        if ((slot.state != SlotState::listing && slot.state != SlotState::ready) ||
            slot.pathLength != pathLength)
            continue;
        int i = pathLength - 1;  // siblings share their parent's path: compare from the end
        while (i >= 0 && slot.path[i] == path[i])
            i--;
        if (i < 0)
            return s;
    }
    return NO_SLOT;
}

// The walk's next entry from slot s: its records, chunk by chunk.
int serveEntry(int s, DirEntry *entry)
{
    Slot &slot = listAhead.slots[s];
    ListLockHeld held;
    if (slot.cursor >= slot.used && slot.hasPending) {
        // The walk is past every record of the chunk, and so past their
        // subtrees: the next chunk takes their place, and the workers can
        // list its directories ahead.
        DirEntry next = slot.pending;
        slot.hasPending = false;
        slot.rest = INVALID_HANDLE_VALUE;
        slot.used = 0;
        slot.cursor = 0;
        LeaveCriticalSection(&listAhead.lock);
        int used = fillChunk(slot, &next, 0);
        EnterCriticalSection(&listAhead.lock);
        slot.used = used;
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    if (slot.cursor >= slot.used)
        return -1;
    EntryRecord *r = recordAt(slot, slot.cursor);
    copyEntry(entry, r->attributes, recordName(r));
    slot.cursor = nextRecord(slot, slot.cursor);
    return 0;
}

// The walk's listing of the directory of pattern (path, separator,
// HOP_ALL_ENTRIES) as a new level of the walk: its slot, listed ahead or
// listed now; LIVE_FRAME when it has none; NO_SLOT when the walk is too
// deep to keep track of (no level).
int walkSlotFor(const char *pattern)
{
    ListLockHeld held;
    if (listAhead.walkDepth >= WALK_DEPTH_MAX)
        return NO_SLOT;
    int level = listAhead.walkDepth++;
    listAhead.walkStack[level] = LIVE_FRAME;
    int suffix = textLength(HOP_ALL_ENTRIES);
    int pathLength = textLength(pattern) - 1 - suffix;
    if (pathLength < 1 || pattern[pathLength] != '\\')
        return LIVE_FRAME;
    for (int i = 0; i < suffix; i++)
        if (pattern[pathLength + 1 + i] != HOP_ALL_ENTRIES[i])
            return LIVE_FRAME;
    // A slot listed ahead, once a worker is done with it; waiting, the walk
    // lists ahead too.
    int s;
    while ((s = slotOfPath(pattern, pathLength)) != NO_SLOT &&
           listAhead.slots[s].state == SlotState::listing)
        if (!listAheadNext())
            SleepConditionVariableCS(&listAhead.slotListed, &listAhead.lock, INFINITE);
    if (s == NO_SLOT) {
        // The walk needs it now: a slot listed ahead for later makes room.
        if (listAhead.freeSlots == 0)
            evictAfter(NO_SLOT, 0);
        s = claimSlot(pattern, pathLength, NO_SLOT, 0);
        if (s == NO_SLOT)
            return LIVE_FRAME;
        LeaveCriticalSection(&listAhead.lock);
        listIntoSlot(s);
        EnterCriticalSection(&listAhead.lock);
    }
    Slot &slot = listAhead.slots[s];
    if (slot.parent != NO_SLOT)
        recordAt(listAhead.slots[slot.parent], slot.parentRecord)->child = WALKED;
    slot.parent = NO_SLOT;
    slot.state = SlotState::walked;
    slot.cursor = 0;
    slot.level = level;
    listAhead.walkStack[level] = s;
    WakeAllConditionVariable(&listAhead.workChanged);
    return s;
}

} // namespace

void beginListAhead(DescentTest descends)
{
    if (HOP_LIST_AHEAD_THREADS <= 0 || listAhead.on || !descends)
        return;
    SYSTEM_INFO info;
    info.dwNumberOfProcessors = 1;
    GetSystemInfo(&info);
    int count = static_cast<int>(info.dwNumberOfProcessors);
    count = count > THREADS_MAX ? THREADS_MAX : count;
    if (count < 1)
        return;
    listAhead.memory = static_cast<unsigned char *>(
        LocalAlloc(LMEM_FIXED, static_cast<size_t>(SLOT_COUNT) * SLOT_DATA_SIZE));
    if (!listAhead.memory)
        return;  // the walk lists alone
    if (!listAhead.lockReady) {
        InitializeCriticalSection(&listAhead.lock);
        listAhead.lockReady = true;
    }
    InitializeConditionVariable(&listAhead.workChanged);
    InitializeConditionVariable(&listAhead.slotListed);
    for (int s = 0; s < SLOT_COUNT; s++) {
        listAhead.slots[s].state = SlotState::free;
        listAhead.slots[s].rest = INVALID_HANDLE_VALUE;
        listAhead.slots[s].data = listAhead.memory + static_cast<size_t>(s) * SLOT_DATA_SIZE;
    }
    listAhead.freeSlots = SLOT_COUNT;
    listAhead.walkDepth = 0;
    listAhead.descends = descends;
    listAhead.stopping = false;
    listAhead.threadCount = 0;
    listAhead.on = true;
    for (int i = 0; i < count; i++) {
        bool refused = HOP_LIST_AHEAD_STARTABLE >= 0 && i >= HOP_LIST_AHEAD_STARTABLE;
        HANDLE thread = refused ? nullptr
                                : CreateThread(nullptr, WORKER_STACK_SIZE, listAheadWorker,
                                               nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                               nullptr);
        if (!thread)
            break;  // fewer workers; with none, the walk lists alone
        listAhead.threads[listAhead.threadCount++] = thread;
    }
    if (listAhead.threadCount == 0)
        endListAhead();
}

void endListAhead()
{
    if (!listAhead.on)
        return;
    {
        ListLockHeld held;
        listAhead.stopping = true;
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    for (int i = 0; i < listAhead.threadCount; i++) {
        WaitForSingleObject(listAhead.threads[i], INFINITE);
        CloseHandle(listAhead.threads[i]);
    }
    listAhead.threadCount = 0;
    for (Slot &slot : listAhead.slots) {
        if (slot.state != SlotState::free && slot.rest != INVALID_HANDLE_VALUE)
            FindClose(slot.rest);
        slot.rest = INVALID_HANDLE_VALUE;
        slot.state = SlotState::free;
    }
    LocalFree(listAhead.memory);
    listAhead.memory = nullptr;
    listAhead.on = false;
}

namespace {

int findFirstServed(const char *pattern, DirEntry *entry)
{
    if (!listAhead.on) {
        storeServed(entry, NO_SLOT);
        return liveFindFirst(pattern, entry);
    }
    int s = walkSlotFor(pattern);
    storeServed(entry, s);
    if (s < 0)
        return liveFindFirst(pattern, entry);
    storeHandle(entry, INVALID_HANDLE_VALUE);
    entry->listedTime = listAhead.slots[s].listedTime;
    return serveEntry(s, entry);
}

} // namespace

// The listed folder's time comes with its "." entry; at a drive's root,
// which has none, the tree's writer asks for it once the walk is done
// (DIR_TIME_ASK).
int findFirstEntry(const char *pattern, DirEntry *entry)
{
    int result = findFirstServed(pattern, entry);
    if (result != 0)
        entry->listedTime = DIR_TIME_NONE;
    return result;
}

int findNextEntry(DirEntry *entry)
{
    int s = loadServed(entry);
    return s >= 0 ? serveEntry(s, entry) : liveFindNext(entry);
}

void endFind(DirEntry *entry)
{
    int s = loadServed(entry);
    if (s != NO_SLOT && listAhead.on) {
        ListLockHeld held;
        if (listAhead.walkDepth > 0)
            listAhead.walkDepth--;
        if (s >= 0)
            releaseSlot(s);
        WakeAllConditionVariable(&listAhead.workChanged);
    }
    if (s < 0)
        liveEndFind(entry);
    storeServed(entry, NO_SLOT);
}

#endif  // HOP_PLATFORM_NT
