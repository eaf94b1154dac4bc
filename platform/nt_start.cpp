// The start-up of the Windows NT build (hopi386.exe), which runs on KERNEL32
// alone with no C runtime: the entry point, the environment and the
// program's own name, the standard streams, Ctrl-C and the exit, memory,
// and the memory routines that the compiler may call.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"
#include "platform/command_line.h"

namespace nt {

char moduleName[HOP_PATH_SIZE];

} // namespace nt

using namespace nt;

namespace {

const char *environmentCopy = "\0";  // "NAME=VALUE" texts, an empty one ends them

// The environment block in UTF-8, kept for the whole run.
void copyEnvironment()
{
    wchar_t *block = GetEnvironmentStringsW();
    if (!block)
        return;
    const wchar_t *end = block;
    while (*end)
        while (*end++)
            ;
    int units = static_cast<int>(end - block) + 1;  // the empty text that ends them too
    int size = WideCharToMultiByte(CP_UTF8, 0, block, units, nullptr, 0, nullptr, nullptr);
    char *copy = size > 0 ? static_cast<char *>(LocalAlloc(LMEM_FIXED, static_cast<size_t>(size)))
                          : nullptr;
    if (copy && WideCharToMultiByte(CP_UTF8, 0, block, units, copy, size, nullptr, nullptr) == size)
        environmentCopy = copy;
    FreeEnvironmentStringsW(block);
}

void readModuleName()
{
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD length = GetModuleFileNameW(nullptr, wide, WIDE_PATH_SIZE);
    if (length == 0 || length >= static_cast<DWORD>(WIDE_PATH_SIZE) ||
        !toUtf8(wide, moduleName, HOP_PATH_SIZE))
        moduleName[0] = '\0';  // a cut path is no path
}

// ---- the standard streams' handles ---------------------------------------------------

struct StreamTarget {
    HANDLE handle;
    bool console;       // a console takes UTF-16 whole; a file or pipe takes bytes
    UINT codePage;      // of those bytes: the console's output code page at start
};

StreamTarget streamTargets[3];  // [1] standard output, [2] standard error

void openStream(int stream, DWORD which)
{
    StreamTarget &target = streamTargets[stream];
    target.handle = GetStdHandle(which);
    DWORD mode;
    target.console = target.handle && target.handle != INVALID_HANDLE_VALUE &&
                     GetConsoleMode(target.handle, &mode);
    target.codePage = GetConsoleOutputCP();  // 0, the ANSI code page, without a console
}

wchar_t streamWide[HOP_STREAM_BUFFER_SIZE];
char streamBytes[HOP_STREAM_BUFFER_SIZE * 3];  // any code page's form of streamWide

} // namespace

// Writes text: to a console in UTF-16, to a file or pipe as bytes in the
// console's output code page (the ANSI code page without a console), as the
// command interpreter's own output is. Text that is not valid UTF-8 is read
// as ANSI.
void osWriteStream(int stream, const char *text, int length)
{
    const StreamTarget &target = streamTargets[stream];
    if (!target.handle || target.handle == INVALID_HANDLE_VALUE)
        return;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, streamWide,
                                    HOP_STREAM_BUFFER_SIZE);
    if (units == 0)
        units = MultiByteToWideChar(CP_ACP, 0, text, length, streamWide, HOP_STREAM_BUFFER_SIZE);
    DWORD done = 0;
    if (target.console) {
        WriteConsoleW(target.handle, streamWide, static_cast<DWORD>(units), &done, nullptr);
        return;
    }
    int count = WideCharToMultiByte(target.codePage, 0, streamWide, units, streamBytes,
                                    static_cast<int>(sizeof streamBytes), nullptr, nullptr);
    if (count > 0)
        WriteFile(target.handle, streamBytes, static_cast<DWORD>(count), &done, nullptr);
}

// ---- console progress -----------------------------------------------------------------

bool standardOutputIsConsole() { return streamTargets[1].console; }

// From the thread of Ctrl-C: written here, past osWriteStream's buffers,
// which the program's thread may be using.
void osEndOutputLine()
{
    const StreamTarget &target = streamTargets[1];
    if (!target.handle || target.handle == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    if (target.console) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(target.handle, &info) && info.dwCursorPosition.X == 0)
            return;
        WriteConsoleW(target.handle, L"\r\n", 2, &done, nullptr);
        return;
    }
    WriteFile(target.handle, "\r\n", 2, &done, nullptr);
}

unsigned long clockMilliseconds() { return GetTickCount(); }

// ---- environment, own name, version ---------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (const char *entry = environmentCopy; *entry; entry += textLength(entry) + 1) {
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

unsigned getProcessNumber() { return GetCurrentProcessId(); }

int getDosVersion() { return 0; }

// ---- memory and the end ----------------------------------------------------------------------

void *allocMemory(size_t size) { return LocalAlloc(LMEM_FIXED, size ? size : 1); }

void freeMemory(void *block)
{
    if (block)
        LocalFree(block);
}

void osTerminate(int status, bool) { ExitProcess(static_cast<unsigned>(status)); }

// ---- start-up -------------------------------------------------------------------------------

namespace {

// Ctrl-C and Ctrl-Break, on the thread the system starts for them: once the
// program's thread is out of every file operation, each unfinished
// replacement's temporary file is closed and deleted (the old file stays),
// every other open file is closed as it stands on disk (its buffer is
// dropped: a ResultBatch, written at its close, stays empty), and the process
// ends with STATUS_INTERRUPTED. Other events go on to the system's handler.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return 0;
    osHoldInterrupts();  // kept until the process has ended
    endInterruptedRun(STATUS_INTERRUPTED);
}

// The command line in UTF-8 (newly allocated; empty when unreadable).
const char *commandLine()
{
    const wchar_t *wide = GetCommandLineW();
    int size = wide ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr) : 0;
    char *line = size > 0 ? static_cast<char *>(allocMemory(static_cast<size_t>(size))) : nullptr;
    if (!line || WideCharToMultiByte(CP_UTF8, 0, wide, -1, line, size, nullptr, nullptr) != size)
        return "";
    return line;
}

// argc and argv for hopMain, argv[0] being getInvocationName() and the
// rest the words of line after the program's own (splitCommandLine), in
// memory of their own. Returns argc, or -1 when memory runs out.
int readArguments(const char *line, char ***argvOut)
{
    int lineLength = textLength(line);
    auto **argv = static_cast<char **>(
        allocMemory(sizeof(char *) * static_cast<size_t>(lineLength / 2 + 3)));
    auto *out = static_cast<char *>(allocMemory(static_cast<size_t>(lineLength) + 2));
    if (!argv || !out)
        return -1;
    argv[0] = const_cast<char *>(getInvocationName());
    int argc = 1 + splitCommandLine(line, argv + 1, out);
    argv[argc] = nullptr;
    *argvOut = argv;
    return argc;
}

} // namespace

extern "C" void __stdcall entry()
{
    InitializeCriticalSection(&fileLock);
    SetConsoleCtrlHandler(onConsoleControl, 1);
    openStream(1, STD_OUTPUT_HANDLE);
    openStream(2, STD_ERROR_HANDLE);
    copyEnvironment();
    readModuleName();
    char **argv = nullptr;
    int argc = readArguments(commandLine(), &argv);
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
