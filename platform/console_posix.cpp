// The pick list's console on POSIX systems: the controlling terminal
// /dev/tty, in raw mode and on its alternate screen while the list is up,
// drawn with the VT100 sequences every terminal of today takes, and put
// back on every way out: the list's own end, a fatal exit (closeConsole),
// and SIGINT, SIGTERM and SIGHUP from outside.
#if defined(HOP_PLATFORM_POSIX)

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_keys.h"
#include "platform/platform.h"
#include "platform/unix.h"

namespace {

constexpr const char *ENTER_SCREEN = "\033[?1049h\033[?25l\033[H\033[2J";
constexpr const char *LEAVE_SCREEN = "\033[m\033[?25h\033[?1049l";

// How long the bytes of one key's sequence may lag behind its Esc.
constexpr int SEQUENCE_WAIT_MS = 50;

int tty = -1;
struct termios savedSettings;
volatile sig_atomic_t held = 0;
volatile sig_atomic_t resized = 0;

// The signals that end the run, whose handlers put the terminal back first
// and then do what was there before; SIGWINCH last, which only notes a
// change of size.
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction savedActions[SIGNAL_COUNT];

// The frame being drawn, written out whole by showConsoleFrame (or when
// full).
char frame[16384];
size_t frameUsed = 0;

// What the terminal takes of text (writeAll is async-signal-safe).
void writeTty(const char *text, size_t length) { writeAll(tty, text, length); }

// Puts the terminal back: async-signal-safe, so that the handlers can.
void restoreTerminal()
{
    if (!held)
        return;
    held = 0;
    writeTty(LEAVE_SCREEN, strlen(LEAVE_SCREEN));
    tcsetattr(tty, TCSANOW, &savedSettings);
}

void onEndingSignal(int signal)
{
    restoreTerminal();
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        if (SIGNALS[i] != signal)
            continue;
        sigaction(signal, &savedActions[i], nullptr);
        if (savedActions[i].sa_handler != SIG_DFL && savedActions[i].sa_handler != SIG_IGN &&
            !(savedActions[i].sa_flags & SA_SIGINFO))
            savedActions[i].sa_handler(signal);
        else
            raise(signal);  // delivered once this handler returns
    }
}

void onResize(int) { resized = 1; }

void showConsoleFrameNow();

void appendFrame(const char *text, size_t length)
{
    if (frameUsed + length > sizeof frame)
        showConsoleFrameNow();
    if (length > sizeof frame) {
        writeTty(text, length);
        return;
    }
    memcpy(frame + frameUsed, text, length);
    frameUsed += length;
}

void appendFrame(const char *text) { appendFrame(text, strlen(text)); }

// The next byte of the terminal within waitMs milliseconds (-1: wait as
// long as it takes); -1 when none came, -2 at the end of input or an error,
// -3 when a signal broke the wait.
int readByte(int waitMs)
{
    if (waitMs >= 0) {
        struct pollfd ready = {tty, POLLIN, 0};
        int found = poll(&ready, 1, waitMs);
        if (found < 0)
            return errno == EINTR ? -3 : -2;
        if (found == 0)
            return -1;
    }
    unsigned char byte;
    ssize_t count = read(tty, &byte, 1);
    if (count < 0 && errno == EINTR)
        return -3;
    if (count <= 0)
        return -2;
    return byte;
}

// The key of a sequence that began with Esc: "[" or "O", parameters, and a
// final byte.
ConsoleKey readSequence()
{
    int introducer = readByte(SEQUENCE_WAIT_MS);
    if (introducer < 0)
        return ConsoleKey::escape;  // Esc alone
    if (introducer != '[' && introducer != 'O')
        return ConsoleKey::other;   // Alt and a key
    int parameter = 0;
    for (int length = 0; length < 16; length++) {
        int byte = readByte(SEQUENCE_WAIT_MS);
        if (byte < 0)
            return ConsoleKey::other;
        if (byte >= '0' && byte <= '9') {
            if (parameter < 1000)
                parameter = parameter * 10 + (byte - '0');
            continue;
        }
        if (byte == ';') {
            parameter = parameter == 0 ? 1 : parameter;
            continue;
        }
        if (byte < 0x40 || byte > 0x7E)
            continue;
        switch (byte) {
        case 'A':
            return ConsoleKey::up;
        case 'B':
            return ConsoleKey::down;
        case 'H':
            return ConsoleKey::home;
        case 'F':
            return ConsoleKey::end;
        case '~':
            switch (parameter) {
            case 1:
            case 7:
                return ConsoleKey::home;
            case 4:
            case 8:
                return ConsoleKey::end;
            case 5:
                return ConsoleKey::pageUp;
            case 6:
                return ConsoleKey::pageDown;
            default:
                return ConsoleKey::other;
            }
        default:
            return ConsoleKey::other;
        }
    }
    return ConsoleKey::other;
}

} // namespace

bool openConsole()
{
    if (held)
        return true;
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return false;
    if (!isatty(tty) || tcgetattr(tty, &savedSettings) != 0) {
        close(tty);
        tty = -1;
        return false;
    }
    struct termios raw = savedSettings;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // The handlers are in place before the terminal changes, so that no
    // signal finds it changed and nobody to put it back.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = SIGNALS[i] == SIGWINCH ? onResize : onEndingSignal;
        sigfillset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a read waiting for a key ends
        sigaction(SIGNALS[i], &action, &savedActions[i]);
    }
    resized = 0;
    held = 1;
    bool set = tcsetattr(tty, TCSANOW, &raw) == 0;
    if (set)
        writeTty(ENTER_SCREEN, strlen(ENTER_SCREEN));
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!set) {
        closeConsole();
        return false;
    }
    frameUsed = 0;
    return true;
}

void closeConsole()
{
    if (tty < 0)
        return;
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    frameUsed = 0;
    restoreTerminal();
    for (int i = 0; i < SIGNAL_COUNT; i++)
        sigaction(SIGNALS[i], &savedActions[i], nullptr);
    close(tty);
    tty = -1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool consoleSize(ConsoleSize *size)
{
    struct winsize window;
    if (tty < 0 || ioctl(tty, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 ||
        window.ws_col == 0)
        return false;
    size->rows = window.ws_row;
    size->columns = window.ws_col;
    return true;
}

void readConsoleEvent(ConsoleEvent *event)
{
    event->text[0] = '\0';
    for (;;) {
        if (resized) {
            resized = 0;
            event->key = ConsoleKey::resized;
            return;
        }
        int byte = readByte(-1);
        if (byte == -3)
            continue;
        if (byte < 0) {
            event->key = ConsoleKey::closed;
            return;
        }
        if (byte == 0x1B) {
            event->key = readSequence();
            return;
        }
        event->key = keyOfByte(byte);
        if (event->key != ConsoleKey::character)
            return;
        // A character: its lead byte says how many bytes follow.
        int count = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        event->text[0] = static_cast<char>(byte);
        for (int i = 1; i < count; i++) {
            int next = readByte(SEQUENCE_WAIT_MS);
            if (next < 0x80 || next > 0xBF) {
                count = 0;
                break;
            }
            event->text[i] = static_cast<char>(next);
        }
        if (count == 0) {
            event->key = ConsoleKey::other;
            event->text[0] = '\0';
            return;
        }
        event->text[count] = '\0';
        return;
    }
}

void drawConsoleLine(int row, const char *text, bool marked)
{
    char place[24];
    formatText(place, static_cast<int>(sizeof place), "\033[%d;1H", row + 1);
    appendFrame(place);
    if (marked)
        appendFrame("\033[7m");
    appendFrame(text);
    appendFrame(marked ? "\033[m\033[K" : "\033[K");
}

void showConsoleFrame() { showConsoleFrameNow(); }

namespace {

void showConsoleFrameNow()
{
    // A signal waits until the frame is out, so that the sequences that
    // put the terminal back never land inside one of the frame's.
    sigset_t all, before;
    sigfillset(&all);
    sigdelset(&all, SIGWINCH);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (tty >= 0 && frameUsed > 0)
        writeTty(frame, frameUsed);
    frameUsed = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

#endif  // HOP_PLATFORM_POSIX
