// The one small formatter behind every formatted write of both platforms:
// %s, %c, %d, %% with the flag '-', a width and a precision ('*' reads an int).
#include "platform/platform.h"

namespace {

// Formatted text flows from formatTo in pieces through a sink callback, which gets the caller's
// context pointer. formatText pairs that engine with a TextBuffer and sinkToBuffer, so the same
// parser can fill a bounded buffer or feed an output stream. The buffer keeps counting after it is
// full, which is how truncation shows.
struct TextBuffer {
    char *out;
    int size;
    int length;  // length the whole text needs
};

void sinkToBuffer(void *context, const char *text, size_t length)
{
    auto *buffer = static_cast<TextBuffer *>(context);
    for (size_t i = 0; i < length; i++) {
        // The + 1 reserves the last byte for the terminator: with size 4 only indexes 0 to 2 are
        // filled, and with size 0 nothing is stored.
        if (buffer->length + 1 < buffer->size)
            buffer->out[buffer->length] = text[i];
        buffer->length++;
    }
}

void emitPadding(FormatSink sink, void *context, int count)
{
    static const char blanks[] = "                ";
    while (count > 0) {
        int piece = count < 16 ? count : 16;
        sink(context, blanks, static_cast<size_t>(piece));
        count -= piece;
    }
}

// Writes text of length (already cut to the precision) in a field of width.
void emitField(FormatSink sink, void *context, const char *text, int length,
               int width, bool leftAlign)
{
    int padding = width > length ? width - length : 0;
    if (!leftAlign)
        emitPadding(sink, context, padding);
    if (length > 0)
        sink(context, text, static_cast<size_t>(length));
    if (leftAlign)
        emitPadding(sink, context, padding);
}

// Widths and precisions beyond any buffer of the program are held to this.
constexpr int FIELD_MAX = 1000000;

// Advances p past what it reads. With neither '*' nor a digit it consumes nothing and returns 0,
// so an absent width means no padding.
int readNumber(const char *&p, va_list &args)
{
    if (*p == '*') {
        p++;
        int value = va_arg(args, int);
        return value < -FIELD_MAX ? -FIELD_MAX : value > FIELD_MAX ? FIELD_MAX : value;
    }
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        // Testing before multiplying bounds value at 9999999 (999999 * 10 + 9), so it can't
        // overflow; further digits are skipped but still consumed.
        if (value < FIELD_MAX)
            value = value * 10 + (*p - '0');
        p++;
    }
    return value < FIELD_MAX ? value : FIELD_MAX;
}

} // namespace

void formatTo(FormatSink sink, void *context, const char *format, va_list args)
{
    va_list ap;
    // Arguments are drawn from a copy, which needs its own va_end, so every exit from the loop is
    // a break that reaches it.
    va_copy(ap, args);
    const char *p = format;
    while (*p) {
        const char *run = p;
        while (*p && *p != '%')
            p++;
        if (p > run)
            sink(context, run, static_cast<size_t>(p - run));
        if (!*p)
            break;
        p++;  // past '%'
        bool leftAlign = false;
        while (*p == '-') {
            leftAlign = true;
            p++;
        }
        int width = readNumber(p, ap);
        // Only a '*' argument can be negative here: -5 becomes a left-aligned field of 5.
        if (width < 0) {
            leftAlign = true;
            width = -width;
        }
        int precision = -1;
        if (*p == '.') {
            p++;
            precision = readNumber(p, ap);
            // A negative '*' precision counts as none given, while a bare "." yields 0 and so an
            // empty %s.
            if (precision < 0)
                precision = -1;
        }
        char conversion = *p;
        if (!conversion)
            break;
        p++;
        switch (conversion) {
        case 's': {
            const char *text = va_arg(ap, const char *);
            if (!text)
                text = "";
            int length = 0;
            while (text[length] && (precision < 0 || length < precision))
                length++;
            emitField(sink, context, text, length, width, leftAlign);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            emitField(sink, context, &c, 1, width, leftAlign);
            break;
        }
        case 'd': {
            long value = va_arg(ap, int);
            char digits[16];
            int at = sizeof digits;
            bool negative = value < 0;
            // Negating in unsigned arithmetic keeps the most negative int defined, even where long
            // is no wider than int.
            unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value)
                                               : static_cast<unsigned long>(value);
            do {
                digits[--at] = static_cast<char>('0' + magnitude % 10);
                // Stopping at index 1 keeps a slot free for the minus sign.
                magnitude /= 10;
            } while (magnitude && at > 1);
            if (negative)
                digits[--at] = '-';
            emitField(sink, context, digits + at, static_cast<int>(sizeof digits) - at,
                      width, leftAlign);
            break;
        }
        case '%':
            sink(context, "%", 1);
            break;
        default:  // unknown conversion: written as it stands
            sink(context, p - 2, 2);
            break;
        }
    }
    va_end(ap);
}

int formatText(char *buf, int size, const char *format, ...)
{
    TextBuffer buffer{buf, size, 0};
    va_list args;
    va_start(args, format);
    formatTo(sinkToBuffer, &buffer, format, args);
    va_end(args);
    // With size 4, a text of 10 ends at index 3 and a text of 2 at index 2.
    if (size > 0)
        buf[buffer.length < size ? buffer.length : size - 1] = '\0';
    // A result of size or more tells the caller that the text was cut.
    return buffer.length;
}
