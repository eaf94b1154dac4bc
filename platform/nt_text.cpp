// The texts of the Windows NT build: UTF-8 inside the program and UTF-16 at
// the system, the code page in which cmd.exe reads a batch file, the short
// forms of names, and the case table by which the file system compares
// names.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"

namespace nt {

bool toWide(const char *text, wchar_t *wide, int size)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, size) != 0)
        return true;
    if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION)
        return false;
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size) != 0;
}

bool toUtf8(const wchar_t *wide, char *out, int size)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr) != 0;
}

} // namespace nt

using namespace nt;

int batchCodePage()
{
    // cmd.exe reads a batch file in the console's code page.
    unsigned page = GetConsoleOutputCP();
    return static_cast<int>(page != 0 ? page : GetOEMCP());
}

bool toBatchText(char *out, int size, const char *text)
{
    unsigned page = static_cast<unsigned>(batchCodePage());
    wchar_t wide[WIDE_PATH_SIZE];
    if (!toWide(text, wide, WIDE_PATH_SIZE))
        return false;
    BOOL lost = 0;
    bool utf8 = page == CP_UTF8;  // takes neither flags nor a default character
    if (WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, out, size,
                            nullptr, utf8 ? nullptr : &lost) == 0 ||
        lost)
        return false;
    // Only a text that reads back as the same characters names the same
    // path: a code page's nearest spelling of another character does not.
    wchar_t back[WIDE_PATH_SIZE];
    if (MultiByteToWideChar(page, 0, out, -1, back, WIDE_PATH_SIZE) == 0)
        return false;
    for (int i = 0; wide[i] || back[i]; i++)
        if (wide[i] != back[i])
            return false;
    return true;
}

bool shortPathOf(char *out, int size, const char *path)
{
    wchar_t wide[WIDE_PATH_SIZE];
    wchar_t shortWide[WIDE_PATH_SIZE];
    if (!toWide(path, wide, WIDE_PATH_SIZE))
        return false;
    DWORD length = GetShortPathNameW(wide, shortWide, WIDE_PATH_SIZE);
    return length > 0 && length < static_cast<DWORD>(WIDE_PATH_SIZE) &&
           toUtf8(shortWide, out, size);
}

// ---- characters of names --------------------------------------------------------------

namespace {

constexpr int BMP_SIZE = 0x10000;

// caseFoldOf's table, built once at its first use (only a text with a
// letter from 128 up, compared without case, needs it); the list-ahead
// threads may be the first to ask.
wchar_t *upperTable;
INIT_ONCE upperTableOnce = INIT_ONCE_STATIC_INIT;

// Each character of the Basic Multilingual Plane with the upper case that
// the file system compares names by. CompareStringOrdinal with its
// ignore-case flag is that rule; LCMapStringW's invariant upper case names
// the form, kept only where CompareStringOrdinal agrees. Characters outside
// the plane, and the surrogates that make them up, have no other case.
BOOL CALLBACK buildUpperTable(PINIT_ONCE, PVOID, PVOID *)
{
    auto *source = static_cast<wchar_t *>(LocalAlloc(LMEM_FIXED, BMP_SIZE * sizeof(wchar_t)));
    auto *table = static_cast<wchar_t *>(LocalAlloc(LMEM_FIXED, BMP_SIZE * sizeof(wchar_t)));
    if (!source || !table) {
        LocalFree(source);
        LocalFree(table);
        return TRUE;
    }
    auto isSurrogate = [](int c) { return c >= 0xD800 && c <= 0xDFFF; };
    for (int c = 0; c < BMP_SIZE; c++)  // no NUL, no surrogate pairs formed
        source[c] = c == 0 || isSurrogate(c) ? L' ' : static_cast<wchar_t>(c);
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, source, BMP_SIZE, table, BMP_SIZE) !=
        BMP_SIZE) {
        for (int c = 0; c < BMP_SIZE; c++)
            table[c] = static_cast<wchar_t>(c);
    }
    for (int c = 0; c < BMP_SIZE; c++) {
        wchar_t self = static_cast<wchar_t>(c);
        wchar_t upper = table[c];
        bool keep = c >= 0x80 && !isSurrogate(c) && upper >= 0x80 && upper != self &&
                    CompareStringOrdinal(&self, 1, &upper, 1, TRUE) == CSTR_EQUAL;
        if (!keep)
            table[c] = self;
    }
    LocalFree(source);
    upperTable = table;
    return TRUE;
}

// Longest ANSI text that textFromAnsi takes, in bytes.
constexpr int ANSI_TEXT_MAX = 2048;

} // namespace

unsigned caseFoldOf(unsigned codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 32 : codePoint;
    if (codePoint >= BMP_SIZE)
        return codePoint;
    InitOnceExecuteOnce(&upperTableOnce, buildUpperTable, nullptr, nullptr);
    return upperTable ? upperTable[codePoint] : codePoint;
}

bool textFromAnsi(char *out, int size, const char *text)
{
    wchar_t wide[ANSI_TEXT_MAX];
    if (size < 1)
        return false;
    out[0] = '\0';
    if (textLength(text) >= ANSI_TEXT_MAX)
        return false;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, ANSI_TEXT_MAX) == 0)
        return false;
    if (!toUtf8(wide, out, size)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

#endif  // HOP_PLATFORM_NT
