// UTF-8 in the shared core: decoding, validity, the case rule over whole
// characters, and the reading of data-file lines that an earlier build wrote
// in the ANSI code page. ASCII bytes are characters of their own in UTF-8,
// so separators, wildcards and every ASCII rule work on bytes unchanged.
#pragma once

// What an invalid byte b stands for while texts are compared by characters:
// UTF8_ESCAPE + b, a lone surrogate that no valid UTF-8 text decodes to, so
// it equals only the same invalid byte and never part of a character.
inline constexpr unsigned UTF8_ESCAPE = 0xDC00;

constexpr bool isNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Decodes the character at text[0] of a text with length bytes left (at
// least 1): its byte count (1 to 4), with *codePoint set. A byte that does
// not begin a well-formed character (a stray continuation byte, a lead byte
// without its continuations, an overlong form, a surrogate, a value above
// U+10FFFF) counts as one byte and decodes to UTF8_ESCAPE + the byte.
int decodeUtf8(const char *text, int length, unsigned *codePoint);

// True when text[0, length) is valid UTF-8.
bool isValidUtf8(const char *text, int length);

// True when a byte of text[0, length) is 128 or above.
bool hasNonAscii(const char *text, int length);

// One character under the case rule: while caseInsensitive is set, its
// folded form (ASCII letters here, every other character through the
// platform's caseFoldOf); otherwise the character itself.
unsigned foldedChar(unsigned codePoint);

// text[0, length) decoded into chars (at most size entries), each under the
// case rule; the number of characters, or -1 when they do not fit.
int foldedChars(const char *text, int length, unsigned *chars, int size);

// A line of a data file (length bytes, terminated) as UTF-8: the line itself
// when it is valid UTF-8, else its ANSI reading written into work of size
// bytes; nullptr when that does not fit.
const char *utf8Line(const char *line, int length, char *work, int size);

// The most bytes of UTF-8 that one byte of ANSI text becomes: a buffer of
// this many times a line's size holds the line's UTF-8 form.
inline constexpr int ANSI_UTF8_GROWTH = 3;
