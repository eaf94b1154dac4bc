// The smallest text helpers, which every floor uses (the platform layer
// and the shared sources above it): a text's length, its copy and its
// appending into a buffer of a size, and the upper case of an ASCII letter
// with the byte-wise case folding made of it.
// The builds for NT and DOS have no C library to give them.
#pragma once

// Length of text; 0 for nullptr.
int textLength(const char *text);

// Copies src into dst of size bytes. Returns 0, or -1 when src does not
// fit (dst is then empty): a text is never cut silently.
int copyText(char *dst, int size, const char *src);

// Appends src to the text in dst of size bytes; 0, or -1 when it does not
// fit (dst is then unchanged).
int appendText(char *dst, int size, const char *src);

// The upper-case form of an ASCII letter; every other byte as it is.
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// c as a comparison that folds ASCII case byte by byte sees it: its upper
// case while caseless, else c as it is.
constexpr char foldedAscii(char c, bool caseless) { return caseless ? upperAscii(c) : c; }
