// The Windows NT operations of hop (hopi386.exe): KERNEL32 only, with no C
// runtime, so this file also holds the entry point and the memory routines
// that the compiler may call.
#if defined(HOP_PLATFORM_NT)

#include <cstdint>

#include "platform/pathops.h"
#include "platform/platform.h"

// ---- the KERNEL32 functions used --------------------------------------------

using DWORD = unsigned long;
using BOOL = int;
using HANDLE = void *;

struct FindDataA {  // WIN32_FIND_DATAA
    DWORD attributes;
    DWORD times[6];
    DWORD sizeHigh;
    DWORD sizeLow;
    DWORD reserved0;
    DWORD reserved1;
    char fileName[260];
    char alternateFileName[14];
};

extern "C" {
#define KERNEL32_API __attribute__((dllimport, stdcall))
DWORD KERNEL32_API GetCurrentDirectoryA(DWORD size, char *buffer);
BOOL KERNEL32_API SetCurrentDirectoryA(const char *path);
DWORD KERNEL32_API GetEnvironmentVariableA(const char *name, char *buffer, DWORD size);
BOOL KERNEL32_API SetEnvironmentVariableA(const char *name, const char *value);
char *KERNEL32_API GetEnvironmentStringsA();
BOOL KERNEL32_API FreeEnvironmentStringsA(char *block);
HANDLE KERNEL32_API FindFirstFileA(const char *pattern, FindDataA *data);
BOOL KERNEL32_API FindNextFileA(HANDLE find, FindDataA *data);
BOOL KERNEL32_API FindClose(HANDLE find);
char *KERNEL32_API GetCommandLineA();
DWORD KERNEL32_API GetModuleFileNameA(HANDLE module, char *buffer, DWORD size);
HANDLE KERNEL32_API CreateFileA(const char *path, DWORD access, DWORD share, void *security,
                                DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL KERNEL32_API ReadFile(HANDLE file, void *buffer, DWORD size, DWORD *done, void *overlapped);
BOOL KERNEL32_API WriteFile(HANDLE file, const void *buffer, DWORD size, DWORD *done,
                            void *overlapped);
BOOL KERNEL32_API CloseHandle(HANDLE handle);
BOOL KERNEL32_API DeleteFileA(const char *path);
BOOL KERNEL32_API MoveFileExA(const char *from, const char *to, DWORD flags);
int KERNEL32_API MultiByteToWideChar(unsigned page, DWORD flags, const char *text, int length,
                                     unsigned short *wide, int wideSize);
int KERNEL32_API WideCharToMultiByte(unsigned page, DWORD flags, const unsigned short *wide,
                                     int length, char *text, int size, const char *defaultChar,
                                     BOOL *usedDefault);
unsigned KERNEL32_API GetConsoleOutputCP();
HANDLE KERNEL32_API GetStdHandle(DWORD which);
void *KERNEL32_API LocalAlloc(unsigned flags, size_t size);
void *KERNEL32_API LocalFree(void *block);
[[noreturn]] void KERNEL32_API ExitProcess(unsigned status);
struct CriticalSection {  // CRITICAL_SECTION
    void *debugInfo;
    long lockCount;
    long recursionCount;
    HANDLE owningThread;
    HANDLE lockSemaphore;
    unsigned long spinCount;
};
void KERNEL32_API InitializeCriticalSection(CriticalSection *section);
void KERNEL32_API EnterCriticalSection(CriticalSection *section);
void KERNEL32_API LeaveCriticalSection(CriticalSection *section);
using ConsoleHandler = BOOL(__stdcall *)(DWORD event);
BOOL KERNEL32_API SetConsoleCtrlHandler(ConsoleHandler handler, BOOL add);
#undef KERNEL32_API
}

namespace {

HANDLE const INVALID_HANDLE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_OEMCP = 1;
constexpr unsigned CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 8;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr unsigned LMEM_FIXED = 0;
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;

// ---- small text helpers ------------------------------------------------------

int lengthOf(const char *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool isDriveLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

// Copies text into out of size bytes; false (out untouched) when it does not fit.
bool copyWhole(char *out, int size, const char *text)
{
    int length = lengthOf(text);
    if (length + 1 > size)
        return false;
    for (int i = 0; i <= length; i++)
        out[i] = text[i];
    return true;
}

// ---- drives and the per-drive directory entries "=D:" --------------------------

// Longest current directory this layer handles; longer ones count as unreadable.
constexpr int DIR_SIZE = HOP_PATH_SIZE;

// The current directory into buf of DIR_SIZE bytes; false when unreadable
// or too long.
bool readCurrentDirectory(char *buf)
{
    DWORD length = GetCurrentDirectoryA(DIR_SIZE, buf);
    return length > 0 && length < static_cast<DWORD>(DIR_SIZE);
}

bool hasDriveLetter(const char *path) { return isDriveLetter(path[0]) && path[1] == ':'; }

void driveEntryName(char *name, char letter)
{
    name[0] = '=';
    name[1] = upperAscii(letter);
    name[2] = ':';
    name[3] = '\0';
}

// Records the current directory in its drive's "=D:" entry, as the command
// interpreter does, so that a later switch back to that drive returns there.
void recordCurrentDirectory()
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current) || !hasDriveLetter(current))
        return;
    char name[4];
    driveEntryName(name, current[0]);
    SetEnvironmentVariableA(name, current);
}

// The remembered directory of drive letter into buf of DIR_SIZE bytes:
// false when there is none that names that drive.
bool rememberedDirectory(char letter, char *buf)
{
    char name[4];
    driveEntryName(name, letter);
    DWORD length = GetEnvironmentVariableA(name, buf, DIR_SIZE);
    if (length == 0 || length >= static_cast<DWORD>(DIR_SIZE))
        return false;
    if (upperAscii(buf[0]) != upperAscii(letter) || buf[1] != ':' || buf[2] != '\\')
        return false;
    buf[0] = upperAscii(letter);
    return true;
}

// ---- environment and own name -----------------------------------------------------

const char *environmentCopy = "\0";  // "NAME=VALUE" texts, an empty one ends them
char moduleName[HOP_PATH_SIZE];

void copyEnvironment()
{
    char *block = GetEnvironmentStringsA();
    if (!block)
        return;
    const char *end = block;
    while (*end)
        end += lengthOf(end) + 1;
    size_t size = static_cast<size_t>(end - block) + 1;
    char *copy = static_cast<char *>(LocalAlloc(LMEM_FIXED, size));
    if (copy) {
        for (size_t i = 0; i < size; i++)
            copy[i] = block[i];
        environmentCopy = copy;
    }
    FreeEnvironmentStringsA(block);
}

void readModuleName()
{
    DWORD length = GetModuleFileNameA(nullptr, moduleName, HOP_PATH_SIZE);
    if (length == 0 || length >= static_cast<DWORD>(HOP_PATH_SIZE))
        moduleName[0] = '\0';  // a cut path is no path
}

// ---- buffered output ----------------------------------------------------------------

constexpr int STREAM_BUFFER_SIZE = 4096;

struct OutStream {
    HANDLE handle;
    int pending;
    char data[STREAM_BUFFER_SIZE];
};

OutStream standardOutput;
OutStream standardError;

void flushStream(OutStream *stream)
{
    if (stream->pending > 0 && stream->handle && stream->handle != INVALID_HANDLE) {
        DWORD done = 0;
        WriteFile(stream->handle, stream->data, static_cast<DWORD>(stream->pending), &done,
                  nullptr);
    }
    stream->pending = 0;
}

// Text mode: each '\n' goes out as CR LF. The other stream is flushed first
// so that both keep their order on a shared console.
void streamSink(void *context, const char *text, size_t length)
{
    auto *stream = static_cast<OutStream *>(context);
    OutStream *other = stream == &standardOutput ? &standardError : &standardOutput;
    if (other->pending > 0)
        flushStream(other);
    for (size_t i = 0; i < length; i++) {
        if (stream->pending + 2 > STREAM_BUFFER_SIZE)
            flushStream(stream);
        if (text[i] == '\n')
            stream->data[stream->pending++] = '\r';
        stream->data[stream->pending++] = text[i];
    }
    // Whole lines go out at once: a message shows before the work it
    // announces, and survives an interrupt.
    if (length > 0 && text[length - 1] == '\n')
        flushStream(stream);
}

} // namespace

// ---- text files ----------------------------------------------------------------------

namespace {

constexpr int FILE_POOL_SIZE = 6;
constexpr int FILE_BUFFER_SIZE = 65536;

} // namespace

struct TextFile {
    bool inUse;
    bool failed;  // a write failed: the file is not whole
    bool atEnd;   // reading: the end of the file (or an error) was met
    FileMode mode;
    HANDLE handle;
    int length;    // reading: bytes in data; writing: bytes waiting in data
    int position;  // reading: next byte of data
    char path[HOP_PATH_SIZE];
    char tempPath[HOP_PATH_SIZE];  // FileMode::replace: where the new text goes first
    unsigned char data[FILE_BUFFER_SIZE];
};

namespace {

TextFile filePool[FILE_POOL_SIZE];

// Ctrl-C and Ctrl-Break reach the process on a thread of their own
// (onConsoleControl). This lock keeps that thread and the program's one
// thread apart wherever a file of the pool is opened, written, put in place
// or closed, so the interrupt sees every file either unfinished or done.
CriticalSection fileLock;

struct FileLockHeld {
    FileLockHeld() { EnterCriticalSection(&fileLock); }
    ~FileLockHeld() { LeaveCriticalSection(&fileLock); }
    FileLockHeld(const FileLockHeld &) = delete;
    FileLockHeld &operator=(const FileLockHeld &) = delete;
};

// The temporary name beside path for a replacement: the extension's first
// character becomes '~' ("home.hop" -> "home.~op"), a shorter extension gets
// '~' in front ("dirtree.C" -> "dirtree.~C"), a name without one gets ".~".
// Stays an 8.3 name in the same directory. false when path has no file name
// or the result does not fit.
bool makeTempPath(char *out, const char *path)
{
    int length = lengthOf(path);
    int nameStart = 0;
    for (int i = 0; i < length; i++)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            nameStart = i + 1;
    if (nameStart == length)
        return false;
    int dot = -1;
    for (int i = length - 1; i >= nameStart; i--)
        if (path[i] == '.') {
            dot = i;
            break;
        }
    if (!copyWhole(out, HOP_PATH_SIZE, path))
        return false;
    if (dot < 0) {
        if (length + 3 > HOP_PATH_SIZE)
            return false;
        out[length] = '.';
        out[length + 1] = '~';
        out[length + 2] = '\0';
    } else if (length - dot - 1 >= 3) {
        out[dot + 1] = path[dot + 1] == '~' ? '$' : '~';
    } else {
        if (length + 2 > HOP_PATH_SIZE)
            return false;
        for (int i = length; i > dot; i--)
            out[i + 1] = out[i];
        out[dot + 1] = '~';
    }
    return true;
}

bool flushFile(TextFile *file)
{
    FileLockHeld held;
    if (file->length > 0) {
        DWORD done = 0;
        if (!WriteFile(file->handle, file->data, static_cast<DWORD>(file->length), &done,
                       nullptr) ||
            done != static_cast<DWORD>(file->length))
            file->failed = true;
    }
    file->length = 0;
    return !file->failed;
}

void putFileByte(TextFile *file, char c)
{
    if (file->length >= FILE_BUFFER_SIZE)
        flushFile(file);
    file->data[file->length++] = static_cast<unsigned char>(c);
}

void fileSink(void *context, const char *text, size_t length)
{
    auto *file = static_cast<TextFile *>(context);
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n')
            putFileByte(file, '\r');
        putFileByte(file, text[i]);
    }
}

// The next byte of a file being read, without taking it; -1 at the end.
int peekFileByte(TextFile *file)
{
    if (file->position >= file->length) {
        if (file->atEnd)
            return -1;
        DWORD done = 0;
        if (!ReadFile(file->handle, file->data, FILE_BUFFER_SIZE, &done, nullptr) || done == 0) {
            file->atEnd = true;
            file->length = file->position = 0;
            return -1;
        }
        file->length = static_cast<int>(done);
        file->position = 0;
    }
    return file->data[file->position];
}

void releaseFile(TextFile *file)
{
    if (file->handle != INVALID_HANDLE)
        CloseHandle(file->handle);
    file->handle = INVALID_HANDLE;
    file->inUse = false;
}

} // namespace

TextFile *openTextFile(const char *path, FileMode mode)
{
    if (!path || !path[0])
        return nullptr;
    FileLockHeld held;
    TextFile *file = nullptr;
    for (TextFile &slot : filePool)
        if (!slot.inUse) {
            file = &slot;
            break;
        }
    if (!file || !copyWhole(file->path, HOP_PATH_SIZE, path))
        return nullptr;
    file->tempPath[0] = '\0';
    if (mode == FileMode::replace && !makeTempPath(file->tempPath, path))
        return nullptr;
    HANDLE handle;
    if (mode == FileMode::read)
        handle = CreateFileA(path, GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    else if (mode == FileMode::write)
        handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    else  // exclusive, so that two runs never write one temporary file at once
        handle = CreateFileA(file->tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE)
        return nullptr;
    file->inUse = true;
    file->failed = false;
    file->atEnd = false;
    file->mode = mode;
    file->handle = handle;
    file->length = 0;
    file->position = 0;
    return file;
}

char *readTextLine(TextFile *file, char *buf, int size, int *length)
{
    if (!file || file->mode != FileMode::read || size < 2)
        return nullptr;
    const int room = size - 1;
    int count = 0;
    // Whole runs of the buffer at a time: a search streams every line of a
    // drive's TreeFile through here.
    while (count < room) {
        if (file->position >= file->length && peekFileByte(file) < 0)
            break;
        const unsigned char *data = file->data;
        int at = file->position;
        int stop = file->length - at > room - count ? at + (room - count) : file->length;
        while (at < stop && data[at] != '\n' && data[at] != '\r')
            buf[count++] = static_cast<char>(data[at++]);
        file->position = at;
        if (at < stop) {  // CR LF, LF and a lone CR each end the line
            file->position++;
            if (data[at] == '\r' && peekFileByte(file) == '\n')
                file->position++;
            buf[count++] = '\n';
            break;
        }
    }
    buf[count] = '\0';
    if (length)
        *length = count;
    return count > 0 ? buf : nullptr;
}

int writeText(TextFile *file, const char *text)
{
    if (!file || file->mode == FileMode::read)
        return -1;
    fileSink(file, text, static_cast<size_t>(lengthOf(text)));
    return file->failed ? -1 : 0;
}

int printFile(TextFile *file, const char *format, ...)
{
    if (!file || file->mode == FileMode::read)
        return -1;
    va_list args;
    va_start(args, format);
    formatTo(fileSink, file, format, args);
    va_end(args);
    return file->failed ? -1 : 0;
}

int closeTextFile(TextFile *file)
{
    FileLockHeld held;
    if (!file || !file->inUse)
        return -1;
    if (file->mode != FileMode::read)
        flushFile(file);
    if (!CloseHandle(file->handle))
        file->failed = true;
    file->handle = INVALID_HANDLE;
    bool whole = !file->failed;
    if (file->mode == FileMode::replace) {
        if (whole && !MoveFileExA(file->tempPath, file->path, MOVEFILE_REPLACE_EXISTING))
            whole = false;
        if (!whole)
            DeleteFileA(file->tempPath);
    }
    releaseFile(file);
    return whole ? 0 : -1;
}

void discardTextFile(TextFile *file)
{
    FileLockHeld held;
    if (!file || !file->inUse)
        return;
    if (file->mode == FileMode::write)
        flushFile(file);
    releaseFile(file);
    if (file->mode == FileMode::replace)
        DeleteFileA(file->tempPath);
}

bool toBatchText(char *out, int size, const char *text)
{
    // cmd.exe reads a batch file in the console's code page; the "A"
    // functions give names in the ANSI code page.
    unsigned page = GetConsoleOutputCP();
    if (page == 0)
        page = CP_OEMCP;
    unsigned short wide[HOP_PATH_SIZE];
    int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, HOP_PATH_SIZE);
    if (count == 0)
        return false;
    BOOL lost = 0;
    bool utf8 = page == CP_UTF8;  // takes neither flags nor a default character
    return WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, count, out, size,
                               nullptr, utf8 ? nullptr : &lost) != 0 &&
           !lost;
}

// ---- standard streams ---------------------------------------------------------------

void putLine(const char *text)
{
    streamSink(&standardOutput, text, static_cast<size_t>(lengthOf(text)));
    streamSink(&standardOutput, "\n", 1);
}

void printOut(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatTo(streamSink, &standardOutput, format, args);
    va_end(args);
}

void printErr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatTo(streamSink, &standardError, format, args);
    va_end(args);
}

// ---- drives and directories ---------------------------------------------------------

int getDriveNumber()
{
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current) || !hasDriveLetter(current))
        return 0;
    return upperAscii(current[0]) - 64;
}

int selectDrive(int drive)
{
    if (drive < 1 || drive > 31)
        return -1;
    char letter = static_cast<char>(64 + drive);
    recordCurrentDirectory();
    char dir[DIR_SIZE];
    if (rememberedDirectory(letter, dir) && SetCurrentDirectoryA(dir))
        return 0;
    // Never visited, or its remembered directory is gone: the root.
    const char root[] = {letter, ':', '\\', '\0'};
    if (!SetCurrentDirectoryA(root))
        return -1;
    char name[4];
    driveEntryName(name, letter);
    SetEnvironmentVariableA(name, root);
    return 0;
}

int enterDirectory(const char *path)
{
    if (!path || !path[0])
        return -1;
    recordCurrentDirectory();
    if (!SetCurrentDirectoryA(path))
        return -1;
    recordCurrentDirectory();
    return 0;
}

char *getWorkingDirectory(char *buf, int size)
{
    if (!buf || size < 1)
        return nullptr;
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buf);
    if (length == 0 || length >= static_cast<DWORD>(size)) {
        buf[0] = '\0';
        return nullptr;
    }
    if (hasDriveLetter(buf))
        buf[0] = upperAscii(buf[0]);
    return buf;
}

char *absolutePath(char *buf, const char *path, int size)
{
    if (!path || size < 4)
        return nullptr;
    char current[DIR_SIZE];
    if (!readCurrentDirectory(current))
        return nullptr;
    const char *rest = path;
    char letter;
    if (path[0] && path[1] == ':') {
        if (!isDriveLetter(path[0]))
            return nullptr;  // no such drive
        letter = upperAscii(path[0]);
        rest = path + 2;
    } else {
        if (!hasDriveLetter(current))
            return nullptr;  // a directory without a drive letter has no such form
        letter = upperAscii(current[0]);
    }
    char base[DIR_SIZE];
    if (hasDriveLetter(current) && upperAscii(current[0]) == letter) {
        copyWhole(base, DIR_SIZE, current);
        base[0] = letter;
    } else if (!rememberedDirectory(letter, base)) {
        base[0] = letter;
        base[1] = ':';
        base[2] = '\\';
        base[3] = '\0';
    }
    if (buf)
        return resolvePath(buf, size, base, rest, '\\') == 0 ? buf : nullptr;
    char *work = static_cast<char *>(allocMemory(static_cast<size_t>(size)));
    if (!work)
        return nullptr;
    char *result = nullptr;
    if (resolvePath(work, size, base, rest, '\\') == 0) {
        int length = lengthOf(work);
        result = static_cast<char *>(allocMemory(static_cast<size_t>(length) + 1));
        if (result)
            copyWhole(result, length + 1, work);
    }
    freeMemory(work);
    return result;
}

// ---- directory listing ----------------------------------------------------------------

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

void takeEntry(DirEntry *entry, const FindDataA &data)
{
    entry->attributes = data.attributes == FILE_ATTRIBUTE_NORMAL ? 0 : data.attributes;
    static_assert(sizeof data.fileName <= sizeof entry->name, "a listed name fits DirEntry::name");
    int i = 0;
    for (; i < static_cast<int>(sizeof data.fileName) - 1 && data.fileName[i]; i++)
        entry->name[i] = data.fileName[i];
    entry->name[i] = '\0';
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    FindDataA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    storeHandle(entry, handle);
    if (handle == INVALID_HANDLE)
        return -1;
    takeEntry(entry, data);
    return 0;
}

int findNextEntry(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    FindDataA data;
    if (handle == INVALID_HANDLE || !FindNextFileA(handle, &data))
        return -1;
    takeEntry(entry, data);
    return 0;
}

void endFind(DirEntry *entry)
{
    HANDLE handle = loadHandle(entry);
    if (handle != INVALID_HANDLE)
        FindClose(handle);
    storeHandle(entry, INVALID_HANDLE);
}

// ---- environment, own name, version ---------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (const char *entry = environmentCopy; *entry; entry += lengthOf(entry) + 1) {
        // The name ends at the first '=' after its first character ("=C:=C:\X").
        int i = 0;
        while (name[i] && entry[i] && upperAscii(name[i]) == upperAscii(entry[i]))
            i++;
        if (!name[i] && i > 0 && entry[i] == '=')
            return entry + i + 1;
    }
    return nullptr;
}

const char *getInvocationName() { return moduleName; }

int getDosVersion() { return 0; }

// ---- memory and exit ----------------------------------------------------------------------

void *allocMemory(size_t size) { return LocalAlloc(LMEM_FIXED, size ? size : 1); }

void freeMemory(void *block)
{
    if (block)
        LocalFree(block);
}

void exitProgram(int status)
{
    flushStream(&standardOutput);
    flushStream(&standardError);
    EnterCriticalSection(&fileLock);  // kept: an interrupt from now on waits for the exit
    for (TextFile &file : filePool) {
        if (!file.inUse)
            continue;
        if (file.mode == FileMode::replace)
            discardTextFile(&file);  // unfinished: the old file stays
        else
            closeTextFile(&file);
    }
    ExitProcess(static_cast<unsigned>(status));
}

// ---- start-up -------------------------------------------------------------------------------

namespace {

// Ctrl-C and Ctrl-Break, on the thread the system starts for them: once the
// program's thread is out of every file operation, each unfinished
// replacement's temporary file is closed and deleted (the old file stays),
// every other open file is closed as it stands on disk (its buffer is
// dropped: a ResultBatch, written at its close, stays empty), and the process
// ends with STATUS_INTERRUPTED. Other events go on to the system's handler.
BOOL __stdcall onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return 0;
    EnterCriticalSection(&fileLock);  // kept until the process has ended
    for (TextFile &file : filePool) {
        if (!file.inUse)
            continue;
        CloseHandle(file.handle);
        if (file.mode == FileMode::replace)
            DeleteFileA(file.tempPath);
        file.handle = INVALID_HANDLE;
        file.inUse = false;
    }
    ExitProcess(STATUS_INTERRUPTED);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits the command line after the program's own word into argv[1...] by the
// Microsoft C runtime's rules: blanks separate words outside quotes, a '"'
// opens or closes quoting, "" inside quotes is a literal '"', 2n backslashes
// before '"' give n and the quote acts, 2n+1 give n and a literal '"', other
// backslashes are literal. Returns argc, or -1 when memory runs out.
int splitCommandLine(const char *line, char ***argvOut)
{
    int lineLength = lengthOf(line);
    auto **argv = static_cast<char **>(
        allocMemory(sizeof(char *) * static_cast<size_t>(lineLength / 2 + 3)));
    auto *out = static_cast<char *>(allocMemory(static_cast<size_t>(lineLength) + 2));
    if (!argv || !out)
        return -1;
    const char *p = line;
    // The program's own word: up to the closing quote, or to the first blank.
    if (*p == '"') {
        p++;
        while (*p && *p != '"')
            p++;
        if (*p)
            p++;
    } else {
        while (*p && !isBlank(*p))
            p++;
    }
    int argc = 0;
    argv[argc++] = const_cast<char *>(getInvocationName());
    for (;;) {
        while (isBlank(*p))
            p++;
        if (!*p)
            break;
        argv[argc++] = out;
        bool quoted = false;
        for (;;) {
            int backslashes = 0;
            while (*p == '\\') {
                backslashes++;
                p++;
            }
            if (*p == '"') {
                for (int i = 0; i < backslashes / 2; i++)
                    *out++ = '\\';
                if (backslashes % 2 == 1) {
                    *out++ = '"';
                } else if (quoted && p[1] == '"') {
                    *out++ = '"';
                    p++;
                } else {
                    quoted = !quoted;
                }
                p++;
                continue;
            }
            for (int i = 0; i < backslashes; i++)
                *out++ = '\\';
            if (!*p || (!quoted && isBlank(*p)))
                break;
            *out++ = *p++;
        }
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    *argvOut = argv;
    return argc;
}

} // namespace

extern "C" void __stdcall entry()
{
    for (TextFile &file : filePool)
        file.handle = INVALID_HANDLE;
    InitializeCriticalSection(&fileLock);
    SetConsoleCtrlHandler(onConsoleControl, 1);
    standardOutput.handle = GetStdHandle(STD_OUTPUT_HANDLE);
    standardError.handle = GetStdHandle(STD_ERROR_HANDLE);
    copyEnvironment();
    readModuleName();
    const char *line = GetCommandLineA();
    char **argv = nullptr;
    int argc = splitCommandLine(line ? line : "", &argv);
    if (argc < 0) {
        printErr("hop: Out of memory.\n");
        exitProgram(16);
    }
    exitProgram(hopMain(argc, argv));
}

// ---- the memory routines the compiler may call ------------------------------------------

extern "C" void *memcpy(void *dst, const void *src, size_t count)
{
    void *d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dst;
}

extern "C" void *memset(void *dst, int value, size_t count)
{
    void *d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dst;
}

extern "C" void *memmove(void *dst, const void *src, size_t count)
{
    auto *d = static_cast<unsigned char *>(dst);
    const auto *s = static_cast<const unsigned char *>(src);
    if (d <= s || d >= s + count)
        return memcpy(dst, src, count);
    d += count - 1;  // overlapping with dst above src: copy from the end
    s += count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dst;
}

extern "C" int memcmp(const void *a, const void *b, size_t count)
{
    const auto *p = static_cast<const unsigned char *>(a);
    const auto *q = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < count; i++)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

#endif  // HOP_PLATFORM_NT
