// The matching of keys as people type them, used while the matches are
// ranked (f[requent first]): the key's last word is looked for in the
// directory's own name (the whole name, its beginning, or anywhere in it),
// and each earlier word, in order, anywhere before that match: in the names
// of the directories above, or in the name itself ("my proj" finds
// "My Projects").
#pragma once

#include "platform/hopconf.h"
#include "treedb/matcher.h"

// Between the words of a key of several words: a character that no word
// holds (a word may hold a blank where the shell hands it over whole).
inline constexpr char KEY_WORD_BREAK = '\x1F';

// The words of a key, measured once for a whole pass. The words part at
// KEY_WORD_BREAK; the last word may be a path's tail
// ("api/src"): its part before the last separator must stand in the names
// of the directories just above, one name per component.
struct WordKey {
    const char *text;  // the whole key, words parted by KEY_WORD_BREAK
    int wordCount;     // 0: an empty key, which nothing matches
    int wordStart[HOP_KEY_WORDS];
    int wordLength[HOP_KEY_WORDS];
    int tailStart;  // where the last word's part after its last separator starts
    // Builds with HOP_UTF8_NAMES: a key or a line that holds a byte from 128
    // up is compared character by character, the key's characters under the
    // case rule, the offsets above then counted in characters (charStart...).
    int byChars;
    int charCount;
    int charWordStart[HOP_UTF8_NAMES ? HOP_KEY_WORDS : 1];
    int charWordLength[HOP_UTF8_NAMES ? HOP_KEY_WORDS : 1];
    int charTailStart;
    unsigned chars[HOP_UTF8_NAMES ? HOP_PATH_SIZE : 1];
};

// Measures key; wordCount is 0 when it holds more than HOP_KEY_WORDS words
// (the option parser refuses such a key first) or no word at all.
WordKey measureWords(const char *key);

// The length of the last word's tail, which starts at key.tailStart, of a
// key of at least one word.
inline int tailLengthOf(const WordKey &key)
{
    int last = key.wordCount - 1;
    return key.wordStart[last] + key.wordLength[last] - key.tailStart;
}

// The class that path (length bytes, terminated) makes with key: a whole
// name (not with the trailing wildcard), a name that begins with the last
// word, or one that holds it (not with ex[act match]); kind none when the
// last word is not in the name or an earlier word is not before it in
// order. Earlier words that stand in the name count with the last: a name
// that they begin is a prefix match, one that they fill, a blank between
// two words, a whole name. Of the ways the words can stand, the best class.
MatchClass classifyWords(const char *path, int length, const WordKey &key);

// Whether word[0, wordLength) stands anywhere in text[0, length) under the
// case rule, by characters in the builds with HOP_UTF8_NAMES (as a key's
// words are looked for in names); an empty word stands in every text.
bool textHoldsWord(const char *text, int length, const char *word, int wordLength);

// How close name (a directory's own name, length bytes) comes to word, the
// key's last word, as a typo would leave it: the number of characters to
// add, remove, change or swap to turn one into the other under the case
// rule, or -1 when that is more than a third of the word's length (at least
// one). Counted by bytes, except in the builds with HOP_UTF8_NAMES where the
// name or the word holds a byte from 128 up: by characters then, each
// folded as names are (a name that is not valid UTF-8 read as ANSI text, as
// the matching reads it).
int nearMissDistance(const char *name, int length, const char *word, int wordLength);

// The longest name and word nearMissDistance compares, in bytes.
inline constexpr int NEAR_MISS_LONGEST = 32;

// The most steps nearMissDistance allows from a word of wordLength bytes;
// names whose length differs from the word's by more come close to nothing.
int nearMissAllowance(int wordLength);

// A word made ready once for nearMissDistance over many names: its text
// (not copied), length, allowance, and (with HOP_QUICK_NEAR_MISSES) for
// each byte value the places in the word (bit j: byte j) that it equals
// under the case rule of the time it was made, for the bit-parallel
// count of the distance (0 for a byte the word does not hold); in the
// builds with HOP_UTF8_NAMES, for a word with a byte from 128 up, its
// characters under the case rule (charCount of them, more than
// NEAR_MISS_LONGEST when it is longer than NEAR_MISS_LONGEST bytes).
struct NearMissWord {
    const char *text;
    int length;
    int allowed;
    unsigned places[HOP_QUICK_NEAR_MISSES ? 256 : 1];  // by byte value
    int charCount;  // 0: the word is counted by bytes
    unsigned chars[HOP_UTF8_NAMES ? NEAR_MISS_LONGEST : 1];
};
void prepareNearMissWord(NearMissWord *word, const char *text, int length);
int nearMissDistance(const char *name, int length, const NearMissWord &word);
