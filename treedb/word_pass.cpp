// The pass of a ranked search over the TreeFile: hands on the lines whose
// own name can hold the key's last word. In the builds with HOP_FAST_PASS it
// looks at whole read buffers, sixteen bytes at a time, for the word's first
// two characters, and copies only the lines where the whole word stands in
// the last name; elsewhere every line goes to the matcher.
#include "base/run_state.h"
#include "platform/byte_vector.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"
#include "treedb/utf8.h"

namespace {

constexpr int LONGEST_LINE = HOP_LINE_SIZE - 2;  // as the line reader takes it, newline and all

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

struct WordProbe {
    const char *word;  // the last word's part after its last separator
    int length;
    char first[2], second[2];  // each character's forms under the case rule
    ByteVector firstA, firstB, secondA, secondB, newlines, returns, separators;
};

void formsOf(char c, char *forms)
{
    char upper = upperAscii(c);
    forms[0] = forms[1] = c;
    if (runState.caseInsensitive && upper >= 'A' && upper <= 'Z') {
        forms[0] = upper;
        forms[1] = static_cast<char>(upper + 32);
    }
}

bool isForm(char c, const char *forms) { return c == forms[0] || c == forms[1]; }

bool wordAt(const WordProbe &probe, const char *p)
{
    for (int i = 0; i < probe.length; i++)
        if (!sameCharByCase(p[i], probe.word[i]))
            return false;
    return true;
}

// The first place at or after p, before end, where the word's first two
// characters stand (its only one, for a word of one).
const char *nextHit(const WordProbe &probe, const char *p, const char *end)
{
    if (probe.length > 1) {
        for (; end - p > BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
            ByteVector here = loadBytes(p), next = loadBytes(p + 1);
            ByteVector hits = (lanesEqual(here, probe.firstA) | lanesEqual(here, probe.firstB)) &
                              (lanesEqual(next, probe.secondA) | lanesEqual(next, probe.secondB));
            if (unsigned bits = laneBits(hits))
                return p + __builtin_ctz(bits);
        }
        for (; end - p > 1; p++)
            if (isForm(p[0], probe.first) && isForm(p[1], probe.second))
                return p;
        return end;
    }
    for (; end - p >= BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
        ByteVector here = loadBytes(p);
        if (unsigned bits = laneBits(lanesEqual(here, probe.firstA) | lanesEqual(here, probe.firstB)))
            return p + __builtin_ctz(bits);
    }
    for (; p < end; p++)
        if (isForm(*p, probe.first))
            return p;
    return end;
}

// The first line end at or after p (end when none); *separator receives the
// last separator before it, or stays.
const char *lineEndFrom(const WordProbe &probe, const char *p, const char *end,
                        const char **separator)
{
    for (; end - p >= BYTE_VECTOR_SIZE; p += BYTE_VECTOR_SIZE) {
        ByteVector bytes = loadBytes(p);
        unsigned ends = laneBits(lanesEqual(bytes, probe.newlines) | lanesEqual(bytes, probe.returns));
        unsigned separators = laneBits(lanesEqual(bytes, probe.separators));
        if (ends)
            separators &= (1u << __builtin_ctz(ends)) - 1;
        if (separators)
            *separator = p + 31 - __builtin_clz(separators);
        if (ends)
            return p + __builtin_ctz(ends);
    }
    for (; p < end && !isLineEnd(*p); p++)
        if (*p == runState.separator)
            *separator = p;
    return p;
}

const char *lineStartBefore(const WordProbe &probe, const char *p, const char *floor)
{
    for (; p - floor >= BYTE_VECTOR_SIZE; p -= BYTE_VECTOR_SIZE) {
        ByteVector bytes = loadBytes(p - BYTE_VECTOR_SIZE);
        unsigned ends = laneBits(lanesEqual(bytes, probe.newlines) | lanesEqual(bytes, probe.returns));
        if (ends)
            return p - BYTE_VECTOR_SIZE + (32 - __builtin_clz(ends));
    }
    while (p > floor && !isLineEnd(p[-1]))
        p--;
    return p;
}

// Whether the buffers can be scanned for the word by bytes: it is ASCII
// and not empty.
bool probeFits(const WordKey &key)
{
    int end = key.wordStart[key.wordCount - 1] + key.wordLength[key.wordCount - 1];
    if (!HOP_FAST_PASS || key.wordCount == 0 || end == key.tailStart)
        return false;
    for (int i = key.tailStart; i < end; i++)
        if (isNonAscii(key.text[i]) || isLineEnd(key.text[i]))
            return false;
    return true;
}

bool fastWordPass(TextFile *file, const WordKey &key, WordLineVisitor visit, void *context)
{
    WordProbe probe;
    probe.word = key.text + key.tailStart;
    probe.length = key.wordStart[key.wordCount - 1] + key.wordLength[key.wordCount - 1] -
                   key.tailStart;
    formsOf(probe.word[0], probe.first);
    formsOf(probe.length > 1 ? probe.word[1] : probe.word[0], probe.second);
    probe.firstA = everyLane(probe.first[0]);
    probe.firstB = everyLane(probe.first[1]);
    probe.secondA = everyLane(probe.second[0]);
    probe.secondB = everyLane(probe.second[1]);
    probe.newlines = everyLane('\n');
    probe.returns = everyLane('\r');
    probe.separators = everyLane(runState.separator);

    char line[HOP_LINE_SIZE];
    bool continuing = false;  // the next run starts inside a line too long to judge
    const char *run;
    bool cut;
    int length;
    while ((length = viewTextLines(file, &run, &cut)) > 0) {
        const char *end = run + length;
        if (cut) {
            continuing = true;
            continue;
        }
        const char *p = run;
        if (continuing) {
            while (p < end && !isLineEnd(*p))
                p++;
            continuing = false;
        }
        const char *floor = p;
        while ((p = nextHit(probe, p, end)) < end) {
            if (end - p < probe.length || !wordAt(probe, p)) {
                p++;
                continue;
            }
            // The word counts only in the line's own name: a hit that a
            // separator follows goes on from where the name begins.
            const char *separator = nullptr;
            const char *stop = lineEndFrom(probe, p + probe.length, end, &separator);
            if (separator) {
                p = separator + 1;
                continue;
            }
            {
                const char *start = lineStartBefore(probe, p, floor);
                int lineLength = static_cast<int>(stop - start);
                if (lineLength <= LONGEST_LINE) {
                    __builtin_memcpy(line, start, static_cast<size_t>(lineLength));
                    line[lineLength] = '\0';
                    if (!visit(line, lineLength, context))
                        return false;
                }
            }
            floor = stop;
            p = stop < end ? stop + 1 : end;
        }
    }
    return true;
}

} // namespace

bool wordTreePass(TextFile *file, const WordKey &key, WordLineVisitor visit, void *context)
{
    if constexpr (HOP_FAST_PASS) {
        if (probeFits(key))
            return fastWordPass(file, key, visit, context);
    }
    char line[HOP_LINE_SIZE];
    int length;
    while ((length = readTreeLine(file, line)) >= 0)
        if (!visit(line, length, context))
            return false;
    return true;
}
