// Keys as people type them (word_match.h): a piece of a name, several words
// in order, and the tail of a path whose parents' names hold its first part.
#include "treedb/word_match.h"

#include "base/run_state.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

// The comparisons that the case rule asks of bytes and of folded characters,
// as functions and, where a pass calls them for every byte it compares, as
// objects that the compiler inlines.
bool sameByte(char a, char b) { return sameCharByCase(a, b); }
bool sameUnit(unsigned a, unsigned b) { return a == b; }
struct SameByte {
    bool operator()(char a, char b) const { return sameCharByCaseInline(a, b); }
};
struct SameUnit {
    bool operator()(unsigned a, unsigned b) const { return a == b; }
};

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

// A line and a key's words in the same units (bytes, or folded
// characters); of the last word only its part after its last separator
// (the tail), which stands in the line's own name.
template <typename Unit, typename Same>
struct Units {
    const Unit *line;
    int lineLength;
    const Unit *key;
    int start[HOP_KEY_WORDS];
    int size[HOP_KEY_WORDS];
    Same same;

    // Where word w first stands in line[from, to), or -1; the line ends the
    // search where to lies beyond it.
    int find(int w, int from, int to) const
    {
        return findWord(line, from, to < lineLength ? to : lineLength, key + start[w], size[w],
                        same);
    }

    // Where words first to end - 1 end when each stands, in order, at its
    // first place in line[from, to) after the one before; -1 when one does
    // not.
    int place(int first, int end, int from, int to) const
    {
        for (int w = first; w < end && from >= 0; w++) {
            int at = find(w, from, to);
            from = at < 0 ? -1 : at + size[w];
        }
        return from;
    }
};

// The class of a line of units against the key's words (offsets in the
// same units). tail is where the last word's part after its last separator
// starts. The earlier words stand in order anywhere before the last word's
// match, the line's own name included; of the ways they can stand, the one
// that gives the best class counts.
template <typename Unit, typename Same>
MatchClass classifyUnits(const Unit *line, int length, const Unit *key, const int *wordStart,
                         const int *wordLength, int wordCount, int tail, Unit separator,
                         Same same)
{
    const MatchClass none{MatchKind::none, 0};
    const int last = wordCount - 1;
    Units<Unit, Same> u;
    u.line = line;
    u.lineLength = length;
    u.key = key;
    u.same = same;
    for (int w = 0; w < last; w++) {
        u.start[w] = wordStart[w];
        u.size[w] = wordLength[w];
    }
    u.start[last] = tail;
    u.size[last] = wordStart[last] + wordLength[last] - tail;
    // The root ("C:\\", "/") is no directory's name.
    int rootEnd = 0;
    while (rootEnd < length && line[rootEnd] != separator)
        rootEnd++;
    rootEnd++;
    int nameStart = length;
    while (nameStart > rootEnd && line[nameStart - 1] != separator)
        nameStart--;
    if (nameStart >= length || rootEnd > length)
        return none;

    // A path's tail: the last word's part before its last separator,
    // component by component from the end, each in the name of the next
    // directory up, the highest one at its last place there, which leaves
    // the earlier words the most room before it.
    const bool pathKey = tail != wordStart[last];
    int limit = nameStart - 1;  // the earlier words end before it, unless they enter the name
    int top = nameStart;        // where the highest name that this part takes begins
    int part = tail - 1;        // the separator before the tail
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
        limit = -1;
        for (int at = parentStart;
             (at = findWord(line, at, parentEnd, key + partStart, part - partStart, same)) >= 0;
             at++)
            limit = at;
        if (limit < 0)
            return none;
        top = parentStart;
        part = partStart - 1;
    }

    // The earlier words that stand above the name (before the path's part),
    // each at its first place after the one before: ends[k] is where the
    // first k of them end. The first occurrence of each comes first of all
    // its occurrences, so the same places serve every way below.
    int ends[HOP_KEY_WORDS];
    ends[0] = rootEnd;
    int above = 0;
    while (above < last) {
        int at = u.find(above, ends[above], limit);
        if (at < 0)
            break;
        ends[above + 1] = at + u.size[above];
        above++;
    }

    // The ways in which the name begins with a word: the last, or (for a
    // last word without a separator) an earlier one that the rest follow in
    // order in the name, the words before it above the name. A whole name
    // when those words are all of it, a blank between two (as a shell
    // splits a name that holds blanks).
    bool prefix = false;
    for (int first = above < last ? above : last; first >= (pathKey ? last : 0); first--) {
        if (u.find(first, nameStart, nameStart + u.size[first]) != nameStart)
            continue;
        int joined = nameStart + u.size[first];
        for (int w = first + 1; w <= last && joined >= 0; w++)
            joined = joined < length && same(line[joined], static_cast<Unit>(' ')) &&
                             u.find(w, joined + 1, joined + 1 + u.size[w]) == joined + 1
                         ? joined + 1 + u.size[w]
                         : -1;
        if (joined == length && !runState.trailingWildcard)
            return MatchClass{MatchKind::wholeName, 0};
        prefix = prefix || u.place(first + 1, last + 1, nameStart + u.size[first], length) >= 0;
    }
    if (prefix)
        return MatchClass{MatchKind::prefix, 0};
    // Then the last word inside the name, after every earlier word: those
    // that do not stand above it go on into the name (where one first
    // stands, it does not end above it).
    if (runState.exactOnly || (pathKey && above < last))
        return none;
    int from = ends[above];
    if (above < last) {
        int straddle = nameStart - u.size[above];
        from = u.place(above, last, from > straddle ? from : straddle, length);
        if (from < 0)
            return none;
    }
    return u.find(last, from > nameStart ? from : nameStart + 1, length) >= 0
               ? MatchClass{MatchKind::holds, 0}
               : none;
}

// classifyUnits in the builds without HOP_WORDS_IN_NAME (room): every
// earlier word stands above the directory's own name, which only the last
// word's match takes.
template <typename Unit, typename Same>
MatchClass classifyUnitsAbove(const Unit *line, int length, const Unit *key, const int *wordStart,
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
                             key.wordCount, key.charTailStart, separator, SameUnit{});
    // An ASCII key against a line with other characters: the key's bytes
    // are its characters.
    unsigned keyChars[HOP_PATH_SIZE];
    int keyLength = textLength(key.text);
    for (int i = 0; i < keyLength; i++)
        keyChars[i] = foldedChar(static_cast<unsigned char>(key.text[i]));
    return classifyUnits(chars, count, keyChars, key.wordStart, key.wordLength, key.wordCount,
                         key.tailStart, separator, SameUnit{});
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

bool textHoldsWord(const char *text, int length, const char *word, int wordLength)
{
    if constexpr (HOP_UTF8_NAMES) {
        if (hasNonAscii(text, length) || hasNonAscii(word, wordLength)) {
            unsigned textChars[HOP_PATH_SIZE], wordChars[HOP_PATH_SIZE];
            int textCount = foldedChars(text, length, textChars, HOP_PATH_SIZE);
            int wordCount = foldedChars(word, wordLength, wordChars, HOP_PATH_SIZE);
            return textCount >= 0 && wordCount >= 0 &&
                   findWord(textChars, 0, textCount, wordChars, wordCount, sameUnit) >= 0;
        }
    }
    return findWord(text, 0, length, word, wordLength, sameByte) >= 0;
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
    if constexpr (!HOP_WORDS_IN_NAME)
        return classifyUnitsAbove(path, length, key.text, key.wordStart, key.wordLength,
                                  key.wordCount, key.tailStart, runState.separator, sameByte);
    return classifyUnits(path, length, key.text, key.wordStart, key.wordLength, key.wordCount,
                         key.tailStart, runState.separator, SameByte{});
}


namespace {

// The optimal string alignment distance of name[0, length) and the
// word (1 to NEAR_MISS_LONGEST bytes, their places made ready), counted a
// name byte at a time over the whole column of the word's places at once
// (the bit-vector form of the alignment table, with its step for two
// bytes swapped), or -1 when it is more than word.allowed. A byte the word
// does not hold costs a step of its own (a change or a removal), so more
// such bytes than the allowance settle it early.
int quickDistance(const char *name, int length, const NearMissWord &word)
{
    static_assert(NEAR_MISS_LONGEST <= 32, "the word's places fit an unsigned");
    const unsigned last = 1u << (word.length - 1);
    unsigned up = ~0u, down = 0, zero = 0, placesBefore = 0;
    int distance = word.length, strangers = 0;
    for (int i = 0; i < length; i++) {
        unsigned places = word.places[static_cast<unsigned char>(name[i])];
        if (!places && ++strangers > word.allowed)
            return -1;
        unsigned swapped = ((~zero & places) << 1) & placesBefore;
        zero = (((places & up) + up) ^ up) | places | down | swapped;
        unsigned rise = down | ~(zero | up);
        unsigned fall = up & zero;
        if (rise & last)
            distance++;
        else if (fall & last)
            distance--;
        unsigned shifted = (rise << 1) | 1u;
        down = shifted & zero;
        up = (fall << 1) | ~(shifted | zero);
        placesBefore = places;
    }
    return distance <= word.allowed ? distance : -1;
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
    for (unsigned &bits : word->places)
        bits = 0;
    if constexpr (HOP_UTF8_NAMES) {
        word->charCount = 0;
        if (hasNonAscii(text, length)) {
            // At most NEAR_MISS_LONGEST bytes, as the names compared.
            int count = length > NEAR_MISS_LONGEST
                            ? -1
                            : foldedChars(text, length, word->chars, NEAR_MISS_LONGEST);
            word->charCount = count < 0 ? NEAR_MISS_LONGEST + 1 : count;
            return;
        }
    }
    if constexpr (HOP_QUICK_NEAR_MISSES) {
        bool caseless = runState.caseInsensitive;
        for (int j = 0; j < length && j < NEAR_MISS_LONGEST; j++) {
            // Every byte value that folds as this byte does (its other
            // case, where case is ignored).
            char c = foldedAscii(text[j], caseless);
            word->places[static_cast<unsigned char>(c)] |= 1u << j;
            if (caseless && c >= 'A' && c <= 'Z')
                word->places[static_cast<unsigned char>(c + 32)] |= 1u << j;
        }
    }
}

int nearMissDistance(const char *name, int length, const char *word, int wordLength)
{
    NearMissWord prepared;
    prepareNearMissWord(&prepared, word, wordLength);
    return nearMissDistance(name, length, prepared);
}

namespace {

// The optimal string alignment distance of name[0, length) and word[0,
// wordLength) (at most NEAR_MISS_LONGEST units each), or -1 when it is
// more than allowed.
template <typename Unit, typename Same>
int alignmentDistance(const Unit *name, int length, const Unit *word, int wordLength, int allowed,
                      Same same)
{
    constexpr int MOST = NEAR_MISS_LONGEST;
    if (wordLength == 0 || wordLength > MOST || length > MOST ||
        length - wordLength > allowed || wordLength - length > allowed)
        return -1;
    // Three rows of the table.
    int rows[3][MOST + 1];
    int *before = rows[0], *previous = rows[1], *current = rows[2];
    for (int j = 0; j <= wordLength; j++)
        previous[j] = j;
    for (int i = 1; i <= length; i++) {
        current[0] = i;
        int rowBest = current[0];
        for (int j = 1; j <= wordLength; j++) {
            int cost = same(name[i - 1], word[j - 1]) ? 0 : 1;
            int best = previous[j - 1] + cost;
            if (previous[j] + 1 < best)
                best = previous[j] + 1;
            if (current[j - 1] + 1 < best)
                best = current[j - 1] + 1;
            if (i > 1 && j > 1 && same(name[i - 1], word[j - 2]) &&
                same(name[i - 2], word[j - 1]) && before[j - 2] + 1 < best)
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

// nearMissDistance by characters (see word_match.h).
int nearMissChars(const char *name, int length, const NearMissWord &prepared)
{
    char work[ANSI_UTF8_GROWTH * (NEAR_MISS_LONGEST + 1)];
    char copy[NEAR_MISS_LONGEST + 1];
    if (length > NEAR_MISS_LONGEST)
        return -1;
    for (int i = 0; i < length; i++)
        copy[i] = name[i];
    copy[length] = '\0';
    const char *text = utf8Line(copy, length, work, static_cast<int>(sizeof work));
    unsigned nameChars[NEAR_MISS_LONGEST], wordChars[NEAR_MISS_LONGEST];
    int nameCount = text ? foldedChars(text, textLength(text), nameChars, NEAR_MISS_LONGEST) : -1;
    const unsigned *word = prepared.chars;
    int wordCount = prepared.charCount;
    if (wordCount == 0) {  // an ASCII word: its bytes are its characters
        wordCount = prepared.length;
        for (int j = 0; j < wordCount && j < NEAR_MISS_LONGEST; j++)
            wordChars[j] = foldedChar(static_cast<unsigned char>(prepared.text[j]));
        word = wordChars;
    }
    if (nameCount < 0)
        return -1;
    return alignmentDistance(nameChars, nameCount, word, wordCount, nearMissAllowance(wordCount),
                             sameUnit);
}

} // namespace

int nearMissDistance(const char *name, int length, const NearMissWord &prepared)
{
    if constexpr (HOP_UTF8_NAMES) {
        if (prepared.charCount > 0 || hasNonAscii(name, length))
            return nearMissChars(name, length, prepared);
    }
    int wordLength = prepared.length, allowed = prepared.allowed;
    if constexpr (HOP_QUICK_NEAR_MISSES) {
        if (wordLength == 0 || wordLength > NEAR_MISS_LONGEST || length > NEAR_MISS_LONGEST ||
            length - wordLength > allowed || wordLength - length > allowed)
            return -1;
        return quickDistance(name, length, prepared);
    }
    return alignmentDistance(name, length, prepared.text, wordLength, allowed, sameByte);
}
