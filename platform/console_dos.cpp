// The pick list's console on DOS: the numbered list goes to standard output
// (HOP_PICK_NUMBERED), and the key that chooses comes from standard input
// through int 21h: from the keyboard without echo when standard input is
// the console, else a byte at a time from the file it is redirected from.
#if defined(HOP_PLATFORM_DOS)

#include "platform/console_keys.h"
#include "platform/platform.h"

namespace {

using Word = unsigned short;

bool fromKeyboard = true;  // standard input is the console device

Word offsetOf(const void *p) { return static_cast<Word>(reinterpret_cast<unsigned long>(p)); }

// AH=07h: the next key from the console, without echo and without a check
// for Ctrl-C (which comes as the key 3); an extended key comes as 0 and
// then its scan code.
unsigned char directKey()
{
    Word ax = 0x0700;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return static_cast<unsigned char>(ax & 0xFF);
}

// AH=3Fh on handle 0: one byte of standard input; -1 at its end or on an
// error.
int inputByte()
{
    unsigned char byte = 0;
    Word ax = 0x3F00, bx = 0, cx = 1, dx = offsetOf(&byte);
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed) : : "memory");
    return failed || ax != 1 ? -1 : byte;
}

// AX=4400h on handle 0: a device (bit 7) that is the console's input (bit 0).
bool inputIsConsole()
{
    Word ax = 0x4400, bx = 0, dx = 0;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+d"(dx), "=@ccc"(failed) : : "memory");
    return !failed && (dx & 0x81) == 0x81;
}

ConsoleKey keyOfScanCode(unsigned char scan)
{
    switch (scan) {
    case 0x48:
        return ConsoleKey::up;
    case 0x50:
        return ConsoleKey::down;
    case 0x49:
        return ConsoleKey::pageUp;
    case 0x51:
        return ConsoleKey::pageDown;
    case 0x47:
        return ConsoleKey::home;
    case 0x4F:
        return ConsoleKey::end;
    default:
        return ConsoleKey::other;
    }
}

} // namespace

// DOS always has its console; the list itself is standard output's.
bool openConsole()
{
    fromKeyboard = inputIsConsole();
    return true;
}

void closeConsole() {}

bool consoleSize(ConsoleSize *size)
{
    size->rows = 25;
    size->columns = HOP_PICK_COLUMNS;
    return true;
}

void readConsoleEvent(ConsoleEvent *event)
{
    event->text[0] = '\0';
    int byte;
    if (fromKeyboard) {
        byte = directKey();
        if (byte == 0) {
            event->key = keyOfScanCode(directKey());
            return;
        }
    } else {
        byte = inputByte();
        if (byte < 0 || byte == 0x1A) {  // the file's end, or DOS's end-of-text mark
            event->key = ConsoleKey::closed;
            return;
        }
    }
    event->key = keyOfByte(byte);
    if (event->key != ConsoleKey::character)
        return;
    event->text[0] = static_cast<char>(byte);
    event->text[1] = '\0';
}

#endif  // HOP_PLATFORM_DOS
