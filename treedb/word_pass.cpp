// The pass of a ranked search over the TreeFile (tree_pass.h): hands on the
// lines whose own name can hold the key's last word. In the builds with
// HOP_FAST_PASS the whole read buffers are scanned for it (fastWordPass);
// elsewhere every line goes to the matcher.
#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"
#include "treedb/utf8.h"

namespace {

// Whether the buffers can be scanned for the word by bytes: it is not
// empty and holds no line end (a word with a byte from 128 up is looked for
// by such a byte: fastWordPass).
bool probeFits(const WordKey &key)
{
    if (key.wordCount == 0)
        return false;
    const char *tail = key.text + key.tailStart;
    int length = tailLengthOf(key);
    for (int i = 0; i < length; i++)
        if (tail[i] == '\n' || tail[i] == '\r')
            return false;
    return length > 0;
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

void nameLengthPass(TextFile *file, int shortest, int longest, const NameBytes &bytes,
                    NameVisitor visit, void *context)
{
    if constexpr (HOP_FAST_PASS) {
        fastNameLengthPass(file, shortest, longest, bytes, visit, context);
        return;
    }
    char line[HOP_LINE_SIZE];
    int length;
    while ((length = readTreeLine(file, line)) >= 0) {
        const char *name = lastComponentOf(line, length);
        int nameLength = length - static_cast<int>(name - line);
        if (nameLength >= shortest && nameLength <= longest && !holdsNul(name, nameLength))
            visit(name, nameLength, context);
    }
}

NameBytes nearMissBytes(const char *word, int length, int allowed)
{
    NameBytes bytes{};
    bytes.mostStrangers = allowed;
    if constexpr (!HOP_FAST_PASS)
        return bytes;  // the line-at-a-time pass visits every name of the lengths
    for (int j = 0; j < length; j++) {
        char c = foldedAscii(word[j], runState.caseInsensitive);
        if (static_cast<unsigned char>(c) >= 128) {
            bytes.heldCount = 0;
            return bytes;
        }
        bool known = false;
        for (int h = 0; h < bytes.heldCount; h++)
            known = known || bytes.held[h] == c;
        if (known)
            continue;
        if (bytes.heldCount == NAME_HELD_MOST) {
            bytes.heldCount = 0;
            return bytes;
        }
        bytes.held[bytes.heldCount++] = c;
    }
    return bytes;
}
