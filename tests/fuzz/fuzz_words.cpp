// Fuzzes the matching of keys of several words and the pass of a ranked
// search over arbitrary TreeFile bytes: every line that the plain reading
// and classifyWords match must be among the lines that wordTreePass hands
// on (in file order), every line handed on must be a line of the file, and
// the near-miss pass finds what the plain rule finds over every line, and
// classifyWords and nearMissDistance read only what they are given (each
// line and key is copied into a block of its exact size for the sanitizer
// to watch). Byte 0 holds the options (bit 0 case sensitive, 1 exact match,
// 2 trailing wildcard; bits 5 to 7 pick the read buffer's size, so that
// lines fall on its edges); then comes the key, its words parted by 0x1F,
// ended by a zero byte; the rest is the TreeFile.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "fuzz_common.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"
#include "treedb/utf8.h"
#include "treedb/word_match.h"

namespace {

// text in a block of exactly its length and a terminator.
std::unique_ptr<char[]> exactCopy(const std::string &text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

bool collect(const char *line, int length, void *context)
{
    FUZZ_CHECK(length >= 0 && length < HOP_LINE_SIZE && line[length] == '\0');
    static_cast<std::vector<std::string> *>(context)->emplace_back(line, length);
    return true;
}

// The near misses of the line's own name for the key's last word: within
// the bound, none of zero but for the same name, and the same both ways
// round for names as long as the word.
void checkNearMiss(const std::string &line, const WordKey &key)
{
    const char *name = lastComponent(line.c_str());
    std::string nameText(name, line.c_str() + line.size() - name);
    if (nameText.size() > 40)
        return;
    int wordEnd = key.wordStart[key.wordCount - 1] + key.wordLength[key.wordCount - 1];
    std::string word(key.text + key.tailStart, static_cast<size_t>(wordEnd - key.tailStart));
    auto nameCopy = exactCopy(nameText), wordCopy = exactCopy(word);
    int nameLength = static_cast<int>(nameText.size()), wordLength = static_cast<int>(word.size());
    int distance = nearMissDistance(nameCopy.get(), nameLength, wordCopy.get(), wordLength);
    int allowed = wordLength / 3 > 0 ? wordLength / 3 : 1;
    FUZZ_CHECK(distance >= -1 && distance <= allowed);
    // None but for the same name: by bytes, or by characters where either
    // holds one from 128 up (both valid UTF-8 here, as the words a key has).
    bool byChars = hasNonAscii(nameCopy.get(), nameLength) || hasNonAscii(wordCopy.get(), wordLength);
    if (distance == 0 && !byChars)
        FUZZ_CHECK(nameLength == wordLength &&
                   comparePrefixByCase(nameCopy.get(), wordCopy.get(), nameLength) == 0);
    if (distance == 0 && byChars && isValidUtf8(nameCopy.get(), nameLength) &&
        isValidUtf8(wordCopy.get(), wordLength))
        FUZZ_CHECK(compareByCase(nameCopy.get(), wordCopy.get()) == 0);
    auto characters = [](const std::string &text) {
        int count = 0;
        for (char c : text)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    };
    bool sameLength = byChars ? isValidUtf8(nameCopy.get(), nameLength) &&
                                    isValidUtf8(wordCopy.get(), wordLength) &&
                                    characters(nameText) == characters(word)
                              : nameLength == wordLength;
    if (sameLength)
        FUZZ_CHECK(nearMissDistance(wordCopy.get(), wordLength, nameCopy.get(), nameLength) ==
                   distance);
}

struct NearNames {
    NearMissWord word;
    std::vector<std::pair<std::string, int>> found;
};

void noteNear(const char *name, int length, void *context)
{
    auto *near = static_cast<NearNames *>(context);
    int distance = nearMissDistance(name, length, near->word);
    if (distance >= 0)
        near->found.emplace_back(std::string(name, length), distance);
}

// The near-miss pass, screened by the word's bytes, finds the near misses
// that the plain rule finds over every line: the same names, distances and
// order.
void checkNearMissPass(const std::vector<std::string> &all, const WordKey &key)
{
    int wordEnd = key.wordStart[key.wordCount - 1] + key.wordLength[key.wordCount - 1];
    int wordLength = wordEnd - key.tailStart;
    if (wordLength <= 0 || wordLength > NEAR_MISS_LONGEST)
        return;
    NearNames plain, screened;
    prepareNearMissWord(&plain.word, key.text + key.tailStart, wordLength);
    screened.word = plain.word;
    int allowed = plain.word.allowed;
    int shortest = wordLength > allowed ? wordLength - allowed : 1;
    int longest = wordLength + allowed < NEAR_MISS_LONGEST ? wordLength + allowed
                                                             : NEAR_MISS_LONGEST;
    for (const std::string &line : all) {
        if (line.size() > static_cast<size_t>(HOP_LINE_SIZE - 2))
            continue;
        const char *name = lastComponentOf(line.c_str(), static_cast<int>(line.size()));
        int length = static_cast<int>(line.c_str() + line.size() - name);
        if (length >= shortest && length <= longest && !holdsNul(name, length))
            noteNear(name, length, &plain);
    }
    TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
    FUZZ_CHECK(file);
    nameLengthPass(file, shortest, longest,
                   nearMissBytes(key.text + key.tailStart, wordLength, allowed), noteNear,
                   &screened);
    closeTextFile(file);
    FUZZ_CHECK(plain.found == screened.found);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const size_t readAheads[] = {65536, 260, 261, 262, 263, 300, 517, 1024};
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const uint8_t *keyStart = data + 1;
    const uint8_t *keyEnd = static_cast<const uint8_t *>(memchr(keyStart, 0, size - 1));
    if (!keyEnd)
        return 0;
    std::string key(reinterpret_cast<const char *>(keyStart), keyEnd - keyStart);
    std::string tree(reinterpret_cast<const char *>(keyEnd + 1), data + size - (keyEnd + 1));
    // As the option parser hands a key over: it fits a path buffer.
    if (key.size() >= static_cast<size_t>(HOP_PATH_SIZE))
        return 0;

    fuzz::beginInput();
    fuzz::writeFile("dirtree.C", tree);
    hostSetReadAhead(readAheads[options >> 5]);
    runState.caseInsensitive = options & 1 ? 0 : 1;
    runState.exactOnly = options & 2 ? 1 : 0;
    runState.trailingWildcard = options & 4 ? 1 : 0;

    auto keyCopy = exactCopy(key);
    const WordKey measured = measureWords(keyCopy.get());
    FUZZ_CHECK(measured.wordCount >= 0 && measured.wordCount <= HOP_KEY_WORDS);

    // The plain reading, and what it matches.
    std::vector<std::string> all, matches;
    TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
    FUZZ_CHECK(file);
    char line[HOP_LINE_SIZE];
    int length;
    while ((length = readTreeLine(file, line)) >= 0)
        all.emplace_back(line, length);
    closeTextFile(file);
    for (const std::string &text : all) {
        auto copy = exactCopy(text);
        MatchClass found = classifyWords(copy.get(), static_cast<int>(text.size()), measured);
        if (found.kind == MatchKind::none)
            continue;
        FUZZ_CHECK(measured.wordCount > 0 && found.kind != MatchKind::partial);
        FUZZ_CHECK(found.kind != MatchKind::holds || !runState.exactOnly);
        FUZZ_CHECK(found.kind != MatchKind::wholeName || !runState.trailingWildcard);
        matches.push_back(text);
    }
    if (measured.wordCount > 0)
        for (size_t i = 0; i < all.size() && i < 64; i++)
            if (textLength(all[i].c_str()) == static_cast<int>(all[i].size()))
                checkNearMiss(all[i], measured);

    std::vector<std::string> handed;
    file = openTextFile("C:\\dirtree.C", FileMode::read);
    FUZZ_CHECK(file);
    FUZZ_CHECK(wordTreePass(file, measured, collect, &handed));
    closeTextFile(file);
    FUZZ_CHECK(fixture::isSubsequence(matches, handed));
    FUZZ_CHECK(fixture::isSubsequence(handed, all));
    if (measured.wordCount > 0)
        checkNearMissPass(all, measured);
    fuzz::endInput();
    return 0;
}
