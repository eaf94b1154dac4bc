// Keys as people type them (word_match.h): a piece of a name, several words
// in order, and the tail of a path whose parents' names hold its first part.
#include "treedb/word_match.h"

#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

// The comparisons that the case rule asks of bytes and of folded characters.
bool sameByte(char a, char b) { return sameCharByCase(a, b); }
bool sameUnit(unsigned a, unsigned b) { return a == b; }

// Where word[0, wordLength) first stands in text[from, to), or -1.
template <typename Unit, typename Same>
int findWord(const Unit *text, int from, int to, const Unit *word, int wordLength, Same same)
{
    for (int i = from; i + wordLength <= to; i++) {
        int k = 0;
        while (k < wordLength && same(text[i + k], word[k]))
            k++;
        if (k == wordLength)
            return i;
    }
    return -1;
}

// The class of a line of units against the key's words (offsets in the
// same units). tail is where the last word's part after its last separator
// starts.
template <typename Unit, typename Same>
MatchClass classifyUnits(const Unit *line, int length, const Unit *key, const int *wordStart,
                         const int *wordLength, int wordCount, int tail, Unit separator,
                         Same same)
{
    const MatchClass none{MatchKind::none, 0};
    // The root ("C:\", "/") is no directory's name.
    int rootEnd = 0;
    while (rootEnd < length && line[rootEnd] != separator)
        rootEnd++;
    rootEnd++;
    int nameStart = length;
    while (nameStart > rootEnd && line[nameStart - 1] != separator)
        nameStart--;
    int nameLength = length - nameStart;
    if (nameLength <= 0 || rootEnd > length)
        return none;

    const int last = wordCount - 1;
    const Unit *word = key + tail;
    int wordEnd = wordStart[last] + wordLength[last];
    int tailLength = wordEnd - tail;
    const Unit *name = line + nameStart;
    MatchClass found = none;
    if (tailLength == 0) {
        found.kind = MatchKind::prefix;  // "src/": every directory right inside
    } else if (nameLength >= tailLength && findWord(name, 0, tailLength, word, tailLength, same) == 0) {
        found.kind = nameLength == tailLength && !runState.trailingWildcard ? MatchKind::wholeName
                                                                            : MatchKind::prefix;
    } else if (!runState.exactOnly && findWord(name, 1, nameLength, word, tailLength, same) > 0) {
        found.kind = MatchKind::holds;
    } else {
        return none;
    }

    // The last word's part before its last separator, component by
    // component from the end, each in the name of the next directory up.
    int top = nameStart;  // where the highest name that this part takes begins
    int part = tail - 1;  // the separator before the tail, when there is one
    while (part > wordStart[last]) {
        int partStart = part;
        while (partStart > wordStart[last] && key[partStart - 1] != separator)
            partStart--;
        int parentEnd = top - 1;
        int parentStart = parentEnd;
        while (parentStart > rootEnd && line[parentStart - 1] != separator)
            parentStart--;
        if (parentEnd <= rootEnd - 1 || parentStart < rootEnd)
            return none;
        int partLength = part - partStart;
        if (findWord(line, parentStart, parentEnd, key + partStart, partLength, same) < 0)
            return none;
        top = parentStart;
        part = partStart - 1;
    }

    // The earlier words, in order, in what lies above.
    int from = rootEnd;
    int to = top - 1;
    for (int w = 0; w < last; w++) {
        int at = findWord(line, from, to, key + wordStart[w], wordLength[w], same);
        if (at < 0)
            return none;
        from = at + wordLength[w];
    }
    return found;
}

// The offsets of measureWords in characters, with the key's characters
// under the case rule (builds with HOP_UTF8_NAMES).
void measureChars(WordKey *measured, const char *key, int length)
{
    WordKey &m = *measured;
    constexpr int MOST = static_cast<int>(sizeof m.chars / sizeof m.chars[0]);
    int count = 0;
    for (int i = 0; i < length && count < MOST;) {
        unsigned c;
        int bytes = decodeUtf8(key + i, length - i, &c);
        for (int w = 0; w < m.wordCount; w++) {
            if (m.wordStart[w] == i)
                m.charWordStart[w] = count;
            if (m.wordStart[w] + m.wordLength[w] == i)
                m.charWordLength[w] = count - m.charWordStart[w];
        }
        if (m.tailStart == i)
            m.charTailStart = count;
        m.chars[count++] = foldedChar(c);
        i += bytes;
    }
    for (int w = 0; w < m.wordCount; w++)
        if (m.wordStart[w] + m.wordLength[w] == length)
            m.charWordLength[w] = count - m.charWordStart[w];
    if (m.tailStart == length)
        m.charTailStart = count;
    m.charCount = count;
    m.byChars = 1;
}

// classifyWords by characters, for a key or a line that holds a byte from
// 128 up: a line that is not valid UTF-8 comes from an earlier build's ANSI
// TreeFile and is read as such.
MatchClass classifyChars(const char *path, int length, const WordKey &key)
{
    const MatchClass none{MatchKind::none, 0};
    const unsigned separator = static_cast<unsigned char>(runState.separator);
    char work[ANSI_UTF8_GROWTH * HOP_LINE_SIZE];
    const char *text = utf8Line(path, length, work, static_cast<int>(sizeof work));
    if (!text)
        return none;
    unsigned chars[HOP_LINE_SIZE];
    int count = foldedChars(text, textLength(text), chars, HOP_LINE_SIZE);
    if (count < 0)
        return none;
    if (key.byChars)
        return classifyUnits(chars, count, key.chars, key.charWordStart, key.charWordLength,
                             key.wordCount, key.charTailStart, separator, sameUnit);
    // An ASCII key against a line with other characters: the key's bytes
    // are its characters.
    unsigned keyChars[HOP_PATH_SIZE];
    int keyLength = textLength(key.text);
    for (int i = 0; i < keyLength; i++)
        keyChars[i] = foldedChar(static_cast<unsigned char>(key.text[i]));
    return classifyUnits(chars, count, keyChars, key.wordStart, key.wordLength, key.wordCount,
                         key.tailStart, separator, sameUnit);
}

} // namespace

WordKey measureWords(const char *key)
{
    WordKey measured{};
    measured.text = key;
    int length = textLength(key);
    for (int i = 0; i < length;) {
        while (i < length && key[i] == KEY_WORD_BREAK)
            i++;
        if (i == length)
            break;
        if (measured.wordCount == HOP_KEY_WORDS) {
            measured.wordCount = 0;
            return measured;
        }
        int start = i;
        while (i < length && key[i] != KEY_WORD_BREAK)
            i++;
        measured.wordStart[measured.wordCount] = start;
        measured.wordLength[measured.wordCount] = i - start;
        measured.wordCount++;
    }
    if (measured.wordCount == 0)
        return measured;
    int last = measured.wordCount - 1;
    int tail = measured.wordStart[last];
    for (int i = tail; i < measured.wordStart[last] + measured.wordLength[last]; i++)
        if (key[i] == runState.separator)
            tail = i + 1;
    measured.tailStart = tail;
    if constexpr (HOP_UTF8_NAMES) {
        if (hasNonAscii(key, length))
            measureChars(&measured, key, length);
    }
    return measured;
}

MatchClass classifyWords(const char *path, int length, const WordKey &key)
{
    const MatchClass none{MatchKind::none, 0};
    if (key.wordCount == 0 || textLength(path) != length)
        return none;
    if constexpr (HOP_UTF8_NAMES) {
        if (key.byChars || hasNonAscii(path, length))
            return classifyChars(path, length, key);
    }
    return classifyUnits(path, length, key.text, key.wordStart, key.wordLength, key.wordCount,
                         key.tailStart, runState.separator, sameByte);
}


namespace {

unsigned char foldedByte(char c, bool caseless)
{
    return static_cast<unsigned char>(caseless ? upperAscii(c) : c);
}

} // namespace

int nearMissAllowance(int wordLength)
{
    return wordLength / 3 > 0 ? wordLength / 3 : 1;
}

void prepareNearMissWord(NearMissWord *word, const char *text, int length)
{
    word->text = text;
    word->length = length;
    word->allowed = nearMissAllowance(length);
    if constexpr (HOP_QUICK_NEAR_MISSES) {
        for (unsigned &bits : word->places)
            bits = 0;
        // Under the case rule both cases of a letter take its places.
        bool caseless = runState.caseInsensitive;
        for (int j = 0; j < length && j < NEAR_MISS_LONGEST; j++) {
            unsigned char c = foldedByte(text[j], caseless);
            word->places[c] |= 1u << j;
            if (caseless && c >= 'A' && c <= 'Z')
                word->places[c + ('a' - 'A')] |= 1u << j;
        }
    }
}

int nearMissDistance(const char *name, int length, const char *word, int wordLength)
{
    NearMissWord prepared;
    prepareNearMissWord(&prepared, word, wordLength);
    return nearMissDistance(name, length, prepared);
}

int nearMissDistance(const char *name, int length, const NearMissWord &prepared)
{
    constexpr int MOST = NEAR_MISS_LONGEST;
    const char *word = prepared.text;
    int wordLength = prepared.length;
    int allowed = prepared.allowed;
    if (wordLength == 0 || wordLength > MOST || length > MOST ||
        length - wordLength > allowed || wordLength - length > allowed)
        return -1;
    if constexpr (HOP_QUICK_NEAR_MISSES) {
        // The same distance bit-parallel (Hyyro's form of Myers's algorithm,
        // with swaps): the table's column for each byte of the name as bit
        // vectors over the word's places (vp, vn: the differences down the
        // column are +1, -1; d0: the diagonal's is 0), its last cell in score.
        unsigned last = 1u << (wordLength - 1);
        unsigned vp = last | (last - 1), vn = 0, d0 = 0, previousEq = 0;
        int score = wordLength;
        int strangers = 0;  // bytes that the word does not hold: a step each at least
        for (int i = 0; i < length; i++) {
            unsigned eq = prepared.places[static_cast<unsigned char>(name[i])];
            if (eq == 0 && ++strangers > allowed)
                return -1;
            unsigned swapped = ((~d0 & eq) << 1) & previousEq;
            d0 = (((eq & vp) + vp) ^ vp) | eq | vn | swapped;
            unsigned hp = vn | ~(d0 | vp);
            unsigned hn = d0 & vp;
            if (hp & last)
                score++;
            else if (hn & last)
                score--;
            unsigned x = (hp << 1) | 1u;
            vn = x & d0;
            vp = (hn << 1) | ~(x | d0);
            previousEq = eq;
        }
        return score <= allowed ? score : -1;
    }
    // Three rows of the optimal string alignment distance.
    int rows[3][MOST + 1];
    int *before = rows[0], *previous = rows[1], *current = rows[2];
    for (int j = 0; j <= wordLength; j++)
        previous[j] = j;
    for (int i = 1; i <= length; i++) {
        current[0] = i;
        int rowBest = current[0];
        for (int j = 1; j <= wordLength; j++) {
            int cost = sameCharByCase(name[i - 1], word[j - 1]) ? 0 : 1;
            int best = previous[j - 1] + cost;
            if (previous[j] + 1 < best)
                best = previous[j] + 1;
            if (current[j - 1] + 1 < best)
                best = current[j - 1] + 1;
            if (i > 1 && j > 1 && sameCharByCase(name[i - 1], word[j - 2]) &&
                sameCharByCase(name[i - 2], word[j - 1]) && before[j - 2] + 1 < best)
                best = before[j - 2] + 1;
            current[j] = best;
            if (best < rowBest)
                rowBest = best;
        }
        if (rowBest > allowed)
            return -1;
        int *spare = before;
        before = previous;
        previous = current;
        current = spare;
    }
    return previous[wordLength] <= allowed ? previous[wordLength] : -1;
}
