// UTF-8 decoding and the case rule over whole characters (see utf8.h).
#include "treedb/utf8.h"

#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/text.h"

// Decodes UTF-8 one character at a time; the validity check, the case-folded arrays and the
// reading of data-file lines rest on this decoder. Callers advance by the byte count it returns,
// which is at least 1, so their loops end on malformed input too. A bad byte consumes only itself,
// and decoding resumes at the next byte. Folding reads runState.caseInsensitive at each call, so
// arrays to be compared must be made under the same setting.
int decodeUtf8(const char *text, int length, unsigned *codePoint)
{
    auto byte = [text](int i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = byte(0);
    *codePoint = lead;
    if (lead < 0x80)
        return 1;
    int count;
    unsigned value;
    unsigned least;  // the smallest value of that length: below it, an overlong form
    // C0 and C1 could begin only overlong forms, so they fall to the last branch with the stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, value = lead & 0x07, least = 0x10000;
    } else {
        *codePoint = UTF8_ESCAPE + lead;
        return 1;
    }
    // Must come before the loop, which would otherwise read past the length given.
    if (count > length) {
        *codePoint = UTF8_ESCAPE + lead;
        return 1;
    }
    for (int i = 1; i < count; i++) {
        if ((byte(i) & 0xC0) != 0x80) {
            *codePoint = UTF8_ESCAPE + lead;
            return 1;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = value << 6 | (byte(i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 gives 0, and F4 90 80 80 gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *codePoint = UTF8_ESCAPE + lead;
        return 1;
    }
    *codePoint = value;
    return count;
}

bool isValidUtf8(const char *text, int length)
{
    for (int at = 0; at < length;) {
        if (!isNonAscii(text[at])) {
            at++;
            continue;
        }
        unsigned c;
        int count = decodeUtf8(text + at, length - at, &c);
        if (count == 1)
            return false;  // a byte from 128 up alone is never a character
        at += count;
    }
    return true;
}

bool hasNonAscii(const char *text, int length)
{
    for (int i = 0; i < length; i++)
        if (isNonAscii(text[i]))
            return true;
    return false;
}

unsigned foldedChar(unsigned codePoint)
{
    if (!runState.caseInsensitive)
        return codePoint;
    if (codePoint < 0x80)
        return static_cast<unsigned char>(upperAscii(static_cast<char>(codePoint)));
    if (codePoint >= UTF8_ESCAPE && codePoint < UTF8_ESCAPE + 0x100)
        return codePoint;  // an invalid byte: only itself
    return caseFoldOf(codePoint);
}

int foldedChars(const char *text, int length, unsigned *chars, int size)
{
    int count = 0;
    for (int at = 0; at < length; count++) {
        // Tested before decoding, so exactly size characters still fit; on -1 chars is already
        // filled.
        if (count == size)
            return -1;
        unsigned c;
        at += decodeUtf8(text + at, length - at, &c);
        chars[count] = foldedChar(c);
    }
    return count;
}

const char *utf8Line(const char *line, int length, char *work, int size)
{
    if (isValidUtf8(line, length))
        return line;
    // No length is passed here, so line must be terminated.
    return textFromAnsi(work, size, line) ? work : nullptr;
}
