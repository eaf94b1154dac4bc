// The splitting of a Windows command line into words, as the Microsoft C
// runtime splits it: the NT build's start-up takes its arguments from it,
// and the host build's tests reach it.
#pragma once

// The words of the command line line after the program's own word, into
// words (pointers) and text (their characters, each word ended by a NUL).
// The program's word runs to the first blank (space or tab) outside quotes,
// each '"' opening or closing them and a backslash always literal. After it,
// blanks separate words outside quotes, a '"' opens or closes quoting, ""
// inside quotes is a literal '"', 2n backslashes before a '"' give n and the
// quote acts, 2n+1 give n and a literal '"', other backslashes are literal;
// a line that ends inside quotes ends its last word. words needs room for
// length / 2 + 1 pointers and text for length + 1 bytes, length being the
// line's. Returns the number of words.
int splitCommandLine(const char *line, char **words, char *text);
