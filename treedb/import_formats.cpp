// The line readers of the history files that -import takes
// (import_formats.h), and where each tool keeps its file.
#include "treedb/import_formats.h"

#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/text.h"

namespace {

const char *const FORMAT_NAMES[IMPORT_FORMATS] = {"zoxide", "autojump", "z", "fasd"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A path of a line: any that is not empty (whether hop can record it is the
// merge's question: a UNC path is still a line of the format).
bool isPath(const char *path) { return path[0] != '\0'; }

// The decimal number that text holds from begin to end, whole (an optional
// '-', digits with an optional fraction, an optional exponent), in
// hundredths into *score: at most IMPORT_SCORE_MAX, 0 when negative. Digits
// are taken one by one where the decimal point falls after the exponent,
// so no floating point is needed.
bool readScore(const char *begin, const char *end, unsigned long *score)
{
    const char *p = begin;
    bool negative = p < end && *p == '-';
    if (negative)
        p++;
    const char *digits = p;
    int integerDigits = 0, allDigits = 0;
    while (p < end && isDigit(*p)) {
        p++;
        integerDigits++;
    }
    const char *fraction = p;
    if (p < end && *p == '.') {
        fraction = ++p;
        while (p < end && isDigit(*p))
            p++;
    }
    allDigits = integerDigits + static_cast<int>(p - fraction);
    if (allDigits == 0)
        return false;
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        bool down = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            p++;
        if (p == end || !isDigit(*p))
            return false;
        for (; p < end && isDigit(*p); p++)
            if (exponent < 1000)
                exponent = exponent * 10 + (*p - '0');
        if (down)
            exponent = -exponent;
    }
    if (p != end)
        return false;
    // The value's digits d[0..allDigits) with the point after
    // integerDigits + exponent of them; hundredths take two more.
    long wanted = integerDigits + exponent + 2;
    unsigned long value = 0;
    bool capped = false;
    for (long i = 0; i < wanted && !capped; i++) {
        int digit = 0;
        if (i < allDigits) {
            char c = i < integerDigits ? digits[i] : fraction[i - integerDigits];
            digit = c - '0';
        }
        if (value > (IMPORT_SCORE_MAX - static_cast<unsigned long>(digit)) / 10)
            capped = true;
        else
            value = value * 10 + static_cast<unsigned long>(digit);
    }
    *score = negative ? 0 : capped ? IMPORT_SCORE_MAX : value;
    return true;
}

// Whole seconds from begin to end into *time.
bool readTime(const char *begin, const char *end, unsigned long *time)
{
    if (begin == end)
        return false;
    unsigned long value = 0;
    for (const char *p = begin; p < end; p++) {
        if (!isDigit(*p))
            return false;
        unsigned long digit = static_cast<unsigned long>(*p - '0');
        if (value > (0xFFFFFFFFUL - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *time = value;
    return true;
}

bool readZoxideLine(char *line, ImportRecord *record)
{
    char *p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    char *number = p;
    while (*p && *p != ' ')
        p++;
    if (*p != ' ' || !readScore(number, p, &record->score))
        return false;
    record->path = p + 1;
    record->time = 0;
    return isPath(record->path);
}

bool readAutojumpLine(char *line, ImportRecord *record)
{
    char *p = line;
    while (*p && *p != '\t')
        p++;
    if (*p != '\t' || !readScore(line, p, &record->score))
        return false;
    record->path = p + 1;
    record->time = 0;
    return isPath(record->path);
}

bool readZLine(char *line, ImportRecord *record)
{
    int length = textLength(line);
    char *timeBar = nullptr, *rankBar = nullptr;
    for (char *p = line + length; p > line;) {
        if (*--p != '|')
            continue;
        if (!timeBar) {
            timeBar = p;
        } else {
            rankBar = p;
            break;
        }
    }
    if (!rankBar || !readScore(rankBar + 1, timeBar, &record->score) ||
        !readTime(timeBar + 1, line + length, &record->time))
        return false;
    *rankBar = '\0';
    record->path = line;
    return isPath(record->path);
}

// Appends the value of the environment variable name (when set and not
// empty) and then tail to out; false when it is not set or does not fit.
bool fromVariable(char *out, int size, const char *name, const char *tail)
{
    const char *value = getEnvValue(name);
    if (isEmptyText(value))
        return false;
    return copyText(out, size, value) == 0 && appendText(out, size, tail) == 0;
}

// The home directory and then tail.
bool fromHome(char *out, int size, const char *tail)
{
    return fromVariable(out, size, "HOME", tail) || fromVariable(out, size, "USERPROFILE", tail);
}

// tail with '/' as the build's separator.
const char *separated(char *buf, int size, const char *tail)
{
    if (copyText(buf, size, tail) != 0)
        return "";
    for (char *c = buf; *c; c++)
        if (*c == '/')
            *c = HOP_SEPARATOR;
    return buf;
}

// The places where a tool keeps its file, in turn: the first that holds
// one is read, else the first that the environment names is told of.
// A place that the user names (_Z_DATA) is the only one when it is set.
struct ImportPlace {
    const char *variable;  // its value begins the path; "" for the home
    const char *tail;      // the rest, '/' for the separator; nullptr ends a list
    bool only;             // when the variable is set, the file is there or nowhere
};
const ImportPlace AUTOJUMP_PLACES[] = {{"XDG_DATA_HOME", "/autojump/autojump.txt", false},
                                       {"XDG_DATA_HOME", "/autojump.txt", false},
                                       {"", "/.local/share/autojump/autojump.txt", false},
                                       {"APPDATA", "/autojump/autojump.txt", false},
                                       {"", nullptr, false}};
const ImportPlace Z_PLACES[] = {{"_Z_DATA", "", true}, {"", "/.z", false}, {"", nullptr, false}};
const ImportPlace FASD_PLACES[] = {
    {"_FASD_DATA", "", true}, {"", "/.fasd", false}, {"", nullptr, false}};

} // namespace

bool importFormatNamed(const char *name, ImportFormat *format)
{
    for (int i = 0; i < IMPORT_FORMATS; i++) {
        int length = textLength(FORMAT_NAMES[i]);
        if (textLength(name) == length && startsWithIgnoringCase(name, FORMAT_NAMES[i], length)) {
            *format = static_cast<ImportFormat>(i);
            return true;
        }
    }
    return false;
}

const char *importFormatName(ImportFormat format)
{
    return FORMAT_NAMES[static_cast<int>(format)];
}

bool importPathRecordable(const char *path)
{
    return isAbsolutePath(path) && textLength(path) < HOP_PATH_SIZE;
}

bool importFormatHasTimes(ImportFormat format)
{
    return format == ImportFormat::z || format == ImportFormat::fasd;
}

bool readImportLine(ImportFormat format, char *line, ImportRecord *record)
{
    switch (format) {
    case ImportFormat::zoxide:
        return readZoxideLine(line, record);
    case ImportFormat::autojump:
        return readAutojumpLine(line, record);
    case ImportFormat::z:
    case ImportFormat::fasd:
        return readZLine(line, record);
    }
    return false;
}

bool defaultImportFile(ImportFormat format, char *out, int size)
{
    const ImportPlace *places = format == ImportFormat::autojump ? AUTOJUMP_PLACES
                                : format == ImportFormat::z      ? Z_PLACES
                                : format == ImportFormat::fasd   ? FASD_PLACES
                                                                 : nullptr;
    bool named = false;
    char candidate[HOP_PATH_SIZE];
    char tail[40];
    for (int i = 0; places && places[i].tail; i++) {
        const char *separatedTail = separated(tail, sizeof tail, places[i].tail);
        bool formed = places[i].variable[0]
                          ? fromVariable(candidate, sizeof candidate, places[i].variable, separatedTail)
                          : fromHome(candidate, sizeof candidate, separatedTail);
        if (!formed)
            continue;
        if (fileExists(candidate) || places[i].only)
            return copyText(out, size, candidate) == 0;
        if (!named)
            named = copyText(out, size, candidate) == 0;
    }
    return named;
}
