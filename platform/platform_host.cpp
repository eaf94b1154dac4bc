// The platform operations on a Linux host, for the unit tests, fuzzers and
// the native benchmark build: DOS-style drives are simulated on top of Unix
// directories and behave as they do on Windows NT (per-drive current
// directories, case-blind names, listings sorted as Wine sorts them, CR LF
// text files).
#if defined(HOP_PLATFORM_HOST)

#include "platform/platform_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/pathops.h"
#include "platform/platform.h"

extern char **environ;

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr const char *DEFAULT_INVOCATION_NAME = "C:\\hopi386.exe";
constexpr int DEFAULT_DRIVE = 3;  // C

struct Drive {
    std::string unixRoot;  // "" = not mapped
    std::string current;   // "C:\" or "C:\DIR\SUB"
};

struct Listing {
    std::vector<std::pair<std::string, unsigned>> entries;  // name, attributes
    size_t next = 0;
};

constexpr size_t READ_AHEAD = 65536;

struct HostState {
    Drive drives[DRIVE_COUNT + 1];  // index 1 = A
    int currentDrive = DEFAULT_DRIVE;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string invocationName = DEFAULT_INVOCATION_NAME;
    HostExitHook exitHook = nullptr;
    bool capture = false;
    std::string capturedOut;
    std::string capturedErr;
    bool console = false;            // what standardOutputIsConsole says under capture
    unsigned long clockStep = 0;     // 0: the real clock; else each reading moves on by it
    unsigned long fakeClock = 0;
    std::unordered_set<void *> blocks;
    std::unordered_set<Listing *> listings;
    std::vector<TextFile *> files;
    size_t readAhead = READ_AHEAD;  // bytes a file being read takes at a time
    bool batchAsciiOnly = false;    // toBatchText spells ASCII only
    std::vector<std::pair<std::string, std::string>> shortPaths;  // long, short
};

HostState host;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

std::string rootOf(int drive)
{
    return std::string{static_cast<char>('A' + drive - 1), ':', '\\'};
}

void resetDrives()
{
    for (int d = 1; d <= DRIVE_COUNT; d++) {
        host.drives[d].unixRoot.clear();
        host.drives[d].current = rootOf(d);
    }
    host.currentDrive = DEFAULT_DRIVE;
}

struct DrivesAtStart {
    DrivesAtStart() { resetDrives(); }
} drivesAtStart;

bool isDirectory(const std::string &unixPath)
{
    struct stat info;
    return stat(unixPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of directory dir whose name equals name ignoring ASCII case
// (an exact match first); "" when there is none.
std::string findEntryName(const std::string &dir, const std::string &name)
{
    struct stat info;
    if (lstat((dir + "/" + name).c_str(), &info) == 0)
        return name;
    DIR *handle = opendir(dir.c_str());
    if (!handle)
        return "";
    std::string found;
    while (dirent *entry = readdir(handle)) {
        if (equalIgnoringCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(handle);
    return found;
}

// ---- streams -------------------------------------------------------------------

void writeStream(int fd, const char *text, size_t length)
{
    if (host.capture) {
        (fd == 1 ? host.capturedOut : host.capturedErr).append(text, length);
        return;
    }
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Writes text with every '\n' as CR LF.
void writeStreamText(int fd, const char *text, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] != '\n')
            continue;
        writeStream(fd, text + start, i - start);
        writeStream(fd, "\r\n", 2);
        start = i + 1;
    }
    writeStream(fd, text + start, length - start);
}

void sinkToStream(void *context, const char *text, size_t length)
{
    writeStreamText(*static_cast<int *>(context), text, length);
}

} // namespace

// ---- text files ---------------------------------------------------------------------

struct TextFile {
    FILE *stream;
    FileMode mode;
    std::string unixPath;
    std::string tempPath;  // FileMode::replace: the file being written
    bool failed;           // a write failed
    std::vector<char> data;  // reading: the bytes read ahead
    size_t position = 0;     // reading: next byte of data
    size_t length = 0;       // reading: bytes in data
    bool atEnd = false;      // reading: the end of the file was met
};

namespace {

void forgetFile(TextFile *file)
{
    auto &files = host.files;
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

bool isOpenFile(TextFile *file)
{
    if (file && !host.files.empty() && host.files.back() == file)
        return true;  // the common case, checked first: every line read asks
    return file && std::find(host.files.begin(), host.files.end(), file) != host.files.end();
}

void putFileChars(TextFile *file, const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n' && fputc('\r', file->stream) == EOF)
            file->failed = true;
        if (fputc(text[i], file->stream) == EOF)
            file->failed = true;
    }
}

void sinkToFile(void *context, const char *text, size_t length)
{
    putFileChars(static_cast<TextFile *>(context), text, length);
}


// Copies the count bytes at text into out up to the first '\n' or '\r' and
// returns how many came before it (count when there is none); sixteen bytes
// at a time where SSE2 is there. out may receive up to count bytes.
size_t copyToLineEnd(char *out, const char *text, size_t count)
{
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; at + 16 <= count; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), block);
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, newline),
                                                  _mm_cmpeq_epi8(block, carriageReturn)));
        if (mask)
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < count && text[at] != '\n' && text[at] != '\r'; at++)
        out[at] = text[at];
    return at;
}

// Makes the next bytes available; false at the end of the file.
bool fillReadAhead(TextFile *file)
{
    if (file->position < file->length)
        return true;
    file->data.resize(host.readAhead);
    file->length = fread(file->data.data(), 1, host.readAhead, file->stream);
    file->position = 0;
    return file->length > 0;
}

// Where the whole lines of the length bytes at data end: just after the last
// line end, where a CR at the very end counts only at the end of the file
// (an LF may follow it). 0 when no line ends there.
size_t wholeLinesEnd(const char *data, size_t length, bool atEnd)
{
    size_t end = length;
    if (!atEnd && end > 0 && data[end - 1] == '\r')
        end--;
    while (end > 0 && data[end - 1] != '\n' && data[end - 1] != '\r')
        end--;
    return end;
}

} // namespace

TextFile *openTextFile(const char *path, FileMode mode)
{
    if (!path || !path[0])
        return nullptr;
    std::string unixPath = hostUnixPath(path);
    if (unixPath.empty() || isDirectory(unixPath))
        return nullptr;
    std::string tempPath;
    FILE *stream = nullptr;
    if (mode == FileMode::read) {
        stream = fopen(unixPath.c_str(), "rb");
    } else if (mode == FileMode::write) {
        stream = fopen(unixPath.c_str(), "wb");
    } else if (mode == FileMode::create) {
        stream = fopen(unixPath.c_str(), "wbx");
    } else {
        tempPath = unixPath + ".hop-new";
        stream = fopen(tempPath.c_str(), "wb");
    }
    if (!stream)
        return nullptr;
    auto *file = new TextFile{stream, mode, unixPath, tempPath, false, {}, 0, 0};
    host.files.push_back(file);
    return file;
}

char *readTextLine(TextFile *file, char *buf, int size, int *stored)
{
    if (!isOpenFile(file) || file->mode != FileMode::read || size < 2)
        return nullptr;
    const size_t room = static_cast<size_t>(size - 1);
    size_t length = 0;
    while (length < room && fillReadAhead(file)) {
        const char *run = file->data.data() + file->position;
        size_t want = std::min(file->length - file->position, room - length);
        size_t span = copyToLineEnd(buf + length, run, want);
        length += span;
        file->position += span;
        if (span < want) {  // CR LF, LF and a lone CR each end the line
            char c = file->data[file->position++];
            if (c == '\r' && fillReadAhead(file) && file->data[file->position] == '\n')
                file->position++;
            buf[length++] = '\n';
            break;
        }
    }
    if (stored)
        *stored = static_cast<int>(length);
    if (length == 0)
        return nullptr;
    buf[length] = '\0';
    return buf;
}

int viewTextLines(TextFile *file, const char **text, bool *cut)
{
    *cut = false;
    if (!isOpenFile(file) || file->mode != FileMode::read)
        return 0;
    // The line begun but not ended goes to the front; the rest is filled.
    const size_t size = host.readAhead;
    file->data.resize(size);
    char *data = file->data.data();
    size_t kept = file->length - file->position;
    if (kept > 0 && file->position > 0)
        memmove(data, data + file->position, kept);
    file->length = kept;
    file->position = 0;
    while (!file->atEnd && file->length < size) {
        size_t got = fread(data + file->length, 1, size - file->length, file->stream);
        if (got == 0)
            file->atEnd = true;
        file->length += got;
    }
    size_t end = wholeLinesEnd(data, file->length, file->atEnd);
    if (end == 0) {  // the last line, or a piece of one longer than the buffer
        end = file->length;
        if (!file->atEnd) {
            *cut = true;
            if (data[end - 1] == '\r')
                end--;  // its LF may follow: the CR goes with the next piece
        }
    }
    file->position = end;
    *text = data;
    return static_cast<int>(end);
}

int writeText(TextFile *file, const char *text)
{
    if (!isOpenFile(file) || file->mode == FileMode::read || !text)
        return -1;
    bool before = file->failed;
    file->failed = false;
    putFileChars(file, text, strlen(text));
    bool failedNow = file->failed;
    file->failed = before || failedNow;
    return failedNow ? -1 : 0;
}

int printFile(TextFile *file, const char *format, ...)
{
    if (!isOpenFile(file) || file->mode == FileMode::read)
        return -1;
    bool before = file->failed;
    file->failed = false;
    va_list args;
    va_start(args, format);
    formatTo(sinkToFile, file, format, args);
    va_end(args);
    bool failedNow = file->failed;
    file->failed = before || failedNow;
    return failedNow ? -1 : 0;
}

int closeTextFile(TextFile *file)
{
    if (!isOpenFile(file))
        return -1;
    forgetFile(file);
    bool failed = file->failed;
    if (fflush(file->stream) != 0)
        failed = true;
    if (fclose(file->stream) != 0)
        failed = true;
    if (file->mode == FileMode::replace) {
        if (failed || rename(file->tempPath.c_str(), file->unixPath.c_str()) != 0) {
            remove(file->tempPath.c_str());
            failed = true;
        }
    }
    delete file;
    return failed ? -1 : 0;
}

void discardTextFile(TextFile *file)
{
    if (!isOpenFile(file))
        return;
    forgetFile(file);
    fclose(file->stream);
    if (file->mode == FileMode::replace)
        remove(file->tempPath.c_str());
    delete file;
}

void removeOldFiles(const char *folder, const char *prefix, const char *suffix, long ageSeconds)
{
    std::string unixFolder = hostUnixPath(*folder ? folder : ".");
    DIR *dir = unixFolder.empty() ? nullptr : opendir(unixFolder.c_str());
    if (!dir)
        return;
    std::string head = prefix, tail = suffix;
    time_t now = time(nullptr);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= head.size() + tail.size() || !equalIgnoringCase(name.substr(0, head.size()), head) ||
            !equalIgnoringCase(name.substr(name.size() - tail.size()), tail) ||
            name.find_first_not_of("0123456789-", head.size()) != name.size() - tail.size())
            continue;
        std::string path = unixFolder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime >= ageSeconds)
            remove(path.c_str());
    }
    closedir(dir);
}

bool fileExists(const char *path)
{
    if (!path || !path[0])
        return false;
    std::string unixPath = hostUnixPath(path);
    struct stat info;
    return !unixPath.empty() && stat(unixPath.c_str(), &info) == 0;
}

bool directoryExists(const char *path)
{
    if (!path || !path[0])
        return false;
    std::string unixPath = hostUnixPath(path);
    struct stat info;
    return !unixPath.empty() && stat(unixPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- characters of names ------------------------------------------------------------

// A model of NT's rule for the scripts the tests use: Latin-1 and Latin
// Extended-A, Greek, Cyrillic, Armenian and the full-width Latin letters
// fold to their upper case; dotless i, long s and final sigma keep theirs, as
// under Wine.
unsigned caseFoldOf(unsigned c)
{
    // Pairs of an upper-case letter and the lower-case one after it, the
    // upper one at an even or at an odd code point.
    auto evenUpper = [](unsigned c) { return c % 2 == 1 ? c - 1 : c; };
    auto oddUpper = [](unsigned c) { return c % 2 == 0 ? c - 1 : c; };
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) ||
        (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
        return evenUpper(c);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return oddUpper(c);
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0x561 && c <= 0x586)
        return c - 0x30;
    switch (c) {
    case 0x3AC: return 0x386;
    case 0x3AD: return 0x388;
    case 0x3AE: return 0x389;
    case 0x3AF: return 0x38A;
    case 0x3CC: return 0x38C;
    case 0x3CD: return 0x38E;
    case 0x3CE: return 0x38F;
    default: return c;
    }
}

// The ANSI code page of the host is taken to be 1252, as under Wine here.
bool textFromAnsi(char *out, int size, const char *text)
{
    static const unsigned short high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string utf8;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        unsigned c = *p >= 0x80 && *p < 0xA0 ? high[*p - 0x80] : *p;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (size < 1)
        return false;
    if (utf8.size() + 1 > static_cast<size_t>(size)) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

bool toBatchText(char *out, int size, const char *text)
{
    if (host.batchAsciiOnly)
        for (const char *p = text; *p; p++)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
    size_t length = strlen(text);
    if (length + 1 > static_cast<size_t>(size))
        return false;
    memcpy(out, text, length + 1);
    return true;
}

bool shortPathOf(char *out, int size, const char *path)
{
    std::string shortPath = path;
    for (const auto &entry : host.shortPaths)
        if (entry.first == path)
            shortPath = entry.second;
    if (shortPath.size() + 1 > static_cast<size_t>(size))
        return false;
    memcpy(out, shortPath.c_str(), shortPath.size() + 1);
    return true;
}

int batchCodePage() { return host.batchAsciiOnly ? 437 : 65001; }

// ---- drives and directories -----------------------------------------------------------

int getDriveNumber() { return host.currentDrive; }

int selectDrive(int drive)
{
    if (drive < 1 || drive > DRIVE_COUNT || host.drives[drive].unixRoot.empty())
        return -1;
    // As on NT, the drive's own directory is entered; it may have gone.
    if (!isDirectory(hostUnixPath(host.drives[drive].current.c_str())))
        return -1;
    host.currentDrive = drive;
    return 0;
}

int enterDirectory(const char *path)
{
    char absolute[HOP_PATH_SIZE];
    if (!path || !absolutePath(absolute, path, HOP_PATH_SIZE))
        return -1;
    int drive = absolute[0] - 'A' + 1;
    if (!isDirectory(hostUnixPath(absolute)))
        return -1;
    host.drives[drive].current = absolute;
    host.currentDrive = drive;
    return 0;
}

char *getWorkingDirectory(char *buf, int size)
{
    const std::string &current = host.drives[host.currentDrive].current;
    if (!buf || static_cast<int>(current.size()) + 1 > size)
        return nullptr;
    memcpy(buf, current.c_str(), current.size() + 1);
    return buf;
}

bool workingDirectoryIsGone() { return false; }

char *absolutePath(char *buf, const char *path, int size)
{
    if (!path || size <= 0)
        return nullptr;
    int drive = host.currentDrive;
    const char *rest = path;
    if (path[0] && path[1] == ':') {
        if (!isLetter(path[0]))
            return nullptr;
        drive = upperAscii(path[0]) - 'A' + 1;
        rest = path + 2;
    }
    std::vector<char> out(static_cast<size_t>(size));
    if (resolvePath(out.data(), size, host.drives[drive].current.c_str(), rest, '\\') != 0)
        return nullptr;
    size_t length = strlen(out.data());
    if (!buf) {
        buf = static_cast<char *>(allocMemory(length + 1));
        if (!buf)
            return nullptr;
    }
    memcpy(buf, out.data(), length + 1);
    return buf;
}

// ---- directory listing ------------------------------------------------------------------

namespace {

static_assert(sizeof(Listing *) <= HOP_FIND_STATE_SIZE, "listing handle must fit DirEntry");

Listing *listingOf(const DirEntry *entry)
{
    Listing *listing;
    memcpy(&listing, entry->state, sizeof listing);
    return host.listings.count(listing) ? listing : nullptr;
}

void setListing(DirEntry *entry, Listing *listing)
{
    memcpy(entry->state, &listing, sizeof listing);
}

// DOS wildcards, ignoring ASCII case: '*' any run, '?' one character;
// "*.*" also matches names without a dot.
bool matchesPattern(const char *name, const char *pattern)
{
    if (strcmp(pattern, "*.*") == 0 || strcmp(pattern, "*") == 0)
        return true;
    if (!*pattern)
        return !*name;
    if (*pattern == '*')
        return matchesPattern(name, pattern + 1) || (*name && matchesPattern(name + 1, pattern));
    if (!*name)
        return false;
    if (*pattern != '?' && upperAscii(*pattern) != upperAscii(*name))
        return false;
    return matchesPattern(name + 1, pattern + 1);
}

// Attributes as Wine reports them; false for an entry Wine leaves out
// (a dangling link or a link loop).
bool attributesOf(const std::string &unixPath, const char *name, unsigned *attributes)
{
    struct stat info;
    if (lstat(unixPath.c_str(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        if (stat(unixPath.c_str(), &info) != 0)
            return false;
        *attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY | ATTR_REPARSE_POINT : 0x20u;
    } else {
        *attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY : 0x20u;
    }
    if (name[0] == '.')
        *attributes |= ATTR_HIDDEN;
    return true;
}

bool fillEntry(DirEntry *entry, Listing *listing)
{
    if (listing->next >= listing->entries.size())
        return false;
    const auto &[name, attributes] = listing->entries[listing->next++];
    entry->attributes = attributes;
    memcpy(entry->name, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

int findFirstEntry(const char *pattern, DirEntry *entry)
{
    setListing(entry, nullptr);
    if (!pattern)
        return 1;
    std::string text = pattern;
    size_t separator = text.find_last_of("\\/");
    std::string dirPart;
    std::string namePart;
    if (separator == std::string::npos) {
        size_t driveLength = text.size() >= 2 && text[1] == ':' ? 2 : 0;
        dirPart = text.substr(0, driveLength);
        namePart = text.substr(driveLength);
    } else {
        dirPart = text.substr(0, separator);
        namePart = text.substr(separator + 1);
        if (dirPart.empty() || dirPart.back() == ':')
            dirPart += '\\';
    }
    char directory[HOP_PATH_SIZE];
    if (!absolutePath(directory, dirPart.c_str(), HOP_PATH_SIZE))
        return 1;
    std::string unixDir = hostUnixPath(directory);
    DIR *handle = unixDir.empty() ? nullptr : opendir(unixDir.c_str());
    if (!handle)
        return 1;
    auto *listing = new Listing;
    while (dirent *item = readdir(handle)) {
        const char *name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        unsigned attributes;
        if (strlen(name) + 1 > static_cast<size_t>(HOP_NAME_SIZE) ||
            !matchesPattern(name, namePart.c_str()) ||
            !attributesOf(unixDir + "/" + name, name, &attributes))
            continue;
        listing->entries.emplace_back(name, attributes);
    }
    closedir(handle);
    std::sort(listing->entries.begin(), listing->entries.end(), [](const auto &a, const auto &b) {
        const std::string &x = a.first;
        const std::string &y = b.first;
        for (size_t i = 0; i < x.size() && i < y.size(); i++)
            if (upperAscii(x[i]) != upperAscii(y[i]))
                return static_cast<unsigned char>(upperAscii(x[i])) <
                       static_cast<unsigned char>(upperAscii(y[i]));
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    bool root = strlen(directory) == 3;
    if (!root) {  // below a root "." and ".." come first, as on NT
        for (const char *dots : {"..", "."})
            if (matchesPattern(dots, namePart.c_str()))
                listing->entries.insert(listing->entries.begin(), {dots, ATTR_DIRECTORY});
    }
    host.listings.insert(listing);
    setListing(entry, listing);
    return fillEntry(entry, listing) ? 0 : 1;
}

int findNextEntry(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    return listing && fillEntry(entry, listing) ? 0 : 1;
}

void endFind(DirEntry *entry)
{
    Listing *listing = entry ? listingOf(entry) : nullptr;
    if (listing) {
        host.listings.erase(listing);
        delete listing;
    }
    if (entry)
        setListing(entry, nullptr);
}

// The host build lists every directory when the walk asks for it.
void beginListAhead(DescentTest) {}
void endListAhead() {}

// ---- environment and own name ---------------------------------------------------------

const char *getEnvValue(const char *name)
{
    if (!name)
        return nullptr;
    for (const auto &[key, value] : host.environment)
        if (equalIgnoringCase(key, name))
            return value.c_str();
    return nullptr;
}

const char *getInvocationName() { return host.invocationName.c_str(); }

unsigned getProcessNumber() { return static_cast<unsigned>(getpid()); }

int getDosVersion() { return 0; }

// ---- standard streams -------------------------------------------------------------------

void putLine(const char *text)
{
    writeStreamText(1, text, strlen(text));
    writeStream(1, "\r\n", 2);
}

void printOut(const char *format, ...)
{
    int fd = 1;
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &fd, format, args);
    va_end(args);
}

void printErr(const char *format, ...)
{
    int fd = 2;
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &fd, format, args);
    va_end(args);
}

// ---- console progress -----------------------------------------------------------------

bool standardOutputIsConsole() { return host.capture ? host.console : isatty(1) != 0; }

unsigned long clockMilliseconds()
{
    if (host.clockStep)
        return host.fakeClock += host.clockStep;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec) * 1000UL +
           static_cast<unsigned long>(now.tv_nsec / 1000000);
}

void putPartialLine(const char *text) { writeStreamText(1, text, strlen(text)); }

// ---- clock and locks ------------------------------------------------------------------------

// A lock is flock's on the lock file's Unix path: unlike fcntl's, two
// descriptors of one process exclude each other, so a test can hold a lock
// against the program it runs.
struct FileLock {
    int fd;
};

namespace {

struct LockControls {
    unsigned long fixedTime = 0;                 // 0: the real clock
    unsigned long waitLimit = ~0UL;              // the most lockFile waits
    std::vector<FileLock *> held;
};

LockControls lockControls;

void releaseLocks()
{
    for (FileLock *lock : lockControls.held) {
        close(lock->fd);
        delete lock;
    }
    lockControls.held.clear();
}

} // namespace

unsigned long currentTime()
{
    if (lockControls.fixedTime)
        return lockControls.fixedTime;
    time_t now = time(nullptr);
    return now > 0 ? static_cast<unsigned long>(now) : 0;
}

FileLock *lockFile(const char *path, unsigned long waitMilliseconds)
{
    std::string unixPath = path && path[0] ? hostUnixPath(path) : "";
    if (unixPath.empty())
        return nullptr;
    int fd = open(unixPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    unsigned long wait = std::min(waitMilliseconds, lockControls.waitLimit);
    unsigned long waited = 0;
    for (unsigned long pause = 1;; pause = pause < 8 ? pause * 2 : 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            auto *lock = new FileLock{fd};
            lockControls.held.push_back(lock);
            return lock;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait)
            break;
        usleep(static_cast<useconds_t>(pause * 1000));
        waited += pause;
    }
    close(fd);
    return nullptr;
}

void unlockFile(FileLock *lock)
{
    auto &held = lockControls.held;
    auto found = std::find(held.begin(), held.end(), lock);
    if (found == held.end())
        return;
    held.erase(found);
    close(lock->fd);
    delete lock;
}

void hostSetTime(unsigned long seconds) { lockControls.fixedTime = seconds; }

void hostLimitLockWait(unsigned long milliseconds) { lockControls.waitLimit = milliseconds; }

int hostHeldLocks() { return static_cast<int>(lockControls.held.size()); }

// ---- memory and exit ----------------------------------------------------------------------

void *allocMemory(size_t size)
{
    void *block = malloc(size ? size : 1);
    if (block)
        host.blocks.insert(block);
    return block;
}

void freeMemory(void *block)
{
    if (!block)
        return;
    host.blocks.erase(block);
    free(block);
}

namespace {

void closeAllFiles()
{
    while (!host.files.empty()) {
        TextFile *file = host.files.back();
        if (file->mode == FileMode::replace)
            discardTextFile(file);
        else
            closeTextFile(file);
    }
}

} // namespace

void exitProgram(int status)
{
    closeAllFiles();
    if (host.exitHook)
        host.exitHook(status);
    _exit(status);
}

// ---- the test controls ------------------------------------------------------------------------

int hostMapDrive(char letter, const char *unixDir)
{
    if (!isLetter(letter))
        return -1;
    int drive = upperAscii(letter) - 'A' + 1;
    Drive &target = host.drives[drive];
    if (!unixDir || !unixDir[0]) {
        target.unixRoot.clear();
        target.current = rootOf(drive);
        return 0;
    }
    if (!isDirectory(unixDir))
        return -1;
    std::string root = unixDir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        root.clear();  // components are appended as "/NAME"
    target.unixRoot = root.empty() ? "/" : root;
    target.current = rootOf(drive);
    return 0;
}

int hostSetCurrent(const char *dosPath) { return enterDirectory(dosPath); }

std::string hostUnixPath(const char *dosPath)
{
    char absolute[HOP_PATH_SIZE * 4];
    if (!dosPath || !absolutePath(absolute, dosPath, static_cast<int>(sizeof absolute)))
        return "";
    int drive = absolute[0] - 'A' + 1;
    std::string path = host.drives[drive].unixRoot;
    if (path.empty())
        return "";
    if (path == "/")
        path.clear();
    const char *p = absolute + 3;  // past "C:\"
    while (*p) {
        const char *end = strchr(p, '\\');
        std::string component = end ? std::string(p, end) : std::string(p);
        bool last = !end || !end[1];
        std::string found = findEntryName(path.empty() ? "/" : path, component);
        if (found.empty() && !last)
            return "";
        path += "/" + (found.empty() ? component : found);
        p = end ? end + 1 : p + component.size();
    }
    return path.empty() ? "/" : path;
}

void hostSetEnv(const char *name, const char *value)
{
    for (auto &[key, current] : host.environment)
        if (equalIgnoringCase(key, name)) {
            current = value;
            return;
        }
    host.environment.emplace_back(name, value);
}

void hostClearEnv() { host.environment.clear(); }

void hostLoadProcessEnvironment()
{
    for (char **entry = environ; entry && *entry; entry++) {
        const char *equals = strchr(*entry, '=');
        if (equals && equals != *entry)
            hostSetEnv(std::string(*entry, static_cast<size_t>(equals - *entry)).c_str(), equals + 1);
    }
}

void hostSetInvocationName(const char *name) { host.invocationName = name ? name : ""; }

void hostSetExitHook(HostExitHook hook) { host.exitHook = hook; }

void hostCaptureOutput(bool capture) { host.capture = capture; }

void hostSetConsole(bool console) { host.console = console; }

void hostSetClockStep(unsigned long milliseconds)
{
    host.clockStep = milliseconds;
    host.fakeClock = 0;
}

std::string hostTakeStdout() { return std::exchange(host.capturedOut, std::string()); }

std::string hostTakeStderr() { return std::exchange(host.capturedErr, std::string()); }

int hostOpenBlocks() { return static_cast<int>(host.blocks.size()); }

int hostOpenFiles() { return static_cast<int>(host.files.size() + host.listings.size()); }

void hostReset()
{
    closeAllFiles();
    for (Listing *listing : host.listings)
        delete listing;
    host.listings.clear();
    for (void *block : host.blocks)
        free(block);
    host.blocks.clear();
    resetDrives();
    host.environment.clear();
    host.invocationName = DEFAULT_INVOCATION_NAME;
    host.exitHook = nullptr;
    host.capture = false;
    host.capturedOut.clear();
    host.capturedErr.clear();
    host.console = false;
    host.clockStep = 0;
    host.fakeClock = 0;
    host.readAhead = READ_AHEAD;
    host.batchAsciiOnly = false;
    host.shortPaths.clear();
    releaseLocks();
    lockControls.fixedTime = 0;
    lockControls.waitLimit = ~0UL;
}

void hostSetBatchAsciiOnly(bool asciiOnly) { host.batchAsciiOnly = asciiOnly; }

void hostSetShortPath(const char *longPath, const char *shortPath)
{
    host.shortPaths.emplace_back(longPath, shortPath);
}

void hostSetReadAhead(size_t size)
{
    const size_t least = static_cast<size_t>(HOP_LINE_SIZE);
    host.readAhead = size < least ? least : size;
}

#endif  // HOP_PLATFORM_HOST
