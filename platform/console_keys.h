// The keys of a console read as a stream of bytes (the DOS console and a
// POSIX terminal), written once for both.
#pragma once

#include "platform/platform.h"

// The key that one byte of such a stream stands for: Enter (CR or LF), Esc,
// Ctrl-C, Backspace (BS or DEL), Ctrl-P and Ctrl-N for Up and Down as in the
// shells' own lists, other for any other control byte, and character for
// every other byte (the first of a character's bytes).
ConsoleKey keyOfByte(int byte);
