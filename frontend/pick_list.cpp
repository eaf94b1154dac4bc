// The pick list of i[nteractive]: its state machine over key events, the
// rows it draws, and the run that gathers the matches, shows them in the
// console and lands on the one chosen.
#include "frontend/pick_list.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/search.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/use_file.h"
#include "treedb/use_list.h"
#include "treedb/utf8.h"
#include "treedb/word_match.h"

PickList pickList;

namespace {

// Bytes that one drawn row may take: every character of a path in four
// bytes at most, and the blanks that pad it.
constexpr int PICK_ROW_SIZE = 4 * HOP_PATH_SIZE + HOP_PICK_COLUMNS + 16;

constexpr const char *ELLIPSIS = "...";
constexpr int ELLIPSIS_COLUMNS = 3;

constexpr const char *HELP_LINE =
    "Up/Down PgUp/PgDn Home/End: move  Enter: go  Esc: leave  type: narrow";

// The character at text[at] (length bytes in all) as a row draws it: its
// byte count, the columns it takes, and whether it can be drawn as it is
// (otherwise a '?' of one column stands for it).
int nextCharacter(const char *text, int length, int at, int *columns, bool *drawable)
{
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (!HOP_CONSOLE_UTF8 || byte < 0x80) {
        *drawable = byte >= 0x20 && byte != 0x7F;
        *columns = 1;
        return 1;
    }
    unsigned c;
    int count = decodeUtf8(text + at, length - at, &c);
    *drawable = !(count == 1 && c == UTF8_ESCAPE + byte) && !(c >= 0x80 && c < 0xA0);
    *columns = *drawable ? characterColumns(c) : 1;
    return count;
}

// Appends count bytes of text to out (at *used of size bytes, kept
// terminated); false when they do not fit.
bool appendBytes(char *out, int size, int *used, const char *text, int count)
{
    if (*used + count + 1 > size)
        return false;
    for (int i = 0; i < count; i++)
        out[(*used)++] = text[i];
    out[*used] = '\0';
    return true;
}

// Appends the character at text[at] as a row draws it.
bool appendCharacter(char *out, int size, int *used, const char *text, int count, bool drawable)
{
    return drawable ? appendBytes(out, size, used, text, count)
                    : appendBytes(out, size, used, "?", 1);
}

// While the list holds the console, a fatal exit gives it back first, then
// undoes what the driver's cleanup undoes.
FatalCleanup outerCleanup = nullptr;

void closeOnFatal()
{
    closeConsole();
    if (outerCleanup)
        outerCleanup();
}

// Gathers the matches of the list's key anew; a key without a match sends
// none while quietMiss is set, and otherwise ends the run as l[ist] does.
// The key goes to the search without its trailing wildcard, which sets
// runState.trailingWildcard instead.
void gather(PickList &list, const char *currentDirectory, bool quietMiss = true)
{
    char gatherKey[HOP_PATH_SIZE];
    pickClear(list);
    copyText(gatherKey, HOP_PATH_SIZE, list.key);
    if constexpr (!HOP_PICK_NUMBERED)  // the numbered list takes no narrowing words
        gatherKey[list.searchLength] = '\0';
    int length = textLength(gatherKey);
    runState.trailingWildcard = length > 0 && gatherKey[length - 1] == runState.wildcard;
    if (runState.trailingWildcard)
        gatherKey[--length] = '\0';
    if (length > 0) {
        listMatches(gatherKey, currentDirectory, pickAdd, &list, quietMiss);
    } else if ((HOP_PICK_NUMBERED ? list.keyLength : list.searchLength) == 0 &&
               runState.frequentFirst) {
        listRecordedDirectories(pickAdd, &list);
    }
}

void drawList(const PickList &list)
{
    char row[PICK_ROW_SIZE];
    for (int r = 0; r < list.rows + 2; r++) {
        bool marked = pickRowText(list, r, row, PICK_ROW_SIZE);
        drawConsoleLine(r, row, marked);
    }
    showConsoleFrame();
}

// The numbered list of the first matches on standard output, each path
// whole (DOS paths are short; one of the longest takes two lines), and the
// prompt for a digit.
void printNumbered(const PickList &list)
{
    for (int i = 0; i < list.count; i++)
        printOut("%d %s\n", i + 1, list.paths[i]);
    if (list.cut)
        printOut("(the first %d matches)\n", list.count);
    printOut("hop: Type the number of a directory (Esc leaves): ");
}

// Lets the user choose in the drawn list; returns with the mark on the
// match chosen.
[[maybe_unused]] void chooseInWindow(PickList &list, const char *currentDirectory)
{
    if (!openConsole())
        fatalError("There is no console to show the list of matches in.", "",
                   STATUS_PICK_NO_CONSOLE);
    for (;;) {
        ConsoleSize size{24, 80};
        if (!consoleSize(&size)) {
            size.rows = 24;
            size.columns = 80;
        }
        pickFit(list, size.rows, size.columns);
        drawList(list);
        ConsoleEvent event;
        readConsoleEvent(&event);
        char marked[HOP_PATH_SIZE];
        copyText(marked, HOP_PATH_SIZE, list.count > 0 ? list.paths[list.mark] : "");
        PickStep step = pickKey(list, event);
        if (step == PickStep::narrow) {
            gather(list, currentDirectory);
            pickMarkPath(list, marked);
        }
        else if (step == PickStep::leave)
            exitAfterCleanup(STATUS_PICK_LEFT);
        else if (step == PickStep::land)
            return;
    }
}

// The numbered list: one key chooses. DOS always has its console.
[[maybe_unused]] void chooseByNumber(PickList &list)
{
    openConsole();
    printNumbered(list);
    for (;;) {
        ConsoleEvent event;
        readConsoleEvent(&event);
        PickStep step = pickNumberedKey(list, event);
        if (step == PickStep::leave) {
            printOut("\n");
            exitAfterCleanup(STATUS_PICK_LEFT);
        }
        if (step == PickStep::land) {
            printOut("%d\n", list.mark + 1);
            return;
        }
    }
}

// Whether path (length bytes) holds every narrowing word of the key's line
// (its blank-parted words after the gathered key), each anywhere.
bool holdsNarrowingWords(const PickList &list, const char *path, int length)
{
    if constexpr (HOP_PICK_NUMBERED)
        return true;  // the numbered list takes no words
    for (int at = list.searchLength; at < list.keyLength;) {
        while (at < list.keyLength && list.key[at] == ' ')
            at++;
        int start = at;
        while (at < list.keyLength && list.key[at] != ' ')
            at++;
        if (at > start && !textHoldsWord(path, length, list.key + start, at - start))
            return false;
    }
    return true;
}

// Keeps list.mark on a match (0 when there is none) and scrolls list.top as
// little as shows it in a window of list.rows rows (at least one), never
// past the window that ends with the last match.
void keepMarkInView(PickList &list)
{
    int last = list.count > 0 ? list.count - 1 : 0;
    int rows = list.rows > 0 ? list.rows : 1;
    if (list.mark > last)
        list.mark = last;
    if (list.mark < 0)
        list.mark = 0;
    if (list.top > list.mark)
        list.top = list.mark;
    if (list.mark >= list.top + rows)
        list.top = list.mark - rows + 1;
    int lastTop = list.count > rows ? list.count - rows : 0;
    if (list.top > lastTop)
        list.top = lastTop;
    if (list.top < 0)
        list.top = 0;
}

} // namespace

// ---- the list's state ----------------------------------------------------------------

void pickClear(PickList &list)
{
    if constexpr (!HOP_PICK_NUMBERED)
        list.gatheredCount = 0;
    list.count = 0;
    list.cut = false;
    list.mark = 0;
    list.top = 0;
    list.poolUsed = 0;
}

bool pickAdd(const char *path, void *context)
{
    PickList &list = *static_cast<PickList *>(context);
    int length = textLength(path);
    if (list.count >= HOP_PICK_MATCHES || list.poolUsed + length + 1 > HOP_PICK_POOL_SIZE) {
        list.cut = true;
        return false;
    }
    char *copy = list.pool + list.poolUsed;
    for (int i = 0; i <= length; i++)
        copy[i] = path[i];
    list.poolUsed += length + 1;
    if constexpr (!HOP_PICK_NUMBERED) {
        list.gathered[list.gatheredCount++] = copy;
        if (!holdsNarrowingWords(list, copy, length))
            return true;
    }
    list.paths[list.count++] = copy;
    return true;
}

void pickNarrow(PickList &list)
{
    const char *marked = list.count > 0 ? list.paths[list.mark] : nullptr;
    list.count = 0;
    list.mark = 0;
    list.top = 0;
    for (int i = 0; i < list.gatheredCount; i++) {
        const char *path = list.gathered[i];
        if (holdsNarrowingWords(list, path, textLength(path))) {
            if (path == marked)
                list.mark = list.count;
            list.paths[list.count++] = path;
        }
    }
}

bool pickMarkPath(PickList &list, const char *path)
{
    for (int i = 0; i < list.count; i++)
        for (int k = 0; list.paths[i][k] == path[k]; k++)
            if (!path[k]) {
                list.mark = i;
                return true;
            }
    return false;
}

void pickFit(PickList &list, int windowRows, int windowColumns)
{
    list.rows = windowRows > 3 ? windowRows - 2 : 1;
    int columns = windowColumns < HOP_PICK_COLUMNS ? windowColumns : HOP_PICK_COLUMNS;
    // The last column is left alone: a terminal that wraps there would
    // scroll the window.
    list.width = columns > 2 ? columns - 1 : 1;
    keepMarkInView(list);
}

PickStep pickKey(PickList &list, const ConsoleEvent &event)
{
    int last = list.count > 0 ? list.count - 1 : 0;
    int rows = list.rows > 0 ? list.rows : 1;
    int mark = list.mark;
    switch (event.key) {
    case ConsoleKey::up:
        mark--;
        break;
    case ConsoleKey::down:
        mark++;
        break;
    case ConsoleKey::pageUp:
        mark -= rows;
        break;
    case ConsoleKey::pageDown:
        mark += rows;
        break;
    case ConsoleKey::home:
        mark = 0;
        break;
    case ConsoleKey::end:
        mark = last;
        break;
    case ConsoleKey::enter:
        return list.count > 0 ? PickStep::land : PickStep::stay;
    case ConsoleKey::escape:
    case ConsoleKey::interrupt:
    case ConsoleKey::closed:
        return PickStep::leave;
    case ConsoleKey::backspace: {
        if (list.searchLength > list.keyLength)
            list.searchLength = list.keyLength;
        if (list.keyLength == 0)
            return PickStep::stay;
        int at = list.keyLength - 1;
        // A character of several bytes goes whole.
        if (HOP_CONSOLE_UTF8)
            while (at > 0 && list.keyLength - at < 4 &&
                   (static_cast<unsigned char>(list.key[at]) & 0xC0) == 0x80)
                at--;
        list.keyLength = at;
        list.key[at] = '\0';
        if (at >= list.searchLength) {  // a narrowing word shortened: the list widens
            pickNarrow(list);
            return PickStep::stay;
        }
        list.searchLength = at;
        return PickStep::narrow;
    }
    case ConsoleKey::character: {
        int length = textLength(event.text);
        unsigned char first = static_cast<unsigned char>(event.text[0]);
        if (length == 0 || length > 4 || first < 0x20 || first == 0x7F ||
            list.keyLength + length >= HOP_PATH_SIZE - 1)
            return PickStep::stay;
        if (list.searchLength > list.keyLength)
            list.searchLength = list.keyLength;
        // After the gathered key, a blank begins the narrowing words.
        bool lengthensKey = list.keyLength == list.searchLength && event.text[0] != ' ';
        for (int i = 0; i <= length; i++)
            list.key[list.keyLength + i] = event.text[i];
        list.keyLength += length;
        if (!lengthensKey) {
            pickNarrow(list);
            return PickStep::stay;
        }
        list.searchLength = list.keyLength;
        return PickStep::narrow;
    }
    case ConsoleKey::resized:
    case ConsoleKey::other:
        return PickStep::stay;
    }
    list.mark = mark;
    keepMarkInView(list);
    return PickStep::stay;
}

PickStep pickNumberedKey(PickList &list, const ConsoleEvent &event)
{
    switch (event.key) {
    case ConsoleKey::enter:
        if (list.count == 0)
            return PickStep::stay;
        list.mark = 0;
        return PickStep::land;
    case ConsoleKey::escape:
    case ConsoleKey::interrupt:
    case ConsoleKey::closed:
        return PickStep::leave;
    case ConsoleKey::character: {
        int digit = event.text[0] - '0';
        if (event.text[1] || digit < 1 || digit > 9 || digit > list.count)
            return PickStep::stay;
        list.mark = digit - 1;
        return PickStep::land;
    }
    default:
        return PickStep::stay;
    }
}

// ---- drawing ---------------------------------------------------------------------------

int characterColumns(unsigned c)
{
    // Combining marks and zero-width characters join the character before.
    static const unsigned zero[][2] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7},
        {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06ED},
        {0x0900, 0x0903}, {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
        {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
        {0xFEFF, 0xFEFF},
    };
    // The wide characters of East Asian scripts, and the emoji pictographs.
    static const unsigned wide[][2] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD},
    };
    if (c < 0x0300)
        return 1;
    for (const auto &range : zero)
        if (c >= range[0] && c <= range[1])
            return 0;
    for (const auto &range : wide)
        if (c >= range[0] && c <= range[1])
            return 2;
    return 1;
}

int fitToWidth(const char *text, int width, char *out, int size)
{
    int used = 0;
    out[0] = '\0';
    if (width < 0)
        width = 0;
    int length = textLength(text);
    int total = 0;
    int columns;
    bool drawable;
    for (int at = 0; at < length;) {
        at += nextCharacter(text, length, at, &columns, &drawable);
        total += columns;
    }
    // Whole, or its start alone where not even the ellipsis and a
    // character on each side fit.
    if (total <= width || width < ELLIPSIS_COLUMNS + 2) {
        int taken = 0;
        for (int at = 0; at < length;) {
            int count = nextCharacter(text, length, at, &columns, &drawable);
            if (taken + columns > width ||
                !appendCharacter(out, size, &used, text + at, count, drawable))
                break;
            taken += columns;
            at += count;
        }
        return taken;
    }
    int budget = width - ELLIPSIS_COLUMNS;
    int headBudget = budget / 3;
    int head = 0;
    int at = 0;
    while (at < length) {
        int count = nextCharacter(text, length, at, &columns, &drawable);
        if (head + columns > headBudget)
            break;
        if (!appendCharacter(out, size, &used, text + at, count, drawable))
            return head;
        head += columns;
        at += count;
    }
    appendBytes(out, size, &used, ELLIPSIS, ELLIPSIS_COLUMNS);
    // The end: the shortest rest that fits in what the start left, less
    // the characters passed over.
    int tailBudget = budget - head;
    int rest = total - head;
    while (at < length && rest > tailBudget) {
        at += nextCharacter(text, length, at, &columns, &drawable);
        rest -= columns;
    }
    // A mark that joins the character before would be drawn on the dots.
    while (at < length) {
        int count = nextCharacter(text, length, at, &columns, &drawable);
        if (columns != 0)
            break;
        at += count;
    }
    int tail = 0;
    while (at < length) {
        int count = nextCharacter(text, length, at, &columns, &drawable);
        if (!appendCharacter(out, size, &used, text + at, count, drawable))
            break;
        tail += columns;
        at += count;
    }
    return head + ELLIPSIS_COLUMNS + tail;
}

bool pickRowText(const PickList &list, int row, char *out, int size)
{
    char line[PICK_ROW_SIZE];
    bool marked = false;
    int taken = 0;
    if (row == 0) {
        char status[48];
        if (list.count == 0)
            formatText(status, sizeof status, "  (no match)");
        else if (list.cut)
            formatText(status, sizeof status, "  (the first %d matches)", list.count);
        else
            formatText(status, sizeof status, "  (%d match%s)", list.count,
                       list.count == 1 ? "" : "es");
        char shown[HOP_PATH_SIZE];  // the words of a key of several, a blank between two
        copyText(shown, HOP_PATH_SIZE, list.key);
        for (char *p = shown; *p; p++)
            if (*p == KEY_WORD_BREAK)
                *p = ' ';
        formatText(line, PICK_ROW_SIZE, "Key: %s%s", shown, status);
        taken = fitToWidth(line, list.width, out, size);
    } else if (row <= list.rows) {
        int index = list.top + row - 1;
        out[0] = '\0';
        if (index < list.count && list.width >= 2) {
            marked = index == list.mark;
            copyText(out, size, marked ? "> " : "  ");
            taken = 2 + fitToWidth(list.paths[index], list.width - 2, out + 2, size - 2);
        }
    } else if (row == list.rows + 1) {
        taken = fitToWidth(HELP_LINE, list.width, out, size);
    } else {
        out[0] = '\0';
    }
    int used = textLength(out);
    while (taken < list.width && used + 1 < size) {
        out[used++] = ' ';
        taken++;
    }
    out[used] = '\0';
    return marked;
}

// ---- the run -------------------------------------------------------------------------------

void runPickList(const char *searchKey, const char *currentDirectory, LandingHook land)
{
    PickList &list = pickList;
    // The key as the user repeats it, with its wildcard: the landing that a
    // search of it left on the current directory is withdrawn.
    char landingKey[HOP_PATH_SIZE];
    landingKeyOf(landingKey, searchKey);
    copyText(list.key, HOP_PATH_SIZE, landingKey);
    list.keyLength = textLength(list.key);
    if constexpr (!HOP_PICK_NUMBERED)
        list.searchLength = list.keyLength;
    list.rows = 1;
    list.width = HOP_PICK_COLUMNS - 1;
    // As l[ist]: a path that names no directory fails, and a key without a
    // match ends the run after the rescan that the search allows.
    gather(list, currentDirectory, false);
    if (list.count == 0 && (HOP_PICK_NUMBERED || !isEmptyText(searchKey)))
        fatalError("No match found for \"%s\".", searchKey, STATUS_NO_MATCH);

    FatalCleanup previous = setFatalCleanup(closeOnFatal);
    if (previous != closeOnFatal)  // a run before this one in the same process left it
        outerCleanup = previous;
    if constexpr (HOP_PICK_NUMBERED)
        chooseByNumber(list);
    else
        chooseInWindow(list, currentDirectory);
    closeConsole();
    setFatalCleanup(outerCleanup);

    char chosen[HOP_PATH_SIZE];
    copyText(chosen, HOP_PATH_SIZE, list.paths[list.mark]);
    runState.directoryChanged = 0;
    if (land)
        land(chosen, 0);
    if (!runState.directoryChanged)
        fatalError("Unable to change to \"%s\".", chosen, STATUS_TREE_DIR);
    // Being picked is one visit, as a landing is; it is never held as a
    // landing to withdraw: the user chose it.
    if (runState.frequentFirst) {
        UseUpdate update{};
        update.visit = chosen;
        update.withdrawKey = landingKey;
        update.withdrawPath = currentDirectory;
        updateUseFile(update);
    }
}
