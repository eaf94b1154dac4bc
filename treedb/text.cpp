// Text helpers shared by the parser, the matcher and the search run.
#include "treedb/text.h"

#include "base/run_state.h"
#include "platform/hopconf.h"
#include "treedb/utf8.h"

bool startsWithIgnoringCase(const char *text, const char *pattern, int count)
{
    for (int i = 0; i < count; i++)
        if (!text[i] || upperAscii(text[i]) != upperAscii(pattern[i]))
            return false;
    return true;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isEmptyText(const char *text) { return !text || !text[0]; }

bool sameCharByCase(char c, char d) { return sameCharByCaseInline(c, d); }




namespace {

// compareByCase for texts that differ in a byte from 128 up: character by
// character, each text in its UTF-8 form (a text that is not valid UTF-8 is
// read as ANSI, as data files of earlier builds are).
int compareCharsByCase(const char *a, const char *b)
{
    char workA[ANSI_UTF8_GROWTH * HOP_LINE_SIZE];
    char workB[ANSI_UTF8_GROWTH * HOP_LINE_SIZE];
    int lengthA = textLength(a);
    int lengthB = textLength(b);
    const char *p = utf8Line(a, lengthA, workA, static_cast<int>(sizeof workA));
    const char *q = utf8Line(b, lengthB, workB, static_cast<int>(sizeof workB));
    if (!p || !q)
        return 1;
    const char *endP = p + textLength(p);
    const char *endQ = q + textLength(q);
    while (p < endP && q < endQ) {
        unsigned c, d;
        p += decodeUtf8(p, static_cast<int>(endP - p), &c);
        q += decodeUtf8(q, static_cast<int>(endQ - q), &d);
        if (foldedChar(c) != foldedChar(d))
            return 1;
    }
    return p == endP && q == endQ ? 0 : 1;
}

} // namespace

int compareByCase(const char *a, const char *b)
{
    for (const char *p = a, *q = b;; p++, q++) {
        if (!sameCharByCase(*p, *q)) {
            // Until here both hold the same bytes; a difference among ASCII
            // bytes is one under every reading of the texts.
            if (HOP_UTF8_NAMES && (isNonAscii(*p) || isNonAscii(*q)))
                return compareCharsByCase(a, b);
            return 1;
        }
        if (!*p)
            return 0;
    }
}

int comparePrefixByCase(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; i++) {
        if (!sameCharByCase(a[i], b[i]))
            return 1;
        if (!a[i])
            return 0;  // both ended together
    }
    return 0;
}

int compareNames(const char *a, const char *b)
{
    if (HOP_NAMES_IGNORE_CASE)
        return compareByCase(a, b);
    for (;; a++, b++) {
        if (*a != *b)
            return 1;
        if (!*a)
            return 0;
    }
}

const char *lastComponentOf(const char *path, int length)
{
    for (int i = length - 1; i > 0; i--)
        if (path[i] == runState.separator)
            return path + i + 1;
    return path;
}
