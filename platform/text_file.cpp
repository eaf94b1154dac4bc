// The buffered text files of every build: the modes of openTextFile, the
// line reader and the line view, buffered writing in text mode, and the
// close that puts a replacement in place, over the file primitives of os.h.
#include "platform/os.h"
#include "platform/test_hooks.h"

#if defined(__SSE2__)
#include "platform/byte_vector.h"
#endif

struct TextFile {
    bool open;
    bool failed;  // a read, write or close went wrong: a file written is not whole
    bool atEnd;   // reading: nothing more to come
    FileMode mode;
    OsFile handle;
    int length;    // reading: bytes in data; writing: bytes waiting in data
    int position;  // reading: next byte of data
    char data[HOP_TEXT_BUFFER_SIZE];    // before the paths: DOS reaches it by short offsets
    char path[HOP_PATH_SIZE];          // replace: the file put in place at the close
    char tempPath[HOP_TEMP_PATH_SIZE];  // replace: the file written meanwhile
};

namespace {

constexpr unsigned char END_OF_TEXT = 0x1A;  // Ctrl-Z

TextFile files[HOP_TEXT_FILES];

bool isOpen(const TextFile *file) { return file && file->open; }

bool isReading(const TextFile *file) { return isOpen(file) && file->mode == FileMode::read; }

bool isWriting(const TextFile *file) { return isOpen(file) && file->mode != FileMode::read; }

// ---- reading ----------------------------------------------------------------------

// The next byte of a file being read, without taking it; -1 at the end of
// its text.
int peekByte(TextFile *file)
{
    if (file->position >= file->length) {
        if (file->atEnd)
            return -1;
        int got = osReadFile(file->handle, file->data, textReadSize());
        if (got < 0) {
            file->failed = true;
            got = 0;
        }
        file->position = 0;
        file->length = got;
        if (got == 0) {
            file->atEnd = true;
            return -1;
        }
    }
    auto c = static_cast<unsigned char>(file->data[file->position]);
    if (HOP_CTRL_Z_ENDS_TEXT && c == END_OF_TEXT) {
        file->atEnd = true;
        return -1;
    }
    return c;
}

bool endsRun(char c)
{
    return c == '\n' || c == '\r' || (HOP_CTRL_Z_ENDS_TEXT && c == static_cast<char>(END_OF_TEXT));
}

#if defined(__SSE2__)
// Copies the count bytes at text into out up to the first '\n' or '\r' and
// returns how many came before it (count when there is none), sixteen bytes
// at a time. out may receive up to count bytes.
int copyToLineEnd(char *out, const char *text, int count)
{
    int at = 0;
    const ByteVector newline = everyLane('\n');
    const ByteVector carriageReturn = everyLane('\r');
    for (; at + BYTE_VECTOR_SIZE <= count; at += BYTE_VECTOR_SIZE) {
        ByteVector block = loadBytes(text + at);
        __builtin_memcpy(out + at, &block, sizeof block);
        unsigned bits = laneBits(lanesEqual(block, newline) | lanesEqual(block, carriageReturn));
        if (bits)
            return at + __builtin_ctz(bits);
    }
    for (; at < count && !endsRun(text[at]); at++)
        out[at] = text[at];
    return at;
}
#endif

// Where the whole lines of the length bytes at data end: just after the last
// line end, where a CR at the very end counts only at the end of the file
// (an LF may follow it). 0 when no line ends there.
int wholeLinesEnd(const char *data, int length, bool atEnd)
{
    int end = length;
    if (!atEnd && end > 0 && data[end - 1] == '\r')
        end--;
    while (end > 0 && data[end - 1] != '\n' && data[end - 1] != '\r')
        end--;
    return end;
}

// ---- writing ----------------------------------------------------------------------

void flushFile(TextFile *file)
{
    if (file->length > 0 && !osWriteFile(file->handle, file->data, file->length))
        file->failed = true;
    file->length = 0;
}

void putByte(TextFile *file, char c)
{
    if (file->length >= HOP_TEXT_BUFFER_SIZE)
        flushFile(file);
    file->data[file->length++] = c;
}

// Text mode: each '\n' as the system ends a line.
void sinkToFile(void *context, const char *text, size_t length)
{
    auto *file = static_cast<TextFile *>(context);
    for (size_t i = 0; i < length; i++) {
        if (OS_CRLF_TEXT && text[i] == '\n')
            putByte(file, '\r');
        putByte(file, text[i]);
    }
}

// ---- opening and closing (interrupts held off) ---------------------------------------

bool openHeld(TextFile *file, const char *path, FileMode mode)
{
    const char *name = path;
    if (mode == FileMode::replace) {
        int length = textLength(path);
        if (length + 1 > HOP_PATH_SIZE || !beginReplacement(file->tempPath, path))
            return false;
        __builtin_memcpy(file->path, path, static_cast<size_t>(length) + 1);
        name = file->tempPath;
    }
    if (!osOpenFile(name, mode, &file->handle))
        return false;
    file->open = true;
    file->failed = false;
    file->atEnd = false;
    file->mode = mode;
    file->length = 0;
    file->position = 0;
    return true;
}

// Closes file, whose buffer is written out, and puts a replacement in
// place. 0 = success.
int closeHeld(TextFile *file)
{
    bool failed = file->failed;
    if (!osCloseFile(file->handle))
        failed = true;
    file->open = false;
    if (file->mode == FileMode::replace) {
        // The old file goes only once the new one is whole.
        if (failed)
            osRemoveFile(file->tempPath);
        else if (!osPutInPlace(file->tempPath, file->path))
            failed = true;
    }
    return failed ? -1 : 0;
}

// Closes file, when open, as it stands on disk; a replacement's temporary
// file goes.
void discardHeld(TextFile *file)
{
    if (!isOpen(file))
        return;
    osCloseFile(file->handle);
    file->open = false;
    if (file->mode == FileMode::replace)
        osRemoveFile(file->tempPath);
}

} // namespace

TextFile *openTextFile(const char *path, FileMode mode)
{
    if (!path || !path[0])
        return nullptr;
    osHoldInterrupts();
    TextFile *file = nullptr;
    for (TextFile &slot : files)
        if (!slot.open) {
            file = &slot;
            break;
        }
    bool opened = file && openHeld(file, path, mode);
    osLetInterruptsIn();
    return opened ? file : nullptr;
}

char *readTextLine(TextFile *file, char *buf, int size, int *length)
{
    if (!isReading(file) || size < 2)
        return nullptr;
    const int room = size - 1;
    int count = 0;
    // Whole runs of the buffer at a time: a search streams every line of a
    // drive's TreeFile through here.
    while (count < room && peekByte(file) >= 0) {
        const char *data = file->data;
        int at = file->position;
        int stop = file->length - at > room - count ? at + (room - count) : file->length;
#if defined(__SSE2__)
        int span = copyToLineEnd(buf + count, data + at, stop - at);
        count += span;
        at += span;
#else
        while (at < stop && !endsRun(data[at]))
            buf[count++] = data[at++];
#endif
        file->position = at;
        if (at < stop && !(HOP_CTRL_Z_ENDS_TEXT && data[at] == static_cast<char>(END_OF_TEXT))) {
            // CR LF, LF and a lone CR each end the line.
            file->position++;
            if (data[at] == '\r' && peekByte(file) == '\n')
                file->position++;
            buf[count++] = '\n';
            break;
        }
    }
    if (length)
        *length = count;
    if (count == 0)
        return nullptr;
    buf[count] = '\0';
    return buf;
}

int viewTextLines(TextFile *file, const char **text, bool *cut)
{
    *cut = false;
    if (!isReading(file))
        return 0;
    // The line begun but not ended goes to the front; the rest is filled.
    const int size = textReadSize();
    char *data = file->data;
    int kept = file->length - file->position;
    if (kept > 0 && file->position > 0)
        __builtin_memmove(data, data + file->position, static_cast<size_t>(kept));
    file->length = kept;
    file->position = 0;
    while (!file->atEnd && file->length < size) {
        int got = osReadFile(file->handle, data + file->length, size - file->length);
        if (got <= 0) {
            file->atEnd = true;
            file->failed = file->failed || got < 0;
        } else {
            file->length += got;
        }
    }
    int end = wholeLinesEnd(data, file->length, file->atEnd);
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
    return end;
}

int writeText(TextFile *file, const char *text)
{
    if (!isWriting(file))
        return -1;
    sinkToFile(file, text, static_cast<size_t>(textLength(text)));
    return file->failed ? -1 : 0;
}

int printFile(TextFile *file, const char *format, ...)
{
    if (!isWriting(file))
        return -1;
    va_list args;
    va_start(args, format);
    formatTo(sinkToFile, file, format, args);
    va_end(args);
    return file->failed ? -1 : 0;
}

int closeTextFile(TextFile *file)
{
    if (!isOpen(file))
        return -1;
    if (file->mode != FileMode::read)
        flushFile(file);  // an interrupt here still finds a replacement unfinished
    osHoldInterrupts();
    int result = closeHeld(file);
    osLetInterruptsIn();
    return result;
}

int closeTextFileUnplaced(TextFile *file, char *temp)
{
    if (!isWriting(file) || file->mode != FileMode::replace)
        return -1;
    flushFile(file);
    osHoldInterrupts();
    bool failed = !osCloseFile(file->handle) || file->failed;
    file->open = false;
    if (failed)
        osRemoveFile(file->tempPath);
    else
        __builtin_memcpy(temp, file->tempPath, static_cast<size_t>(textLength(file->tempPath)) + 1);
    osLetInterruptsIn();
    return failed ? -1 : 0;
}

bool deleteFile(const char *path) { return path && path[0] && osRemoveFile(path); }

void discardTextFile(TextFile *file)
{
    osHoldInterrupts();
    discardHeld(file);
    osLetInterruptsIn();
}

void endTextFiles(bool interrupted)
{
    for (TextFile &file : files) {
        if (interrupted || file.mode == FileMode::replace) {
            discardHeld(&file);  // as it stands; an unfinished replacement's old file stays
        } else if (file.open) {
            if (file.mode != FileMode::read)
                flushFile(&file);
            closeHeld(&file);
        }
    }
}

#if defined(HOP_PLATFORM_HOST)
int openTextFileCount()
{
    int count = 0;
    for (const TextFile &file : files)
        count += file.open ? 1 : 0;
    return count;
}
#endif
