// The pick list's console on Windows NT: the console window that the
// program runs in, whatever its standard streams are. The list is drawn on
// a screen buffer of its own, made active while the list is up, so that the
// screen, its colours and the cursor are the user's again the moment it is
// given back; key events come from the console's input with its processing
// off, and Ctrl-C and Ctrl-Break reach the list as keys.
#if defined(HOP_PLATFORM_NT)

#include "platform/nt_internal.h"
#include "platform/platform.h"

namespace {

HANDLE input = INVALID_HANDLE_VALUE;   // the console's input (CONIN$)
HANDLE screen = INVALID_HANDLE_VALUE;  // the user's screen buffer (CONOUT$)
HANDLE list = INVALID_HANDLE_VALUE;    // the list's own screen buffer
DWORD savedInputMode;
WORD plainColours;   // the user's colours, which the list is drawn in
bool held = false;
wchar_t pendingHigh = 0;  // the first half of a character beyond the BMP

// Rows drawn in UTF-16: a row's text has at most this many units.
constexpr int ROW_UNITS = 4 * HOP_PICK_COLUMNS + 2 * HOP_PATH_SIZE + 16;
wchar_t rowText[ROW_UNITS];

WORD reversed(WORD colours)
{
    return static_cast<WORD>((colours & 0xFF00) | ((colours & 0x0F) << 4) | ((colours & 0xF0) >> 4));
}

// Ctrl-C and Ctrl-Break, on the thread the system starts for them, while
// the list is up: handed to the list as a key, so that it leaves as Esc
// does and gives the console back. Every other event goes on.
BOOL WINAPI onListControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.uChar.UnicodeChar = 3;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written;
    WriteConsoleInputW(input, &record, 1, &written);
    return TRUE;
}

void closeHandle(HANDLE *handle)
{
    if (*handle != INVALID_HANDLE_VALUE && *handle != nullptr)
        CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}

HANDLE openDevice(const wchar_t *name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The key that a key-down event means; false for one that means nothing
// on its own (a modifier, half of a character).
bool keyOf(const KEY_EVENT_RECORD &key, ConsoleEvent *event)
{
    event->text[0] = '\0';
    bool control = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    switch (key.wVirtualKeyCode) {
    case VK_UP:
        event->key = ConsoleKey::up;
        return true;
    case VK_DOWN:
        event->key = ConsoleKey::down;
        return true;
    case VK_PRIOR:
        event->key = ConsoleKey::pageUp;
        return true;
    case VK_NEXT:
        event->key = ConsoleKey::pageDown;
        return true;
    case VK_HOME:
        event->key = ConsoleKey::home;
        return true;
    case VK_END:
        event->key = ConsoleKey::end;
        return true;
    case VK_RETURN:
        event->key = ConsoleKey::enter;
        return true;
    case VK_ESCAPE:
        event->key = ConsoleKey::escape;
        return true;
    case VK_BACK:
        event->key = ConsoleKey::backspace;
        return true;
    case VK_CANCEL:
        event->key = ConsoleKey::interrupt;
        return true;
    default:
        break;
    }
    wchar_t unit = key.uChar.UnicodeChar;
    if (unit == 3 || (control && key.wVirtualKeyCode == 'C')) {
        event->key = ConsoleKey::interrupt;
        return true;
    }
    if (unit == 0)
        return false;
    if (unit >= 0xD800 && unit < 0xDC00) {
        pendingHigh = unit;
        return false;
    }
    wchar_t units[3] = {unit, 0, 0};  // the character's UTF-16 form
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (!pendingHigh)
            return false;
        units[0] = pendingHigh;
        units[1] = unit;
    }
    pendingHigh = 0;
    if (unit < 0x20 || unit == 0x7F ||
        !nt::toUtf8(units, event->text, static_cast<int>(sizeof event->text))) {
        event->text[0] = '\0';
        event->key = ConsoleKey::other;
        return true;
    }
    event->key = ConsoleKey::character;
    return true;
}

} // namespace

bool openConsole()
{
    if (held)
        return true;
    input = openDevice(L"CONIN$");
    screen = openDevice(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (input == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(input, &savedInputMode) || !GetConsoleScreenBufferInfo(screen, &info)) {
        closeHandle(&input);
        closeHandle(&screen);
        return false;
    }
    list = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (list == INVALID_HANDLE_VALUE) {
        closeHandle(&input);
        closeHandle(&screen);
        return false;
    }
    plainColours = info.wAttributes;
    // The list's buffer is the window's size: nothing to scroll.
    COORD window = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                    static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(list, window);
    SetConsoleTextAttribute(list, plainColours);
    CONSOLE_CURSOR_INFO cursor = {1, FALSE};
    SetConsoleCursorInfo(list, &cursor);
    pendingHigh = 0;
    SetConsoleCtrlHandler(onListControl, TRUE);
    SetConsoleMode(input, ENABLE_WINDOW_INPUT);
    SetConsoleActiveScreenBuffer(list);
    held = true;
    return true;
}

void closeConsole()
{
    if (!held)
        return;
    held = false;
    SetConsoleActiveScreenBuffer(screen);
    SetConsoleMode(input, savedInputMode);
    SetConsoleCtrlHandler(onListControl, FALSE);
    closeHandle(&list);
    closeHandle(&input);
    closeHandle(&screen);
}

bool consoleSize(ConsoleSize *size)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!held || !GetConsoleScreenBufferInfo(list, &info))
        return false;
    size->columns = info.srWindow.Right - info.srWindow.Left + 1;
    size->rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return size->columns > 0 && size->rows > 0;
}

void readConsoleEvent(ConsoleEvent *event)
{
    event->text[0] = '\0';
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!held || !ReadConsoleInputW(input, &record, 1, &count) || count == 0) {
            event->key = ConsoleKey::closed;
            return;
        }
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            event->key = ConsoleKey::resized;
            return;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            keyOf(record.Event.KeyEvent, event))
            return;
    }
}

void drawConsoleLine(int row, const char *text, bool marked)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!held || !GetConsoleScreenBufferInfo(list, &info) || row < 0 || row >= info.dwSize.Y)
        return;
    COORD at = {0, static_cast<SHORT>(row)};
    DWORD done;
    // The row is emptied first: a row of wide characters takes fewer cells
    // where the console gives each character one cell.
    FillConsoleOutputCharacterW(list, L' ', static_cast<DWORD>(info.dwSize.X), at, &done);
    FillConsoleOutputAttribute(list, marked ? reversed(plainColours) : plainColours,
                               static_cast<DWORD>(info.dwSize.X), at, &done);
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, rowText, ROW_UNITS);
    if (units > 1)
        WriteConsoleOutputCharacterW(list, rowText, static_cast<DWORD>(units - 1), at, &done);
}

void showConsoleFrame() {}

#endif  // HOP_PLATFORM_NT
