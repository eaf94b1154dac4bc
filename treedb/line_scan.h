// Line ends and line starts in a read buffer, found sixteen bytes at a time,
// for the passes that look at whole buffers of the TreeFile (fast_pass.cpp,
// word_pass.cpp).
#pragma once

#include "platform/byte_vector.h"

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The lanes a scan compares with: line ends and the separator.
struct LineLanes {
    ByteVector newlines, returns, separators;
    char separator;
};

inline LineLanes lineLanesFor(char separator)
{
    return LineLanes{everyLane('\n'), everyLane('\r'), everyLane(separator), separator};
}

inline unsigned lineEndBits(const LineLanes &lanes, ByteVector bytes)
{
    return laneBits(lanesEqual(bytes, lanes.newlines) | lanesEqual(bytes, lanes.returns));
}

// The first line end at or after from (end when none comes before it);
// *lastSeparator receives the last separator on the way, or stays.
inline const char *lineEndAfter(const LineLanes &lanes, const char *from, const char *end,
                                const char **lastSeparator)
{
    const char *p = from;
    for (; end - p >= BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
        ByteVector bytes = loadBytes(p);
        unsigned ends = lineEndBits(lanes, bytes);
        unsigned separators = laneBits(lanesEqual(bytes, lanes.separators));
        if (ends)
            separators &= (1u << __builtin_ctz(ends)) - 1;
        if (separators)
            *lastSeparator = p + 31 - __builtin_clz(separators);
        if (ends)
            return p + __builtin_ctz(ends);
    }
    for (; p < end && !isLineEnd(*p); p++)
        if (*p == lanes.separator)
            *lastSeparator = p;
    return p;
}

// Where the line that holds p begins: after the last line end before p, and
// never before floor.
inline const char *lineStartBefore(const LineLanes &lanes, const char *p, const char *floor)
{
    for (; p - floor >= BYTE_VECTOR_SIZE; p -= BYTE_VECTOR_SIZE) {
        unsigned ends = lineEndBits(lanes, loadBytes(p - BYTE_VECTOR_SIZE));
        if (ends)
            return p - BYTE_VECTOR_SIZE + (32 - __builtin_clz(ends));
    }
    while (p > floor && !isLineEnd(p[-1]))
        p--;
    return p;
}
