// The temporary files of replacements (FileMode::replace) on every build:
// the name beside the old file that each system gives them (OS_TEMP_MARK),
// and the sweep of those that processes which ended before putting them in
// place left behind, over the folder and process primitives of os.h.
#include "platform/os.h"
#include "platform/pathops.h"

namespace {

// Appends text to temp (HOP_TEMP_PATH_SIZE bytes); false when it does not fit.
bool appendToTemp(char *temp, const char *text)
{
    return appendText(temp, HOP_TEMP_PATH_SIZE, text) == 0;
}

// The temporary name of path (see TempMark) into temp, without its owner's
// number; false when path has no file name (the extension styles) or the
// name does not fit.
bool markTemporaryName(char *temp, const char *path)
{
    if constexpr (OS_TEMP_MARK == TempMark::suffix) {
        return copyText(temp, HOP_TEMP_PATH_SIZE, path) == 0 && appendToTemp(temp, OS_TEMP_SUFFIX);
    } else {
        constexpr bool first = OS_TEMP_MARK == TempMark::extensionFirst;
        NameParts parts = namePartsOf(path);
        int length = parts.length;
        int dot = parts.dot;
        // What the mark adds: ".~" without an extension, '~' in front of an
        // extension too short to mark, nothing when a character is marked.
        int added = dot < 0 ? 2 : length - dot - 1 < (first ? 3 : 1) ? 1 : 0;
        if (length == parts.start || length + added + 1 > HOP_TEMP_PATH_SIZE)
            return false;
        __builtin_memcpy(temp, path, static_cast<size_t>(length) + 1);
        if (added == 0) {
            char &mark = temp[first ? dot + 1 : length - 1];
            mark = mark == '~' ? '$' : '~';
        } else if (added == 2) {
            temp[length] = '.';
            temp[length + 1] = '~';
            temp[length + 2] = '\0';
        } else {
            for (int i = length; i > dot; i--)
                temp[i + 1] = temp[i];
            temp[dot + 1] = '~';
        }
        return true;
    }
}

// The number of the process that owns name as a temporary file of this
// system's naming: in the suffix style one of the file base's (base of
// baseLength characters, OS_TEMP_SUFFIX, the number); in the extension
// styles one of any file's (".~" or ".$" somewhere, then OS_TEMP_OWNER_MARK
// and the number). The number has at most ten digits. 0 when name is none.
unsigned long temporaryOwner(const char *name, const char *base, int baseLength)
{
    int length = textLength(name);
    int digits = length;  // where the number begins
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        digits--;
    if (digits == length || length - digits > 10)
        return 0;
    if constexpr (OS_TEMP_MARK == TempMark::suffix) {
        int suffixLength = textLength(OS_TEMP_SUFFIX);
        if (digits != baseLength + suffixLength)
            return 0;
        for (int i = 0; i < digits; i++)
            if (name[i] != (i < baseLength ? base[i] : OS_TEMP_SUFFIX[i - baseLength]))
                return 0;
    } else {
        int markLength = textLength(OS_TEMP_OWNER_MARK);
        int markStart = digits - markLength;
        if (markStart < 0)
            return 0;
        for (int i = 0; i < markLength; i++)
            if (name[markStart + i] != OS_TEMP_OWNER_MARK[i])
                return 0;
        bool marked = false;
        for (int i = 0; i + 1 < markStart; i++)
            if (name[i] == '.' && (name[i + 1] == '~' || name[i + 1] == '$'))
                marked = true;
        if (!marked)
            return 0;
    }
    unsigned long owner = 0;
    for (int i = digits; i < length; i++)
        owner = owner * 10 + static_cast<unsigned long>(name[i] - '0');
    return owner;
}

// One sweep: the folder listed (of folderLength characters), the paths of
// the files replaced (those in other folders are passed over), and this
// process's number.
struct Sweep {
    const char *folder;
    int folderLength;
    const char *const *paths;
    int count;
    unsigned long self;
};

// Systems whose temporary names hold no owner's number (DOS, the host
// build) have neither osListFolder nor osProcessRuns: nothing here calls them.
constexpr bool SWEEPS = OS_TEMP_OWNER_MARK != nullptr;

void removeIfStale(void *context, const FolderEntry &entry)
{
    const Sweep &sweep = *static_cast<const Sweep *>(context);
    if (!SWEEPS || !entry.file)
        return;
    unsigned long owner = 0;
    for (int i = 0; i < sweep.count && owner == 0; i++) {
        const char *path = sweep.paths[i];
        int nameStart = nameStartOf(path);
        if (nameStart == sweep.folderLength &&
            __builtin_memcmp(path, sweep.folder, static_cast<size_t>(nameStart)) == 0)
            owner = temporaryOwner(entry.name, path + nameStart, textLength(path + nameStart));
    }
    if (owner == 0 || owner == sweep.self)
        return;
    if constexpr (SWEEPS)
        if (osProcessRuns(static_cast<unsigned>(owner)))
            return;
    char stale[HOP_TEMP_PATH_SIZE];
    int nameLength = textLength(entry.name);
    if (sweep.folderLength + nameLength + 1 > HOP_TEMP_PATH_SIZE)
        return;
    __builtin_memcpy(stale, sweep.folder, static_cast<size_t>(sweep.folderLength));
    __builtin_memcpy(stale + sweep.folderLength, entry.name, static_cast<size_t>(nameLength) + 1);
    osRemoveFile(stale);
}

// Deletes the temporary files beside path that processes which ended
// (killed before they could put them in place) left behind, in one listing
// of its folder: in the extension styles every one in the folder; in the
// suffix style those of path and of the count - 1 files after it that are in
// the same folder. One still open for writing, even by a run on another
// machine, cannot be deleted and stays on NT; a process of another user
// counts as running on POSIX.
void sweepStaleTemporaries(const char *const *paths, int count)
{
    int nameStart = nameStartOf(paths[0]);
    char folder[HOP_TEMP_PATH_SIZE];
    __builtin_memcpy(folder, paths[0], static_cast<size_t>(nameStart));
    folder[nameStart] = '\0';
    Sweep sweep{folder, nameStart, paths, count, getProcessNumber()};
    if constexpr (SWEEPS)
        osListFolder(folder, removeIfStale, &sweep);
}

} // namespace

bool appendNumber(char *text, int size, unsigned long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    int length = textLength(text);
    if (length + count + 1 > size)
        return false;
    for (int i = 0; i < count; i++)
        text[length + i] = digits[count - 1 - i];
    text[length + count] = '\0';
    return true;
}

bool beginReplacement(char *temp, const char *path)
{
    if constexpr (OS_READIES_REPLACEMENTS)
        if (!osReadyReplacement(path))
            return false;
    if (!markTemporaryName(temp, path))
        return false;
    if constexpr (OS_TEMP_OWNER_MARK != nullptr) {
        if (!appendToTemp(temp, OS_TEMP_OWNER_MARK) ||
            !appendNumber(temp, HOP_TEMP_PATH_SIZE, getProcessNumber()))
            return false;
        // The extension styles sweep the folder once a run, at its first
        // replacement; the suffix style when asked (removeStaleReplacements).
        if constexpr (OS_TEMP_MARK != TempMark::suffix) {
            static bool swept = false;
            if (!swept) {
                swept = true;
                sweepStaleTemporaries(&path, 1);
            }
        }
    }
    return true;
}

void removeStaleReplacements(const char *const *paths, int count)
{
    if constexpr (OS_TEMP_MARK == TempMark::suffix && OS_TEMP_OWNER_MARK != nullptr)
        if (count > 0 && paths[0][0])
            sweepStaleTemporaries(paths, count);
}
