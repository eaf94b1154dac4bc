// The pick list's console on DOS: the numbered list goes to standard output
// (HOP_PICK_NUMBERED), and the key that chooses comes from standard input
// through int 21h: from the keyboard without echo when standard input is
// the console, else a byte at a time from the file it is redirected from.
#if defined(HOP_PLATFORM_DOS)

#include "platform/console_keys.h"
#include "platform/dos_internal.h"
#include "platform/os.h"
#include "platform/platform.h"

using namespace dos;

namespace {

bool fromKeyboard = true;  // standard input is the console device

// AH=07h: the next key from the console, without echo and without a check
// for Ctrl-C (which comes as the key 3); an extended key comes as 0 and
// then its scan code. The service reports no failure.
unsigned char directKey()
{
    return static_cast<unsigned char>(dosAxOf(0x0700) & 0xFF);
}

// AH=3Fh on handle 0: one byte of standard input; -1 at its end or on an
// error.
int inputByte()
{
    char byte = 0;
    return osReadFile(0, &byte, 1) == 1 ? static_cast<Byte>(byte) : -1;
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
    fromKeyboard = isConsoleDevice(0, 0x81);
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
