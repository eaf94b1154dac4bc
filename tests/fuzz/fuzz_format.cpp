// Fuzzes the formatter. Byte 0 is the buffer size; then come a format text
// and a pool of argument bytes, split at the first zero byte. Each
// conversion of the format is formatted on its own with arguments taken
// from the pool, and compared with the C library's snprintf wherever the
// two define the same output (%s %c %d %% with '-', width, precision).
#include <climits>
#include <cstring>

#include "fuzz_common.h"
#include "platform/platform.h"

namespace {

struct Pool {
    const uint8_t *data;
    size_t size;
    size_t at;

    int nextInt()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++)
            value = value << 8 | (at < size ? data[at++] : 0);
        // Mostly small numbers, so that widths stay printable; sometimes
        // the extremes.
        switch (value >> 30) {
        case 0: return static_cast<int>(value % 64);
        case 1: return -static_cast<int>(value % 64);
        case 2: return static_cast<int>(value % 4096) - 2048;
        default: return value & 1 ? INT_MIN : INT_MAX;
        }
    }
    std::string nextText()
    {
        size_t length = at < size ? data[at++] % 48 : 0;
        std::string text;
        while (text.size() < length && at < size)
            text += static_cast<char>(data[at++] ? data[at - 1] : 'z');
        return text;
    }
};

// One conversion as the formatter reads it: '%', '-' flags, width and
// precision (digits or '*'), and the conversion character.
struct Conversion {
    std::string text;
    int stars;
    bool precision;
    char conversion;  // '\0': the format ended inside it
    bool otherFlags;  // a flag that only the C library knows ('0', '+', ...)
};

Conversion readConversion(const std::string &format, size_t &at)
{
    Conversion c{"%", 0, false, '\0', false};
    at++;
    while (at < format.size() && format[at] == '-')
        c.text += format[at++];
    auto readNumber = [&] {
        if (at < format.size() && format[at] == '*') {
            c.text += format[at++];
            c.stars++;
            return;
        }
        size_t digits = 0;
        while (at < format.size() && format[at] >= '0' && format[at] <= '9' && digits < 4) {
            c.otherFlags |= digits == 0 && format[at] == '0';
            c.text += format[at++];
            digits++;
        }
    };
    readNumber();
    if (at < format.size() && format[at] == '.') {
        c.text += format[at++];
        c.precision = true;
        readNumber();
    }
    if (at < format.size())
        c.conversion = format[at++];
    c.text += c.conversion;
    return c;
}

void compare(int bufferSize, const Conversion &c, const char *ours, int oursLength,
             const char *theirs, int theirsLength)
{
    bool comparable = !c.otherFlags &&
                      (c.conversion == 's' || c.conversion == 'c' ||
                       (c.conversion == 'd' && !c.precision) ||
                       (c.conversion == '%' && c.text == "%%"));
    if (!comparable)
        return;
    FUZZ_CHECK(oursLength == theirsLength);
    if (bufferSize == 0)
        return;  // nothing written, not even a terminator
    FUZZ_CHECK(strcmp(ours, theirs) == 0);
    FUZZ_CHECK(static_cast<int>(strlen(ours)) < bufferSize);
}

void formatOne(int bufferSize, const Conversion &c, Pool &pool)
{
    int a = c.stars > 0 ? pool.nextInt() : 0;
    int b = c.stars > 1 ? pool.nextInt() : 0;
    // A field of some billion blanks (or zeros, for the C library's %.Nd)
    // is no use to anyone: keep widths and those precisions printable. The
    // extremes still reach the formatter as precisions of %s.
    bool precisionStar = c.precision && c.text.find(".*") != std::string::npos;
    bool widthStar = c.stars == 2 || (c.stars == 1 && !precisionStar);
    auto printable = [](int n) { return n > 100000 || n < -100000 ? n % 1000 : n; };
    if (widthStar || c.conversion != 's')
        a = printable(a);
    if (c.conversion != 's')
        b = printable(b);
    std::vector<char> ours(static_cast<size_t>(bufferSize) + 1, '?');
    std::vector<char> theirs(static_cast<size_t>(bufferSize) + 1, '?');
    const char *format = c.text.c_str();
    int oursLength = 0, theirsLength = 0;
    std::string text;
    int value = 0;
    if (c.conversion == 's')
        text = pool.nextText();
    else if (c.conversion == 'c' || c.conversion == 'd')
        value = pool.nextInt();
    const size_t size = static_cast<size_t>(bufferSize);

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
#define BOTH(...)                                                        \
    do {                                                                 \
        oursLength = formatText(ours.data(), bufferSize, __VA_ARGS__);   \
        theirsLength = snprintf(theirs.data(), size, __VA_ARGS__);       \
    } while (0)
    bool isText = c.conversion == 's';
    bool isValue = c.conversion == 'c' || c.conversion == 'd';
    if (isText && c.stars == 0) BOTH(format, text.c_str());
    else if (isText && c.stars == 1) BOTH(format, a, text.c_str());
    else if (isText && c.stars == 2) BOTH(format, a, b, text.c_str());
    else if (isValue && c.stars == 0) BOTH(format, value);
    else if (isValue && c.stars == 1) BOTH(format, a, value);
    else if (isValue && c.stars == 2) BOTH(format, a, b, value);
    else if (c.conversion == '%' && c.stars == 0) BOTH(format, 0);
    else return;  // a conversion the formatter writes as it stands: nothing to feed
#undef BOTH
#pragma clang diagnostic pop
    FUZZ_CHECK(ours[size] == '?');  // never past the buffer
    FUZZ_CHECK(bufferSize == 0 || memchr(ours.data(), '\0', size) != nullptr);
    compare(bufferSize, c, ours.data(), oursLength, theirs.data(), theirsLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int bufferSize = data[0] % 80;
    const uint8_t *rest = data + 1;
    size_t restSize = size - 1;
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(rest, 0, restSize));
    size_t formatSize = zero ? static_cast<size_t>(zero - rest) : restSize;
    std::string format(reinterpret_cast<const char *>(rest), formatSize);
    Pool pool{zero ? zero + 1 : rest + restSize, zero ? restSize - formatSize - 1 : 0, 0};

    // Literal runs through the formatter whole: no conversion, no argument.
    for (size_t at = 0; at < format.size();) {
        if (format[at] != '%') {
            size_t end = format.find('%', at);
            std::string run = format.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::vector<char> out(static_cast<size_t>(bufferSize) + 1, '?');
            int length = formatText(out.data(), bufferSize, "%s", run.c_str());
            FUZZ_CHECK(length == static_cast<int>(run.size()));
            FUZZ_CHECK(out[static_cast<size_t>(bufferSize)] == '?');
            if (bufferSize > 0)
                FUZZ_CHECK(run.compare(0, static_cast<size_t>(bufferSize - 1), out.data()) == 0);
            at = end == std::string::npos ? format.size() : end;
            continue;
        }
        Conversion c = readConversion(format, at);
        if (c.conversion == '\0')
            break;
        formatOne(bufferSize, c, pool);
    }
    return 0;
}
