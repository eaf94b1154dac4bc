// runcase.com: the DOSBox test bed's probe. It runs one program the way the
// shell would, with its standard output and error sent to files, and records
// what COMMAND.COM cannot show: the exit code, and the current drive and
// directories afterwards.
//
//   RUNCASE Y:\C001     reads Y:\C001.CMD, three lines:
//     1. the program's full path (a .COM, a flat .EXE or Z:\COMMAND.COM)
//     2. its command tail exactly as typed (may be empty)
//     3. drive letters whose current directories to record (may be empty)
//     4. optional: CONSOLE, to leave handle 1 on the console
//   and writes Y:\C001.OUT and Y:\C001.ERR (the program's handles 1 and 2)
//   and Y:\C001.ST: the exit code ("EXEC n" when DOS could not start it),
//   the current directory ("C:\SRC"), then one line per drive asked for
//   (its directory, or "-" for a drive that cannot be read). With CONSOLE
//   the screen is cleared before the program starts, and Y:\C001.SCR gets
//   the text screen as it stands when it has ended: 25 lines, trailing
//   blanks removed; Y:\C001.CUR the cursor's row and column then ("24 0").
#include "platform/platform.h"
#include "tests/e2e/dosprobe/probe.h"

namespace {


constexpr int LINE_SIZE = 132;
constexpr int TAIL_MAX = 126;  // DOS command tails hold 126 characters and CR
constexpr int NAME_SIZE = 96;



int length(const char *text)
{
    int n = 0;
    while (text[n])
        n++;
    return n;
}

void chomp(char *line)
{
    int n = length(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
}

bool readLine(TextFile *file, char *line)
{
    line[0] = '\0';
    if (!readTextLine(file, line, LINE_SIZE))
        return false;
    chomp(line);
    return true;
}

// Points handle target (1 or 2) at a new file path; returns the saved
// original handle, or -1.
int redirect(Word target, const char *path)
{
    Regs r{0x3C00, 0, 0, offsetOf(path)};
    if (dos(r))
        return -1;
    Word file = r.ax;
    r = Regs{0x4500, target, 0, 0};
    if (dos(r))
        return -1;
    Word saved = r.ax;
    r = Regs{0x4600, file, target, 0};
    dos(r);
    r = Regs{0x3E00, file, 0, 0};
    dos(r);
    return saved;
}

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// Text mode 3 again: an empty 80 x 25 screen, the cursor at its top.
void clearScreen()
{
    Word ax = 0x0003;
    asm volatile("int $0x10" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory");
}

// The character at row and column of the colour text screen (B800h).
char screenChar(int row, int column)
{
    char c;
    unsigned address = static_cast<unsigned>((row * SCREEN_COLUMNS + column) * 2);
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(c)
                 : "r"(static_cast<Word>(0xB800)), "r"(address)
                 : "memory");
    return c;
}

bool dumpScreen(const char *path)
{
    TextFile *file = openTextFile(path, FileMode::write);
    if (!file)
        return false;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        char line[SCREEN_COLUMNS + 2];
        int end = 0;
        for (int column = 0; column < SCREEN_COLUMNS; column++) {
            line[column] = screenChar(row, column);
            if (line[column] != ' ' && line[column] != '\0')
                end = column + 1;
        }
        line[end] = '\n';
        line[end + 1] = '\0';
        writeText(file, line);
    }
    return closeTextFile(file) == 0;
}

// The cursor's row and column on the active page, as the BIOS keeps them.
bool dumpCursor(const char *path)
{
    Word ax = 0x0F00, bx = 0, cx = 0, dx = 0;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cx", "dx", "si", "di", "memory");
    ax = 0x0300;
    bx &= 0xFF00;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "si", "di", "memory");
    TextFile *file = openTextFile(path, FileMode::write);
    if (!file)
        return false;
    printFile(file, "%d %d\n", dx >> 8, dx & 0xFF);
    return closeTextFile(file) == 0;
}

void restore(Word target, int saved)
{
    if (saved < 0)
        return;
    Regs r{0x4600, static_cast<Word>(saved), target, 0};
    dos(r);
    r = Regs{0x3E00, static_cast<Word>(saved), 0, 0};
    dos(r);
}

} // namespace


int hopMain(int argc, char **argv)
{
    static char program[LINE_SIZE], tail[LINE_SIZE], drives[LINE_SIZE], mode[LINE_SIZE],
        name[NAME_SIZE];
    static char execTail[TAIL_MAX + 2];
    static unsigned char blankFcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (argc < 2 || length(argv[1]) + 5 > NAME_SIZE) {
        printErr("usage: RUNCASE prefix\n");
        return 2;
    }
    const char *prefix = argv[1];
    formatText(name, NAME_SIZE, "%s.CMD", prefix);
    TextFile *command = openTextFile(name, FileMode::read);
    if (!command) {
        printErr("RUNCASE: cannot open %s\n", name);
        return 2;
    }
    readLine(command, program);
    readLine(command, tail);
    readLine(command, drives);
    readLine(command, mode);
    closeTextFile(command);
    bool console = mode[0] == 'C';
    int tailLength = length(tail);
    if (tailLength > TAIL_MAX) {
        printErr("RUNCASE: command tail too long\n");
        return 2;
    }
    execTail[0] = static_cast<char>(tailLength);
    for (int i = 0; i < tailLength; i++)
        execTail[1 + i] = tail[i];
    execTail[1 + tailLength] = '\r';

    // A .COM program owns all memory: give back all but our own segment.
    Regs r{0x4A00, 0x1000, 0, 0};
    dos(r);

    Word segment = ourSegment();
    ExecBlock block = {0, offsetOf(execTail), segment, offsetOf(blankFcb), segment,
                       offsetOf(blankFcb), segment};
    formatText(name, NAME_SIZE, "%s.OUT", prefix);
    int savedOut = console ? -1 : redirect(1, name);
    formatText(name, NAME_SIZE, "%s.ERR", prefix);
    int savedErr = redirect(2, name);
    if (console)
        clearScreen();
    int started = execProgram(program, &block);
    restore(2, savedErr);
    restore(1, savedOut);
    if (console) {
        formatText(name, NAME_SIZE, "%s.CUR", prefix);
        if (!dumpCursor(name))
            return 2;
        formatText(name, NAME_SIZE, "%s.SCR", prefix);
        if (!dumpScreen(name))
            return 2;
    }

    r = Regs{0x4D00, 0, 0, 0};
    dos(r);
    int code = r.ax & 0xFF;

    formatText(name, NAME_SIZE, "%s.ST", prefix);
    TextFile *status = openTextFile(name, FileMode::write);
    if (!status)
        return 2;
    if (started < 0)
        printFile(status, "EXEC %d\n", -started);
    else
        printFile(status, "%d\n", code);
    char where[LINE_SIZE];
    printFile(status, "%s\n", getWorkingDirectory(where, LINE_SIZE) ? where : "-");
    for (const char *d = drives; *d; d++) {
        char designator[3] = {*d, ':', '\0'};
        printFile(status, "%s\n", absolutePath(where, designator, LINE_SIZE) ? where : "-");
    }
    return closeTextFile(status) == 0 ? 0 : 2;
}
