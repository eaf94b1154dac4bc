// The answers about names of the systems whose names are bytes taken as they
// stand (DOS, in its OEM code page; POSIX): no character has another case,
// no text needs another reading, and a name goes to a batch file, or stands
// for its short form, as it is.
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

unsigned caseFoldOf(unsigned codePoint) { return codePoint; }

bool textFromAnsi(char *out, int size, const char *text) { return copyText(out, size, text) == 0; }

#endif  // HOP_PLATFORM_DOS || HOP_PLATFORM_POSIX
