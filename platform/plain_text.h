// The smallest text helpers, which every floor uses (the platform layer
// and the shared sources above it): a text's length and the upper case of
// an ASCII letter. The builds for NT and DOS have no C library to give them.
#pragma once

// Length of text; 0 for nullptr.
int textLength(const char *text);

// The upper-case form of an ASCII letter; every other byte as it is.
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
