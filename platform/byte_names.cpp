// The answers about names of the systems whose names are bytes taken as they
// stand (DOS, in its OEM code page; POSIX, where they are UTF-8 by
// convention): no text needs another reading, a name goes to a batch file,
// or stands for its short form, as it is, and under DOS no character from
// 128 up has another case.
#if defined(HOP_PLATFORM_DOS) || defined(HOP_PLATFORM_POSIX)

#include "platform/os.h"

bool toBatchText(char *out, int size, const char *text)
{
    int length = textLength(text);
    if (length + 1 > size)
        return false;
    __builtin_memcpy(out, text, static_cast<size_t>(length) + 1);
    return true;
}

bool shortPathOf(char *out, int size, const char *path) { return toBatchText(out, size, path); }

#if defined(HOP_PLATFORM_DOS)
unsigned caseFoldOf(unsigned codePoint) { return codePoint; }
#endif  // POSIX: NT's rule as a table (case_table.cpp)

bool textFromAnsi(char *out, int size, const char *text) { return copyText(out, size, text) == 0; }

#endif  // HOP_PLATFORM_DOS || HOP_PLATFORM_POSIX
