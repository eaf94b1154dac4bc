// The side file beside the TreeFile and the writing of the two as one pair.
// A writer holds the tree's lock; it writes the new TreeFile to its
// temporary file and the side file that names its stamp to "newinfo", then
// moves the TreeFile onto "dirtree" (the moment the new pair holds) and
// "newinfo" onto "dirinfo". A reader takes "dirinfo" when its stamp matches the TreeFile,
// else "newinfo" when that one's does: a writer stopped between the two
// moves leaves the new pair readable, and the next writer finishes it.
#include "treedb/tree_info.h"

#include "base/run_state.h"
#include "platform/plain_text.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

// The first line of every side file, with its format's number: a later
// format adds lines of its own before "times", which this one skips.
constexpr const char *INFO_MAGIC = "hop tree info 1";
constexpr int INFO_LINE_SIZE = HOP_LINE_SIZE + 16;  // a key, a blank and a root
constexpr int NUMBER_SIZE = 24;                     // a 64-bit number and its terminator
// Bytes of times written at once.
constexpr int TIME_CHUNK_SIZE = 4096;

// The file of the pair called base ("dirinfo", "newinfo", "treelck": as
// long as "dirtree") beside the TreeFile, into out.
bool pairFilePath(char *out, const char *base)
{
    if (copyText(out, HOP_PATH_SIZE, dataFiles.treeFilePath) != 0 || isEmptyText(out))
        return false;
    int at = textLength(out);
    while (at > 0 && out[at - 1] != '\\' && out[at - 1] != '/' && out[at - 1] != ':')
        at--;
    for (int i = 0; i < 7; i++)
        if (!out[at + i])
            return false;
    for (int i = 0; i < 7; i++)
        out[at + i] = base[i];
    return true;
}

// Decimal (or hexadecimal) digits of number, terminated, into out of
// NUMBER_SIZE bytes; gives the length.
int formatNumber(char *out, unsigned long long number, unsigned base)
{
    char digits[NUMBER_SIZE];
    int count = 0;
    do {
        unsigned digit = static_cast<unsigned>(number % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        number /= base;
    } while (number && count < NUMBER_SIZE - 1);
    for (int i = 0; i < count; i++)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
    return count;
}

// The number at *text in base, moving *text past it and the blanks after;
// false when no digit stands there.
bool parseNumber(const char **text, unsigned base, unsigned long long *number)
{
    const char *p = *text;
    unsigned long long value = 0;
    bool any = false;
    for (;; p++) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        else
            break;
        value = value * base + digit;
        any = true;
    }
    while (*p == ' ')
        p++;
    *text = p;
    *number = value;
    return any;
}

// The line without its line end.
void cutLineEnd(char *line)
{
    int length = textLength(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
}

// The value after key and a blank on line, or nullptr.
const char *valueOf(const char *line, const char *key)
{
    int length = textLength(key);
    for (int i = 0; i < length; i++)
        if (line[i] != key[i])
            return nullptr;
    return line[length] == ' ' ? line + length + 1 : nullptr;
}

struct InfoHeader {
    TreeInfo info;
    FileStamp tree;
};

// Reads the header of the side file at path (the file then stands at its
// first time when keep is given); false when it is no side file.
bool readHeader(const char *path, InfoHeader *header, TextFile **keep)
{
    TextFile *file = openTextFile(path, FileMode::read);
    if (!file)
        return false;
    char line[INFO_LINE_SIZE];
    bool valid = readTextLine(file, line, INFO_LINE_SIZE) != nullptr;
    if (valid) {
        cutLineEnd(line);
        valid = compareByCase(line, INFO_MAGIC) == 0;
    }
    bool stamped = false;
    header->info = TreeInfo{};
    header->info.timeCount = -1;
    while (valid && readTextLine(file, line, INFO_LINE_SIZE)) {
        cutLineEnd(line);
        const char *value;
        unsigned long long number;
        if ((value = valueOf(line, "root"))) {
            valid = copyText(header->info.root, HOP_PATH_SIZE, value) == 0;
        } else if ((value = valueOf(line, "written"))) {
            valid = parseNumber(&value, 10, &number);
            header->info.written = static_cast<unsigned long>(number);
        } else if ((value = valueOf(line, "started"))) {
            valid = parseNumber(&value, 10, &number);
            header->info.started = static_cast<unsigned long>(number);
        } else if ((value = valueOf(line, "tree"))) {
            stamped = parseNumber(&value, 10, &header->tree.size) &&
                      parseNumber(&value, 10, &header->tree.time) &&
                      parseNumber(&value, 10, &header->tree.serial);
            valid = stamped;
        } else if ((value = valueOf(line, "times"))) {
            valid = parseNumber(&value, 10, &number) && number < 0x7fffffffULL;
            header->info.timeCount = static_cast<int>(number);
            break;
        }
    }
    valid = valid && stamped && !isEmptyText(header->info.root);
    if (valid && keep)
        *keep = file;
    else
        closeTextFile(file);
    if (valid)
        copyText(header->info.path, HOP_PATH_SIZE, path);
    return valid;
}

bool sameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.size == b.size && a.time == b.time && a.serial == b.serial;
}

// Writes the header and the times of a side file for the TreeFile of stamp
// at path; false when it cannot be written whole.
bool writeInfo(const char *path, const TreePair &pair, const FileStamp &stamp)
{
    TextFile *file = openTextFile(path, FileMode::replace);
    if (!file)
        return false;
    char size[NUMBER_SIZE], time[NUMBER_SIZE], serial[NUMBER_SIZE], written[NUMBER_SIZE],
        started[NUMBER_SIZE], count[NUMBER_SIZE];
    formatNumber(size, stamp.size, 10);
    formatNumber(time, stamp.time, 10);
    formatNumber(serial, stamp.serial, 10);
    formatNumber(written, currentTime(), 10);
    formatNumber(started, pair.started, 10);
    formatNumber(count, static_cast<unsigned long long>(pair.count) + 1, 10);
    bool failed = printFile(file, "%s\nroot %s\nwritten %s\nstarted %s\ntree %s %s %s\ntimes %s\n",
                            INFO_MAGIC, currentTreeRoot(), written, started, size, time, serial,
                            count) != 0;
    char chunk[TIME_CHUNK_SIZE];
    int used = 0;
    for (int i = -1; i < pair.count && !failed; i++) {
        if (used > TIME_CHUNK_SIZE - NUMBER_SIZE - 2) {
            chunk[used] = '\0';
            failed = writeText(file, chunk) != 0;
            used = 0;
        }
        used += formatNumber(chunk + used, i < 0 ? pair.rootTime : pair.times[i], 16);
        chunk[used++] = '\n';
    }
    chunk[used] = '\0';
    if (!failed)
        failed = writeText(file, chunk) != 0;
    if (failed) {
        discardTextFile(file);
        return false;
    }
    return closeTextFile(file) == 0;
}

// A writer stopped after its TreeFile went in place: its side file, still
// at "newinfo", goes onto "dirinfo". The caller holds the tree's lock.
void finishStoppedPair()
{
    char next[HOP_PATH_SIZE], info[HOP_PATH_SIZE];
    InfoHeader header;
    FileStamp tree;
    if (pairFilePath(next, "newinfo") && pairFilePath(info, "dirinfo") &&
        readFileStamp(dataFiles.treeFilePath, &tree) && readHeader(next, &header, nullptr) &&
        sameStamp(header.tree, tree))
        moveFileInPlace(next, info);
}

// Directories asked about at once when their times are read after the walk.
constexpr int ASK_BATCH = 512;

// The times that the listing could not give (DIR_TIME_ASK), read now from
// the lines of the new TreeFile at path: a directory changed since it was
// listed has a time after the scan's start, so the next refresh lists it
// again. The times stay DIR_TIME_ASK (listed again) when memory runs out.
void readAskedTimes(TreePair *pair, const char *path)
{
    bool asked = pair->rootTime == DIR_TIME_ASK;
    for (int i = 0; i < pair->count && !asked; i++)
        asked = pair->times[i] == DIR_TIME_ASK;
    if (!asked)
        return;
    if (pair->rootTime == DIR_TIME_ASK) {
        const char *root = currentTreeRoot();
        readDirectoryTimes(&root, 1, &pair->rootTime);
    }
    auto *names = static_cast<char *>(allocMemory(static_cast<size_t>(ASK_BATCH) * HOP_PATH_SIZE));
    const char *paths[ASK_BATCH];
    int lines[ASK_BATCH];
    DirTime times[ASK_BATCH];
    TextFile *file = names ? openTextFile(path, FileMode::read) : nullptr;
    int waiting = 0;
    char line[HOP_LINE_SIZE];
    for (int index = 0; file; index++) {
        bool more = index < pair->count && readTextLine(file, line, HOP_LINE_SIZE);
        if (more && pair->times[index] == DIR_TIME_ASK) {
            cutLineEnd(line);
            char *name = names + static_cast<size_t>(waiting) * HOP_PATH_SIZE;
            copyText(name, HOP_PATH_SIZE, line);
            paths[waiting] = name;
            lines[waiting++] = index;
        }
        if (waiting == ASK_BATCH || (!more && waiting > 0)) {
            readDirectoryTimes(paths, waiting, times);
            for (int i = 0; i < waiting; i++)
                pair->times[lines[i]] = times[i];
            waiting = 0;
        }
        if (!more)
            break;
    }
    if (file)
        closeTextFile(file);
    freeMemory(names);
}

} // namespace

const char *currentTreeRoot()
{
    const char *root = getTreeRoot();
    if (!root)
        return runState.driveSpec;
    return root[0] ? root : "/";
}

void readTreeInfo(TreeInfo *info)
{
    *info = TreeInfo{};
    info->timeCount = -1;
    FileStamp tree;
    if (!readFileStamp(dataFiles.treeFilePath, &tree))
        return;
    static const char *const bases[] = {"dirinfo", "newinfo"};
    for (const char *base : bases) {
        char path[HOP_PATH_SIZE];
        InfoHeader header;
        if (pairFilePath(path, base) && readHeader(path, &header, nullptr) &&
            sameStamp(header.tree, tree)) {
            *info = header.info;
            info->held = true;
            return;
        }
    }
}

DirTime *readTreeTimes(const TreeInfo &info)
{
    InfoHeader header;
    TextFile *file = nullptr;
    if (!info.held || info.timeCount <= 0 || !readHeader(info.path, &header, &file))
        return nullptr;
    auto *times = static_cast<DirTime *>(
        allocMemory(sizeof(DirTime) * static_cast<size_t>(info.timeCount)));
    int read = 0;
    char line[NUMBER_SIZE + 2];
    while (times && read < info.timeCount && readTextLine(file, line, sizeof line)) {
        const char *p = line;
        unsigned long long time;
        if (!parseNumber(&p, 16, &time) || (*p != '\n' && *p != '\0'))
            break;
        times[read++] = time;
    }
    closeTextFile(file);
    if (times && read == info.timeCount && header.info.timeCount == info.timeCount)
        return times;
    freeMemory(times);
    return nullptr;
}

FileLock *lockTree(unsigned long waitMilliseconds)
{
    char path[HOP_PATH_SIZE];
    return pairFilePath(path, "treelck") ? lockFile(path, waitMilliseconds) : nullptr;
}

bool treeLockBusy()
{
    FileLock *lock = lockTree(0);
    if (!lock)
        return true;
    unlockFile(lock);
    return false;
}

bool beginInfoPair(TreePair *pair, unsigned long waitMilliseconds, bool lockRequired)
{
    *pair = TreePair{};
    pair->started = currentTime();
    pair->lock = lockTree(waitMilliseconds);
    if (!pair->lock && lockRequired)
        return false;
    pair->tree = openTextFile(dataFiles.treeFilePath, FileMode::replace);
    if (!pair->tree) {
        if (pair->lock)
            unlockFile(pair->lock);
        pair->lock = nullptr;
        return false;
    }
    return true;
}

int infoPairLine(TreePair *pair, const char *path)
{
    if (printFile(pair->tree, "%s\n", path) != 0)
        pair->failed = true;
    if (pair->count == pair->capacity) {
        int capacity = pair->capacity ? pair->capacity * 2 : 4096;
        auto *times = static_cast<DirTime *>(allocMemory(sizeof(DirTime) * static_cast<size_t>(capacity)));
        if (!times) {
            pair->failed = true;
            return -1;
        }
        for (int i = 0; i < pair->count; i++)
            times[i] = pair->times[i];
        freeMemory(pair->times);
        pair->times = times;
        pair->capacity = capacity;
    }
    pair->times[pair->count] = DIR_TIME_NONE;
    return pair->count++;
}

void infoPairSetTime(TreePair *pair, int line, DirTime time)
{
    if (line < 0)
        pair->rootTime = time;
    else if (line < pair->count)
        pair->times[line] = time;
}

bool commitInfoPair(TreePair *pair)
{
    char newInfo[HOP_PATH_SIZE], info[HOP_PATH_SIZE];
    bool named = pairFilePath(newInfo, "newinfo") && pairFilePath(info, "dirinfo");
    if (pair->failed || !named) {
        discardTreePair(pair);
        return false;
    }
    // Without the lock (a system that refuses it) no other writer can be
    // told apart; with it, a stopped writer's pair is finished first, so that
    // "newinfo" is free to take this one's.
    if (pair->lock)
        finishStoppedPair();
    TextFile *tree = pair->tree;
    pair->tree = nullptr;
    // The new TreeFile whole beside the old one; its stamp stays the same
    // when it is moved in place.
    char temp[HOP_TEMP_PATH_SIZE];
    bool done = closeTextFileUnplaced(tree, temp) == 0;
    if (!done) {
        discardTreePair(pair);
        return false;
    }
    readAskedTimes(pair, temp);
    FileStamp stamp;
    bool described = readFileStamp(temp, &stamp) && writeInfo(newInfo, *pair, stamp);
    done = described && moveFileInPlace(temp, dataFiles.treeFilePath);
    if (done) {
        moveFileInPlace(newInfo, info);
    } else {
        deleteFile(temp);
        if (described)
            deleteFile(newInfo);
    }
    discardTreePair(pair);
    return done;
}

void discardTreePair(TreePair *pair)
{
    if (pair->tree)
        discardTextFile(pair->tree);
    pair->tree = nullptr;
    freeMemory(pair->times);
    pair->times = nullptr;
    pair->count = pair->capacity = 0;
    if (pair->lock)
        unlockFile(pair->lock);
    pair->lock = nullptr;
}
