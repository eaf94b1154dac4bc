// The keys of a console read as a stream of bytes (console_keys.h).
#include "platform/console_keys.h"

ConsoleKey keyOfByte(int byte)
{
    switch (byte) {
    case '\r':
    case '\n':
        return ConsoleKey::enter;
    case 0x1B:
        return ConsoleKey::escape;
    case 0x03:
        return ConsoleKey::interrupt;
    case 0x08:
    case 0x7F:
        return ConsoleKey::backspace;
    case 0x10:
        return ConsoleKey::up;
    case 0x0E:
        return ConsoleKey::down;
    default:
        return byte < 0x20 ? ConsoleKey::other : ConsoleKey::character;
    }
}
