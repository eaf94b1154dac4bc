// The DOS side of hop.exe: the start code, and every platform operation
// through int 21h, with a small heap, buffered text files and buffered
// standard streams, all inside the program's one 64 KiB segment.
#if defined(HOP_PLATFORM_DOS)

#include "platform/dos_internal.h"
#include "platform/os.h"
#include "platform/pathops.h"

// ---- start code ---------------------------------------------------------------
// DOS enters a flat image at offset 0x100 with CS = DS = ES = SS = the PSP's
// segment and promises only SP, so the upper half of ESP (through which the
// compiled code addresses its stack) is cleared first. A segment too small
// for .bss and the stack reserve (DOS gives less than 64 KiB when memory is
// short) ends the program with the memory status 16. Then .bss is zeroed and
// the C++ start-up runs; it never returns.
asm(R"(
    .section .text.dosentry, "ax", @progbits
    .globl _start
_start:
    movzwl %sp, %esp
    cld
    cmpw $__stack_floor, %sp
    jb 1f
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    calll dosStartup
1:  movw $0x4000, %ax
    movw $2, %bx
    movw $noMemoryMessageEnd - noMemoryMessage, %cx
    movw $noMemoryMessage, %dx
    int $0x21
    movw $0x4c10, %ax
    int $0x21
noMemoryMessage:
    .ascii "hop: Couldn't allocate memory\r\n"
noMemoryMessageEnd:
    .text
)");

// The Ctrl-C and Ctrl-Break handler (int 23h). DOS calls it at a service
// call, on our stack; DS and ES are set again and ESP's upper half cleared
// before the C++ part runs. While the program holds breaks off (breakHeld)
// the break is only noted and the handler returns with IRET, so that DOS
// carries on with the service call; the program takes it when it lets
// breaks in again.
asm(R"(
    .text
    .globl dosBreakEntry
dosBreakEntry:
    cmpb $0, %cs:breakHeld
    je 1f
    movb $1, %cs:breakPending
    iretw
1:  movb $1, %cs:breakHeld
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    calll dosBreak
)");

// ---- int 21h (dos_internal.h) ---------------------------------------------------

namespace dos {

__attribute__((noinline)) bool callDos(DosRegs &r)
{
    bool failed;
    Word ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), "=@ccc"(failed)
                 :
                 : "memory");
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    r.di = di;
    return failed;
}

bool dosCall(Word ax, DosRegs &r)
{
    r.ax = ax;
    return callDos(r);
}

bool dosCallDx(Word ax, const void *dx, DosRegs &r)
{
    r.dx = offsetOf(dx);
    return dosCall(ax, r);
}

int dosService(Word ax, Word bx, Word cx, Word dx)
{
    DosRegs r{};
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return dosCall(ax, r) ? -1 : r.ax;
}

Word dosAxOf(Word ax)
{
    DosRegs r{};
    dosCall(ax, r);
    return r.ax;
}

bool isConsoleDevice(Word handle, Word bits)
{
    DosRegs r{};
    r.bx = handle;
    return !dosCall(0x4400, r) && (r.dx & bits) == bits;
}

} // namespace dos

using namespace dos;

namespace {

// The byte at offset 0 of the segment is the first byte of the PSP.
extern "C" const Byte __psp[];

constexpr int PSP_ENV_SEGMENT = 0x2C;  // word: the environment's segment
constexpr int PSP_TAIL = 0x80;         // length byte, text, CR
constexpr int TAIL_SIZE = 128;
constexpr int ARG_MAX_COUNT = TAIL_SIZE / 2 + 2;
constexpr int ENV_LIMIT = 0x8000;      // DOS environments are at most 32 KiB
// AH=47h writes at most 64 characters and NUL under DOS, but DOSBox keeps
// and writes directories of up to 79 characters.
constexpr int DIR_TEXT_SIZE = 80;
constexpr int INVOCATION_SIZE = 128;

// A byte of another segment (the environment).
Byte peekFar(Word segment, Word offset)
{
    Byte value;
    unsigned address = offset;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(address)
                 : "memory");
    return value;
}

// ---- breaks held off ------------------------------------------------------------
// Ctrl-C and Ctrl-Break (dosBreakEntry, dosBreak) are held off while a file
// is being opened, closed or put in place, so that the delete and rename of
// a replacement never stop half way, and while the program exits.

} // namespace

extern "C" {
__attribute__((used)) volatile unsigned char breakHeld;     // 1: a break is only noted
__attribute__((used)) volatile unsigned char breakPending;  // a break came while held
[[noreturn]] void dosBreak();
void dosBreakEntry();
}

void osHoldInterrupts() { breakHeld = 1; }

// Lets breaks in again, and takes one that came while they were held.
void osLetInterruptsIn()
{
    if (breakPending) {
        breakPending = 0;
        dosBreak();  // stays held: the handler runs only once
    }
    breakHeld = 0;
}

namespace {

// ---- process facts gathered at start-up ------------------------------------------

Word environmentSegment;
int dosVersion;
char invocationName[INVOCATION_SIZE];
char commandTail[TAIL_SIZE];
char *argumentWords[ARG_MAX_COUNT];

int readDosVersion()
{
    Word ax = dosAxOf(0x3000);
    return (ax & 0xFF) * 100 + (ax >> 8);
}

// The program path that DOS 3 and later store behind the environment
// strings (after their closing empty string and a word count); left empty
// when absent or longer than the buffer.
void readInvocationName()
{
    invocationName[0] = '\0';
    if (dosVersion < 300 || environmentSegment == 0)
        return;
    int at = 0;
    while (at < ENV_LIMIT && peekFar(environmentSegment, static_cast<Word>(at)) != 0) {
        while (at < ENV_LIMIT && peekFar(environmentSegment, static_cast<Word>(at)) != 0)
            at++;
        at++;
    }
    at += 3;  // the empty string's NUL and the count
    for (int i = 0; at + i < ENV_LIMIT; i++) {
        char c = static_cast<char>(peekFar(environmentSegment, static_cast<Word>(at + i)));
        if (i >= INVOCATION_SIZE) {
            invocationName[0] = '\0';
            return;
        }
        invocationName[i] = c;
        if (!c)
            return;
    }
    invocationName[0] = '\0';
}

// Splits the PSP command tail at blanks and tabs; argument 0 is the
// program's path. Returns the word count.
int readArguments()
{
    int length = __psp[PSP_TAIL];
    if (length > TAIL_SIZE - 1)
        length = TAIL_SIZE - 1;
    for (int i = 0; i < length; i++) {
        char c = static_cast<char>(__psp[PSP_TAIL + 1 + i]);
        if (c == '\r')
            length = i;
        else
            commandTail[i] = c;
    }
    commandTail[length] = '\0';
    int count = 0;
    argumentWords[count++] = invocationName;
    char *p = commandTail;
    while (*p && count < ARG_MAX_COUNT - 1) {
        while (*p == ' ' || *p == '\t')
            *p++ = '\0';
        if (!*p)
            break;
        argumentWords[count++] = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    argumentWords[count] = nullptr;
    return count;
}

void initHeap();
void initBreak();

} // namespace

extern "C" [[noreturn]] void dosStartup()
{
    environmentSegment = static_cast<Word>(__psp[PSP_ENV_SEGMENT] | __psp[PSP_ENV_SEGMENT + 1] << 8);
    dosVersion = readDosVersion();
    readInvocationName();
    initHeap();
    initBreak();
    int argc = readArguments();
    exitProgram(hopMain(argc, argumentWords));
}

// ---- freestanding memory helpers (the compiler may call these) ---------------
// Kept as plain loops the optimizer must not turn back into calls to
// themselves.

#define HOP_PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" HOP_PLAIN_LOOP void *memcpy(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<Byte *>(dst);
    auto *s = static_cast<const Byte *>(src);
    while (n--)
        *d++ = *s++;
    return dst;
}

extern "C" HOP_PLAIN_LOOP void *memmove(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<Byte *>(dst);
    auto *s = static_cast<const Byte *>(src);
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

extern "C" HOP_PLAIN_LOOP void *memset(void *dst, int value, size_t n)
{
    auto *d = static_cast<Byte *>(dst);
    while (n--)
        *d++ = static_cast<Byte>(value);
    return dst;
}

extern "C" HOP_PLAIN_LOOP int memcmp(const void *a, const void *b, size_t n)
{
    auto *p = static_cast<const Byte *>(a);
    auto *q = static_cast<const Byte *>(b);
    for (; n; n--, p++, q++)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}

// ---- memory: first fit over a static array -------------------------------------

namespace {

// What lives here at once: the joined option words (HOP_OPTION_TEXT_SIZE),
// the Requests' copies of their arguments (no more than those words, with a
// header each), an environment value and an absolute path or two: about
// 1 KiB at the most.
constexpr size_t HEAP_SIZE = 1536;
constexpr size_t HEAP_ALIGN = 4;

// Each block starts with its header; size counts the payload bytes behind it.
struct BlockHeader {
    Word size;
    Word used;
};
constexpr size_t HEADER_SIZE = sizeof(BlockHeader);

alignas(HEAP_ALIGN) Byte heap[HEAP_SIZE];

BlockHeader *blockAt(size_t offset) { return reinterpret_cast<BlockHeader *>(heap + offset); }

void initHeap()
{
    blockAt(0)->size = static_cast<Word>(HEAP_SIZE - HEADER_SIZE);
    blockAt(0)->used = 0;
}

// Joins every run of neighbouring free blocks into one.
void coalesceFreeBlocks()
{
    size_t at = 0;
    while (at < HEAP_SIZE) {
        BlockHeader *block = blockAt(at);
        size_t next = at + HEADER_SIZE + block->size;
        if (!block->used && next < HEAP_SIZE && !blockAt(next)->used) {
            block->size = static_cast<Word>(block->size + HEADER_SIZE + blockAt(next)->size);
            continue;
        }
        at = next;
    }
}

} // namespace

void *allocMemory(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > HEAP_SIZE)
        return nullptr;
    size = (size + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
    for (size_t at = 0; at < HEAP_SIZE;) {
        BlockHeader *block = blockAt(at);
        if (!block->used && block->size >= size) {
            if (block->size >= size + HEADER_SIZE + HEAP_ALIGN) {
                BlockHeader *rest = blockAt(at + HEADER_SIZE + size);
                rest->size = static_cast<Word>(block->size - size - HEADER_SIZE);
                rest->used = 0;
                block->size = static_cast<Word>(size);
            }
            block->used = 1;
            return heap + at + HEADER_SIZE;
        }
        at += HEADER_SIZE + block->size;
    }
    return nullptr;
}

void freeMemory(void *block)
{
    if (!block)
        return;
    auto *header = reinterpret_cast<BlockHeader *>(static_cast<Byte *>(block) - HEADER_SIZE);
    header->used = 0;
    coalesceFreeBlocks();
}

// ---- drives and directories --------------------------------------------------

namespace {

// The current directory of drive (0 = current, 1 = A) as "X:\DIR" into
// out of size bytes; false when the drive is invalid or it does not fit.
bool readDriveDirectory(int drive, char *out, int size)
{
    char text[DIR_TEXT_SIZE];
    DosRegs r{};
    r.dx = static_cast<Word>(drive);
    r.si = offsetOf(text);
    if (dosCall(0x4700, r))
        return false;
    int letter = drive ? drive : getDriveNumber();
    int length = textLength(text);
    if (length + 4 > size)
        return false;
    out[0] = static_cast<char>(64 + letter);
    out[1] = ':';
    out[2] = '\\';
    for (int i = 0; i <= length; i++)
        out[3 + i] = text[i];
    return true;
}

// Where the run started: DOS keeps the current drive and each drive's
// directory for the whole system, so an interrupted run puts them back.
// startPlaces holds, for each drive whose directory the run has changed,
// that directory ("C:\SRC") as it was before, in the order first changed. A
// run changes the directories of a few drives at most (the key's, the
// home's, the BackFile's and the start drive), well within START_PLACES.
constexpr int DRIVE_COUNT = 26;
constexpr int START_PLACES = 8;
constexpr int PLACE_SIZE = DIR_TEXT_SIZE + 3;  // "X:\" and the directory text
int startDrive;
char startPlaces[START_PLACES][PLACE_SIZE];
int startPlaceCount;

// Notes drive's directory (1 = A) before the run first changes it.
void recordStartPlace(int drive)
{
    if (drive < 1 || drive > DRIVE_COUNT || startPlaceCount == START_PLACES)
        return;
    for (int i = 0; i < startPlaceCount; i++)
        if (startPlaces[i][0] == 64 + drive)
            return;
    if (readDriveDirectory(drive, startPlaces[startPlaceCount], PLACE_SIZE))
        startPlaceCount++;
}

void restoreStartPlaces()
{
    for (int i = 0; i < startPlaceCount; i++)
        dosService(0x3B00, 0, 0, offsetOf(startPlaces[i]));
    if (startDrive)
        dosService(0x0E00, 0, 0, static_cast<Word>(startDrive - 1));
}

} // namespace

int getDriveNumber()
{
    return (dosAxOf(0x1900) & 0xFF) + 1;
}

int selectDrive(int drive)
{
    if (drive < 1 || drive > 26)
        return -1;
    dosService(0x0E00, 0, 0, static_cast<Word>(drive - 1));
    return getDriveNumber() == drive ? 0 : -1;
}

int enterDirectory(const char *path)
{
    if (!path)
        return -1;
    char letter = driveLetterOf(path);
    recordStartPlace(letter ? letter - 64 : getDriveNumber());
    return dosService(0x3B00, 0, 0, offsetOf(path)) < 0 ? -1 : 0;
}

char *getWorkingDirectory(char *buf, int size)
{
    return readDriveDirectory(0, buf, size) ? buf : nullptr;
}

bool workingDirectoryIsGone() { return false; }

bool osDriveDirectory(int drive, char *out)
{
    return readDriveDirectory(drive, out, OS_DIRECTORY_SIZE);
}

// ---- directory listing --------------------------------------------------------

namespace {

constexpr int DTA_ATTRIBUTES = 0x15;
constexpr int DTA_NAME = 0x1E;
constexpr int DTA_NAME_SIZE = 13;
constexpr Word FIND_DIRECTORIES = 0x10;
static_assert(HOP_FIND_STATE_SIZE >= 43, "the disk transfer area of a search has 43 bytes");
static_assert(HOP_NAME_SIZE >= DTA_NAME_SIZE, "an 8.3 name needs 13 bytes");

// Makes entry's state the disk transfer area and runs the search call ax.
int findWithState(Word ax, const char *pattern, DirEntry *entry)
{
    dosService(0x1A00, 0, 0, offsetOf(entry->state));
    if (dosService(ax, 0, FIND_DIRECTORIES, offsetOf(pattern)) < 0)
        return -1;
    entry->attributes = entry->state[DTA_ATTRIBUTES];
    int i = 0;
    for (; i < DTA_NAME_SIZE - 1 && entry->state[DTA_NAME + i]; i++)
        entry->name[i] = static_cast<char>(entry->state[DTA_NAME + i]);
    entry->name[i] = '\0';
    return 0;
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    return findWithState(0x4E00, pattern, entry);
}

int findNextEntry(DirEntry *entry) { return findWithState(0x4F00, nullptr, entry); }

void endFind(DirEntry *) {}

// One thread only: every listing is made when the walk asks for it.
void beginListAhead(DescentTest) {}
void endListAhead() {}

// ---- environment and own name ------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name || !name[0] || environmentSegment == 0)
        return nullptr;
    int nameLength = textLength(name);
    int at = 0;
    while (at < ENV_LIMIT && peekFar(environmentSegment, static_cast<Word>(at)) != 0) {
        int i = 0;
        while (i < nameLength &&
               peekFar(environmentSegment, static_cast<Word>(at + i)) == static_cast<Byte>(name[i]))
            i++;
        if (i == nameLength && peekFar(environmentSegment, static_cast<Word>(at + i)) == '=') {
            // Found: the value is copied into our segment and stays for the run.
            int start = at + i + 1;
            int length = 0;
            while (start + length < ENV_LIMIT &&
                   peekFar(environmentSegment, static_cast<Word>(start + length)) != 0)
                length++;
            auto *value = static_cast<char *>(allocMemory(static_cast<size_t>(length) + 1));
            if (!value)
                return nullptr;
            for (int k = 0; k < length; k++)
                value[k] = static_cast<char>(peekFar(environmentSegment, static_cast<Word>(start + k)));
            value[length] = '\0';
            return value;
        }
        while (at < ENV_LIMIT && peekFar(environmentSegment, static_cast<Word>(at)) != 0)
            at++;
        at++;
    }
    return nullptr;
}

const char *getInvocationName() { return invocationName; }

// The program's own segment (its PSP): DOS runs one program at a time.
unsigned getProcessNumber()
{
    Word segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

int getDosVersion() { return dosVersion; }

// ---- files ------------------------------------------------------------------------

bool osOpenFile(const char *path, FileMode mode, OsFile *file)
{
    // 3Dh opens, 3Ch creates or cuts, 5Bh (DOS 3.0 and later) creates new
    // only; CX = 0: ordinary attributes for a new file.
    Word service = mode == FileMode::read ? 0x3D00 : mode == FileMode::create ? 0x5B00 : 0x3C00;
    int handle = dosService(service, 0, 0, offsetOf(path));
    if (handle < 0)
        return false;
    *file = static_cast<Word>(handle);
    return true;
}

int osReadFile(OsFile file, char *data, int size)
{
    return dosService(0x3F00, file, static_cast<Word>(size), offsetOf(data));
}

bool osWriteFile(OsFile file, const char *data, int length)
{
    return length <= 0 || dosService(0x4000, file, static_cast<Word>(length), offsetOf(data)) == length;
}

bool osCloseFile(OsFile file) { return dosService(0x3E00, file, 0, 0) >= 0; }

bool osRemoveFile(const char *path) { return dosService(0x4100, 0, 0, offsetOf(path)) >= 0; }

// The old file goes first (DOS renames onto no existing file). When the new
// one cannot take its name, the temporary file is deleted too, unless the
// old file is already gone and it holds the only copy.
bool osPutInPlace(const char *temp, const char *path)
{
    bool oldDeleted = osRemoveFile(path);
    DosRegs r{};
    r.di = offsetOf(path);
    if (!dosCallDx(0x5600, temp, r))
        return true;
    if (!oldDeleted)
        osRemoveFile(temp);
    return false;
}

void removeOldFiles(const char *, const char *, const char *, long) {}

bool fileExists(const char *path)
{
    return path && path[0] && dosService(0x4300, 0, 0, offsetOf(path)) >= 0;
}

// A root has no attributes to read: it exists when its drive does (AH=36h,
// the drive's free space, answers AX = FFFFh for a drive that is not there).
bool directoryExists(const char *path)
{
    DosRegs r{};
    if (!path || !path[0])
        return false;
    char letter = driveLetterOf(path);
    if (letter && isPathSeparator(path[2]) && !path[3]) {
        r.ax = 0x3600;
        r.dx = static_cast<Word>(letter - 'A' + 1);
        callDos(r);
        return r.ax != 0xFFFF;
    }
    return !dosCallDx(0x4300, path, r) && (r.cx & 0x10);
}

// DOS names are bytes of the OEM code page, short names already, and DOS
// hands no change to a batch file (byte_names.cpp).
int batchCodePage() { return 437; }

// ---- standard streams --------------------------------------------------------

// Handles 1 and 2 are standard output and standard error.
void osWriteStream(int stream, const char *text, int length)
{
    osWriteFile(static_cast<Word>(stream), text, length);
}

// ---- console progress -----------------------------------------------------------

bool standardOutputIsConsole() { return isConsoleDevice(1, 0x82); }

// DOS echoes ^C and a line end itself before it breaks in; a break that
// comes otherwise leaves the cursor inside the line. The BIOS tells the
// cursor's column (int 10h, AH=03h) on page 0, the one DOS writes on.
void osEndOutputLine()
{
    if (standardOutputIsConsole()) {
        Word ax = 0x0300, bx = 0, cx, dx;
        asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "si", "di", "memory");
        if ((dx & 0xFF) == 0)
            return;
    }
    osWriteFile(1, "\r\n", 2);
}

// The time of day (AH=2Ch, in hundredths of a second) in milliseconds.
unsigned long clockMilliseconds()
{
    DosRegs r{};
    dosCall(0x2C00, r);
    unsigned long seconds = ((r.cx >> 8) * 60UL + (r.cx & 0xFF)) * 60UL + (r.dx >> 8);
    return seconds * 1000UL + (r.dx & 0xFF) * 10UL;
}

// ---- clock and locks ------------------------------------------------------------

// Seconds since 1970 from the date (AH=2Ah) and time of day (AH=2Ch), in
// 32 bits (enough until 2106). The date is read again after the time, so
// that a run at midnight does not join one day's date to the next day's
// time.
namespace {

// A date and time of day in seconds since 1970, in 32 bits (enough until
// 2106); 0 for a date before 1970 or none.
unsigned long secondsSince1970(unsigned year, unsigned month, unsigned day, unsigned long hours,
                               unsigned long minutes, unsigned long seconds)
{
    static const Byte MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1)
        return 0;
    unsigned long days = day - 1;
    // DOS dates end in 2107, so every fourth year up to then is a leap
    // year but 2100.
    for (unsigned y = 1970; y < year; y++)
        days += y % 4 || y == 2100 ? 365 : 366;
    for (unsigned m = 1; m < month; m++)
        days += MONTH_DAYS[m - 1] + (m == 2 && year % 4 == 0 && year != 2100 ? 1 : 0);
    return days * 86400UL + (hours * 60UL + minutes) * 60UL + seconds;
}

} // namespace

unsigned long currentTime()
{
    DosRegs date{}, time{}, after{};
    do {
        dosCall(0x2A00, date);
        dosCall(0x2C00, time);
        dosCall(0x2A00, after);
    } while (after.dx != date.dx || after.cx != date.cx);
    return secondsSince1970(date.cx, date.dx >> 8, date.dx & 0xFF, time.cx >> 8, time.cx & 0xFF,
                            time.dx >> 8);
}

// The file's date and time (AX=5700h on a handle opened for reading).
unsigned long fileModifiedTime(const char *path)
{
    DosRegs r{};
    if (!path || !path[0] || dosCallDx(0x3D00, path, r))
        return 0;
    Word handle = r.ax;
    DosRegs stamp{};
    stamp.bx = handle;
    bool failed = dosCall(0x5700, stamp);
    DosRegs done{};
    done.bx = handle;
    dosCall(0x3E00, done);
    if (failed)
        return 0;
    unsigned date = stamp.dx, time = stamp.cx;
    return secondsSince1970(1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11,
                            (time >> 5) & 63, (time & 31) * 2UL);
}

// DOS runs one program at a time: the lock is always had at once.
struct FileLock {
    Byte unused;
};

namespace {

FileLock onlyLock;

} // namespace

FileLock *lockFile(const char *, unsigned long) { return &onlyLock; }

void unlockFile(FileLock *) {}

// ---- Ctrl-C and Ctrl-Break ------------------------------------------------------

namespace {

constexpr Word BREAK_VECTOR = 0x23;
Byte startBreakCheck;  // DOS's extended break checking (BREAK) as the run found it

// Sets DOS's extended break checking: with it on, DOS notices a break at
// every service call, so a rescan can be stopped while it lists the drive.
void setBreakCheck(Byte on) { dosService(0x3301, 0, 0, on); }

// Notes where the run starts, turns break checking on for the run and
// installs dosBreakEntry as the break handler (DOS puts the old one back
// from our PSP when the program ends).
void initBreak()
{
    startDrive = getDriveNumber();
    recordStartPlace(startDrive);
    DosRegs r{};
    dosCall(0x3300, r);
    startBreakCheck = static_cast<Byte>(r.dx & 0xFF);
    setBreakCheck(1);
    dosService(0x2500 | BREAK_VECTOR, 0, 0, offsetOf(reinterpret_cast<const void *>(&dosBreakEntry)));
}

} // namespace

// The break itself, with breaks held: each unfinished replacement's
// temporary file is closed and deleted (the old file stays), every other
// open file is closed as it stands, the drive and directories the run
// started from are put back, and the program ends with STATUS_INTERRUPTED.
extern "C" void dosBreak() { endInterruptedRun(STATUS_INTERRUPTED); }

// ---- the end ---------------------------------------------------------------------

void osTerminate(int status, bool interrupted)
{
    if (interrupted)
        restoreStartPlaces();
    setBreakCheck(startBreakCheck);
    Word ax = static_cast<Word>(0x4C00 | (status & 0xFF));
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    __builtin_unreachable();
}

#endif  // HOP_PLATFORM_DOS
