// -import (use_import.h): a tool's history file read whole and checked, then
// merged with the UseFile's entries under its lock, through use_file's entry
// operations.
#include "treedb/use_import.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"
#include "treedb/use_file.h"

namespace {

constexpr unsigned long WEEK = 7UL * 24 * 3600;
// The scores of the UseFile together after an import: what the aging
// brings them to, so that the next visit does not age them at once.
constexpr unsigned long SCORE_BUDGET = USE_SCORE_LIMIT - USE_SCORE_LIMIT / 10;
constexpr long TEXT_START_SIZE = 64L * 1024;

// ---- the file read whole --------------------------------------------------------

// Appends length bytes of chunk to table's text, growing it by doubling;
// false when it would pass IMPORT_TEXT_MAX.
bool appendChunk(ImportTable *table, long *capacity, const char *chunk, int length)
{
    if (table->textSize + length + 1 > *capacity) {
        long grown = *capacity ? *capacity : TEXT_START_SIZE;
        while (table->textSize + length + 1 > grown)
            grown *= 2;
        if (grown > IMPORT_TEXT_MAX + 1)
            return false;
        char *text = static_cast<char *>(allocMemory(static_cast<size_t>(grown)));
        if (!text)
            fatalError("Couldn't allocate memory", "", STATUS_MEMORY);
        for (long i = 0; i < table->textSize; i++)
            text[i] = table->text[i];
        freeMemory(table->text);
        table->text = text;
        *capacity = grown;
    }
    for (int i = 0; i < length; i++)
        table->text[table->textSize++] = chunk[i];
    table->text[table->textSize] = '\0';
    return true;
}

enum class FileRead { read, notOpened, tooLong, tooLarge };

// The file at path into table->text, its line ends as '\n'; a line longer
// than IMPORT_LINE_SIZE - 2 bytes ends the reading (*lineNumber: which).
FileRead readWholeFile(const char *path, ImportTable *table, long *lineNumber)
{
    TextFile *file = openTextFile(path, FileMode::read);
    if (!file)
        return FileRead::notOpened;
    char chunk[IMPORT_LINE_SIZE];
    long capacity = 0;
    int length;
    *lineNumber = 1;
    FileRead result = FileRead::read;
    while (readTextLine(file, chunk, IMPORT_LINE_SIZE, &length)) {
        if (chunk[length - 1] != '\n' && length == IMPORT_LINE_SIZE - 1) {
            result = FileRead::tooLong;
            break;
        }
        if (!appendChunk(table, &capacity, chunk, length)) {
            result = FileRead::tooLarge;
            break;
        }
        if (chunk[length - 1] == '\n')
            ++*lineNumber;
    }
    closeTextFile(file);
    return result;
}

bool isBlankLine(const char *line)
{
    for (; *line; line++)
        if (!isWhiteSpace(*line))
            return false;
    return true;
}

// ---- the merge --------------------------------------------------------------------

// A directory of the file on its way into useFile.
struct Candidate {
    long record;
    unsigned long rank;   // the tool's score as ranked: the best kept first
    unsigned long score;  // hop's score, hundredths of a visit
    unsigned long time;   // hop's last visit
    bool timeToCome;      // the tool's time lay after now (counted as now)
    int entry;            // the useFile entry that holds it, or -1: new
};

// The merge's working memory, allocated for one merge.
struct MergeSpace {
    Candidate *candidates;
    long *order;     // candidates, best first
    long *sortRoom;  // for the merge sort
    long *slots;     // the hash of paths: -1 empty, an entry below
                     // HOP_USE_ENTRIES, a record from there up
    unsigned long mask;
    const ImportTable *table;
};

void *allocOrFail(long count, size_t size)
{
    void *block = allocMemory(static_cast<size_t>(count > 0 ? count : 1) * size);
    if (!block)
        fatalError("Couldn't allocate memory", "", STATUS_MEMORY);
    return block;
}

// a before b: the higher rank, then the earlier line.
bool comesFirst(const Candidate &a, const Candidate &b)
{
    if (a.rank != b.rank)
        return a.rank > b.rank;
    return a.record < b.record;
}

// Sorts order[0..count) best first (a merge sort: ties keep the file's order).
void sortCandidates(MergeSpace &space, long count)
{
    long *from = space.order, *to = space.sortRoom;
    for (long width = 1; width < count; width *= 2) {
        for (long start = 0; start < count; start += 2 * width) {
            long middle = start + width < count ? start + width : count;
            long end = start + 2 * width < count ? start + 2 * width : count;
            long i = start, j = middle, k = start;
            while (i < middle && j < end)
                to[k++] = comesFirst(space.candidates[from[j]], space.candidates[from[i]]) ? from[j++]
                                                                                          : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < end)
                to[k++] = from[j++];
        }
        long *swap = from;
        from = to;
        to = swap;
    }
    if (from != space.order)
        for (long i = 0; i < count; i++)
            space.order[i] = from[i];
}

const char *slotPath(const MergeSpace &space, long value)
{
    if (value < HOP_USE_ENTRIES)
        return useFile.entries[value].path;
    return space.table->records[value - HOP_USE_ENTRIES].path;
}

// A hash of path that every path compareNames takes for the same shares:
// of its ASCII characters alone (folded where names ignore case), as a
// character outside ASCII may fold to another outside it but never to or
// from one inside.
unsigned long slotHash(const char *path)
{
    unsigned long hash = 2166136261UL;
    for (; *path; path++) {
        if (static_cast<unsigned char>(*path) >= 0x80)
            continue;
        char c = foldedForNames(*path);
        hash = ((hash ^ static_cast<unsigned char>(c)) * 16777619UL) & 0xFFFFFFFFUL;
    }
    return hash;
}

// The slot of path: the one that holds it, or the empty one where it goes.
long *findSlot(MergeSpace &space, const char *path)
{
    unsigned long at = slotHash(path) & space.mask;
    while (space.slots[at] >= 0 && compareNames(slotPath(space, space.slots[at]), path) != 0)
        at = (at + 1) & space.mask;
    return &space.slots[at];
}

void allocSpace(MergeSpace &space, const ImportTable &table)
{
    space.table = &table;
    space.candidates = static_cast<Candidate *>(allocOrFail(table.count, sizeof(Candidate)));
    space.order = static_cast<long *>(allocOrFail(table.count, sizeof(long)));
    space.sortRoom = static_cast<long *>(allocOrFail(table.count, sizeof(long)));
    unsigned long size = 16;
    while (size < 2UL * static_cast<unsigned long>(table.count + useFile.count) + 1)
        size *= 2;
    space.mask = size - 1;
    space.slots = static_cast<long *>(allocOrFail(static_cast<long>(size), sizeof(long)));
    for (unsigned long i = 0; i < size; i++)
        space.slots[i] = -1;
    for (int i = 0; i < useFile.count; i++)
        *findSlot(space, useFile.entries[i].path) = i;
}

void freeSpace(MergeSpace &space)
{
    freeMemory(space.candidates);
    freeMemory(space.order);
    freeMemory(space.sortRoom);
    freeMemory(space.slots);
}

unsigned long atMost(unsigned long value, unsigned long limit) { return value < limit ? value : limit; }
unsigned long atLeast(unsigned long value, unsigned long floor) { return value > floor ? value : floor; }

// Each record's rank, score and time by the rule of use_import.h; the time
// of a format without times is given once the order is known.
void mapRecords(MergeSpace &space, const ImportTable &table, unsigned long now)
{
    bool timed = importFormatHasTimes(table.format);
    for (long i = 0; i < table.count; i++) {
        const ImportRecord &record = table.records[i];
        Candidate &c = space.candidates[i];
        c.record = i;
        c.entry = -1;
        if (timed) {
            c.score = atLeast(atMost(record.score, USE_SCORE_LIMIT), USE_SCORE_FLOOR);
            c.time = atMost(record.time, now);
            c.timeToCome = record.time > now;
            c.rank = frecencyOf(UseEntry{record.path, c.score, c.time}, now);
        } else {
            c.rank = record.score;
            c.score = atLeast(record.score > USE_SCORE_LIMIT / 4 ? USE_SCORE_LIMIT : record.score * 4,
                              USE_SCORE_FLOOR);
            c.time = 0;
            c.timeToCome = false;
        }
        space.order[i] = i;
    }
    sortCandidates(space, table.count);
    if (!timed)
        for (long i = 0; i < table.count; i++) {
            unsigned long back = WEEK + 1 + static_cast<unsigned long>(i);
            space.candidates[space.order[i]].time = now > back ? now - back : 1;
        }
}

} // namespace

bool readImportText(ImportFormat format, char *text, long size, ImportTable *table,
                    long *badLine)
{
    table->format = format;
    table->records = nullptr;
    table->count = 0;
    long lines = 1;
    for (long i = 0; i < size; i++)
        if (text[i] == '\n')
            lines++;
    if (lines > IMPORT_LINES_MAX + 1) {
        *badLine = IMPORT_LINES_MAX + 1;
        return false;
    }
    table->records = static_cast<ImportRecord *>(allocOrFail(lines, sizeof(ImportRecord)));
    long number = 0;
    for (long at = 0; at < size;) {
        long end = at;
        bool holdsNul = false;
        while (end < size && text[end] != '\n') {
            holdsNul = holdsNul || text[end] == '\0';
            end++;
        }
        number++;
        text[end] = '\0';  // a terminator follows the text when nothing ends the last line
        char *line = text + at;
        at = end + 1;
        if (!holdsNul && isBlankLine(line))
            continue;
        bool tooLong = end - (line - text) > IMPORT_LINE_SIZE - 2;
        if (holdsNul || tooLong || !readImportLine(format, line, &table->records[table->count])) {
            freeMemory(table->records);
            table->records = nullptr;
            table->count = 0;
            *badLine = number;
            return false;
        }
        table->count++;
    }
    return true;
}

void freeImportTable(ImportTable *table)
{
    freeMemory(table->records);
    freeMemory(table->text);
    table->records = nullptr;
    table->text = nullptr;
    table->count = 0;
    table->textSize = 0;
}

bool mergeImport(const ImportTable &table, unsigned long now,
                 bool (*directoryIsThere)(const char *path), ImportCounts *counts)
{
    *counts = ImportCounts{};
    MergeSpace space{};
    allocSpace(space, table);
    mapRecords(space, table, now);

    // Which directories come in: each once, best first, while there is room.
    long kept = 0;  // the candidates kept, in order[0..kept), best first
    int adds = 0;
    long addsPool = 0;
    for (long i = 0; i < table.count; i++) {
        Candidate &c = space.candidates[space.order[i]];
        const char *path = table.records[c.record].path;
        long *slot = findSlot(space, path);
        if (*slot >= HOP_USE_ENTRIES)
            continue;  // given twice: the better one counts
        counts->read++;
        if (!importPathRecordable(path)) {
            *slot = HOP_USE_ENTRIES + c.record;
            counts->unusable++;
            continue;
        }
        if (*slot >= 0) {
            c.entry = static_cast<int>(*slot);
            *slot = HOP_USE_ENTRIES + c.record;
        } else {
            long size = textLength(path) + 1;
            *slot = HOP_USE_ENTRIES + c.record;
            if (useFile.count + adds >= HOP_USE_ENTRIES ||
                useFile.poolUsed + addsPool + size > HOP_USE_POOL_SIZE) {
                counts->dropped++;
                continue;
            }
        }
        if (!directoryIsThere(path)) {
            counts->gone++;
            continue;
        }
        if (c.entry < 0) {
            adds++;
            addsPool += textLength(path) + 1;
        }
        space.order[kept++] = space.order[i];
    }

    // Scaled to fit beside hop's other directories.
    unsigned long others = 0, imported = 0, held = 0;
    for (int i = 0; i < useFile.count; i++)
        others += useFile.entries[i].score;
    for (long i = 0; i < kept; i++) {
        const Candidate &c = space.candidates[space.order[i]];
        imported += c.score;
        if (c.entry >= 0) {
            held += useFile.entries[c.entry].score;
        }
    }
    others -= held;
    if (others + imported > SCORE_BUDGET) {
        unsigned long room = SCORE_BUDGET > others ? SCORE_BUDGET - others : 0;
        for (long i = 0; i < kept; i++) {
            Candidate &c = space.candidates[space.order[i]];
            unsigned long long part = static_cast<unsigned long long>(c.score) * room / imported;
            c.score = atLeast(static_cast<unsigned long>(part), USE_SCORE_FLOOR);
        }
    }
    unsigned long total = others;
    for (long i = 0; i < kept; i++) {
        const Candidate &c = space.candidates[space.order[i]];
        total += c.entry >= 0 ? atLeast(useFile.entries[c.entry].score, c.score) : c.score;
    }
    // At one visit each the new ones may still not fit: the last give way.
    for (long i = kept - 1; i >= 0 && total > SCORE_BUDGET; i--) {
        Candidate &c = space.candidates[space.order[i]];
        if (c.entry >= 0)
            continue;
        total -= c.score;
        c.entry = -2;  // dropped
        counts->dropped++;
    }

    bool timed = importFormatHasTimes(table.format);
    bool changed = false;
    for (long i = 0; i < kept; i++) {
        const Candidate &c = space.candidates[space.order[i]];
        if (c.entry == -2)
            continue;
        if (c.entry < 0) {
            if (addUseEntry(table.records[c.record].path, c.score, c.time)) {
                counts->added++;
                changed = true;
            } else {
                counts->dropped++;
            }
            continue;
        }
        UseEntry &entry = useFile.entries[c.entry];
        bool raised = false;
        if (c.score > entry.score) {
            entry.score = c.score;
            raised = true;
        }
        if (timed && !c.timeToCome && c.time > entry.lastVisit) {
            entry.lastVisit = c.time;
            raised = true;
        }
        if (raised)
            counts->raised++;
        else
            counts->known++;
        changed = changed || raised;
    }
    freeSpace(space);
    return changed;
}

namespace {

struct ImportRun {
    const ImportTable *table;
    ImportCounts counts;
};

bool mergeRun(void *context, unsigned long now)
{
    ImportRun *run = static_cast<ImportRun *>(context);
    return mergeImport(*run->table, now, directoryExists, &run->counts);
}

// Ends the run for line number of the file shown; message holds "%d" for
// the number, then "%%s" for the file and "%s" for the format's name.
[[noreturn]] void failLine(const char *message, int number, const char *shown, ImportFormat format)
{
    char text[HOP_PATH_SIZE + 200];
    formatText(text, static_cast<int>(sizeof text), message, number, importFormatName(format));
    fatalError(text, shown, STATUS_IMPORT_BAD_FILE);
}

} // namespace

void importHistory(const char *formatWord, const char *fileWord)
{
    char c = runState.switchChar;
    ImportFormat format;
    if (!importFormatNamed(formatWord, &format)) {
        char message[200];
        formatText(message, static_cast<int>(sizeof message),
                   "Option \"%cimport format\" takes zoxide, autojump, z or fasd, not \"%%s\".", c);
        fatalError(message, formatWord, STATUS_IMPORT_FORMAT);
    }
    char path[HOP_PATH_SIZE];
    const char *shown = fileWord;
    if (isEmptyText(fileWord)) {
        if (format == ImportFormat::zoxide) {
            char message[200];
            formatText(message, static_cast<int>(sizeof message),
                       "zoxide's list is read from a file or, where hop reads it, standard input: "
                       "zoxide query --list --score | hop %cimport zoxide -",
                       c);
            fatalError("%s", message, STATUS_IMPORT_FORMAT);
        }
        if (!defaultImportFile(format, path, HOP_PATH_SIZE))
            fatalError("No file to import from %s: name it after the format.", importFormatName(format),
                       STATUS_IMPORT_FORMAT);
        shown = path;
    } else if (fileWord[0] == '-' && !fileWord[1]) {
        if (isEmptyText(HOP_STANDARD_INPUT_PATH))
            fatalError("This build does not import from standard input: name the file.", "",
                       STATUS_IMPORT_FORMAT);
        copyText(path, HOP_PATH_SIZE, HOP_STANDARD_INPUT_PATH);
        shown = "standard input";
    } else if (copyText(path, HOP_PATH_SIZE, fileWord) != 0) {
        fatalError("The path \"%s\" is too long.", fileWord, STATUS_IMPORT_OPEN);
    }

    ImportTable table{};
    long number = 0;
    switch (readWholeFile(path, &table, &number)) {
    case FileRead::notOpened:
        fatalError("Couldn't read \"%s\"; nothing was imported.", shown, STATUS_IMPORT_OPEN);
    case FileRead::tooLarge:
        fatalError("\"%s\" is larger than any history file; nothing was imported.", shown,
                   STATUS_IMPORT_BAD_FILE);
    case FileRead::tooLong:
        failLine("Line %d of \"%%s\" is too long for a line of %s's history; nothing was imported.",
                 static_cast<int>(number), shown, format);
    case FileRead::read:
        break;
    }
    if (!readImportText(format, table.text, table.textSize, &table, &number))
        failLine("Line %d of \"%%s\" is not a line of %s's history; nothing was imported.",
                 static_cast<int>(number), shown, format);

    ImportRun run{&table, {}};
    UseChangeResult result = changeUseFile(mergeRun, &run);
    freeImportTable(&table);
    if (result != UseChangeResult::written && result != UseChangeResult::unchanged)
        fatalError(result == UseChangeResult::notLocked
                       ? "Couldn't lock \"%s\"; nothing was imported."
                       : "Couldn't rewrite \"%s\"; nothing was imported.",
                   dataFiles.useFilePath, STATUS_IMPORT_USE_FILE);
    // What the import did is what it was asked for: told unless muted.
    if (runState.verbosity >= 2)
        return;
    const ImportCounts &n = run.counts;
    printOut("hop: %d directories read from %s: %d new, %d raised, %d known already.\n",
             static_cast<int>(n.read), shown, n.added, n.raised, n.known);
    if (n.gone > 0)
        printOut("hop: %d that no longer exist left out.\n", n.gone);
    if (n.unusable > 0)
        printOut("hop: %d that hop cannot record (not absolute, or too long) left out.\n",
                 n.unusable);
    if (n.dropped > 0)
        printOut("hop: %d left out for want of room: hop keeps the best %d.\n",
                 static_cast<int>(n.dropped), HOP_USE_ENTRIES);
}

void printImportHelp(char c)
{
    putLine("");
    putLine("Coming from zoxide, autojump, z or fasd: their visits join hop's own.");
    if (HOP_STANDARD_INPUT_PATH[0]) {
        printOut("    zoxide query --list --score | hop %cimport zoxide -\n", c);
    } else {
        putLine("    zoxide query --list --score > zoxide.txt");
        printOut("    hop %cimport zoxide zoxide.txt\n", c);
    }
    printOut("    hop %cimport autojump     its autojump.txt, or the file named after it\n", c);
    printOut("    hop %cimport z            $_Z_DATA or ~/.z, or the file named after it\n", c);
    printOut("    hop %cimport fasd         $_FASD_DATA or ~/.fasd, or the file named after it\n", c);
}
