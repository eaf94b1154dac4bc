// The standard streams of every build: putLine, printOut, printErr and
// putPartialLine, buffered in text mode and written through osWriteStream.
// Standard output goes out at every line end (on the Unix builds at once),
// and before every message on standard error, which goes out at its end: so
// the two keep their order on a shared console.
#include "platform/os.h"

namespace {

struct OutStream {
    int pending;  // bytes waiting in data
    char data[HOP_STREAM_BUFFER_SIZE];
};

OutStream standardOutput;
OutStream standardError;
// What standard output has shown so far ends inside a line.
volatile bool outputLineOpen;

int streamNumber(const OutStream *stream) { return stream == &standardError ? 2 : 1; }

// Bytes at the end of text[0, length) that begin a UTF-8 character whose
// remaining bytes are still to come (0 when the text ends on a whole one).
int unfinishedTail(const char *text, int length)
{
    for (int back = 1; back <= 3 && back <= length; back++) {
        auto c = static_cast<unsigned char>(text[length - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        int needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

// Writes out what is pending. Where names are UTF-8, the start of a
// character cut by a full buffer waits for its remaining bytes, unless
// whole is set.
void flushStream(OutStream *stream, bool whole = true)
{
    int length = stream->pending;
    int tail = HOP_UTF8_NAMES && !whole ? unfinishedTail(stream->data, length) : 0;
    if (length - tail > 0) {
        osWriteStream(streamNumber(stream), stream->data, length - tail);
        if (stream == &standardOutput)
            outputLineOpen = stream->data[length - tail - 1] != '\n';
    }
    for (int i = 0; i < tail; i++)
        stream->data[i] = stream->data[length - tail + i];
    stream->pending = tail;
}

// Text mode: each '\n' as the system ends a line.
void sinkToStream(void *context, const char *text, size_t length)
{
    auto *stream = static_cast<OutStream *>(context);
    bool lineEnded = false;
    for (size_t i = 0; i < length; i++) {
        if (stream->pending + 2 > HOP_STREAM_BUFFER_SIZE)
            flushStream(stream, false);
        if (text[i] == '\n') {
            if (OS_CRLF_TEXT)
                stream->data[stream->pending++] = '\r';
            lineEnded = true;
        }
        stream->data[stream->pending++] = text[i];
    }
    // A finished line goes out at once: a message shows before the work it
    // announces, and survives an interrupt.
    if (lineEnded || !HOP_STREAMS_HOLD_LINES)
        flushStream(stream);
}

} // namespace

void printOut(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &standardOutput, format, args);
    va_end(args);
}

void putLine(const char *text) { printOut("%s\n", text); }

void printErr(const char *format, ...)
{
    flushStream(&standardOutput);
    va_list args;
    va_start(args, format);
    formatTo(sinkToStream, &standardError, format, args);
    va_end(args);
    flushStream(&standardError);
}

void putPartialLine(const char *text)
{
    printOut("%s", text);
    flushStream(&standardOutput);
}

void endOpenOutputLine()
{
    if (!outputLineOpen)
        return;
    outputLineOpen = false;
    osEndOutputLine();
}

void flushStandardStreams()
{
    flushStream(&standardOutput);
    flushStream(&standardError);
}
