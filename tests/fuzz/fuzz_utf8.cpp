// Fuzzes the UTF-8 rules of the core: byte 0 holds the options (bit 0 case
// sensitive, bit 1 partial matches allowed), then come a name and a cut
// position byte, and the rest is any text. Checked: decoding never runs past
// a text and gives whole characters or single escaped bytes; validity agrees
// with decoding, and valid text decodes back to its own bytes; a name
// matches its own case-folded spelling whole; a key cut inside one of the
// name's characters is never a whole-name or prefix match.
#include <string>

#include "base/run_state.h"
#include "fuzz_common.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

std::string encode(unsigned c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool isEscape(unsigned c) { return c >= UTF8_ESCAPE && c < UTF8_ESCAPE + 0x100; }

// Decodes text whole, checking each step; the text again when it was valid.
std::string decodeChecked(const std::string &text, bool *valid)
{
    std::string again;
    *valid = true;
    int length = static_cast<int>(text.size());
    for (int at = 0; at < length;) {
        unsigned c;
        int count = decodeUtf8(text.data() + at, length - at, &c);
        FUZZ_CHECK(count >= 1 && count <= 4 && count <= length - at);
        if (isEscape(c)) {
            FUZZ_CHECK(count == 1 && c == UTF8_ESCAPE + static_cast<unsigned char>(text[at]));
            FUZZ_CHECK(static_cast<unsigned char>(text[at]) >= 0x80);
            *valid = false;
        } else {
            FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
            again += encode(c);
        }
        at += count;
    }
    return again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string> pieces = fuzz::splitAtZeros(data + 1, size - 1);
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    bool valid;
    std::string again = decodeChecked(text, &valid);
    FUZZ_CHECK(isValidUtf8(text.data(), static_cast<int>(text.size())) == valid);
    if (valid)
        FUZZ_CHECK(again == text);

    // The name: the first piece, valid UTF-8 without separators or
    // characters that no path holds.
    const std::string name = pieces[0];
    if (name.empty() || name.size() > 100 || !isValidUtf8(name.data(), static_cast<int>(name.size())) ||
        name.find_first_of("\\/*\r\n") != std::string::npos)
        return 0;
    fuzz::beginInput();
    runState.caseInsensitive = options & 1 ? 0 : 1;
    runState.noRescan = options & 2 ? 1 : 0;
    const std::string line = "C:\\" + name;

    // Its own spelling under the case rule is a whole-name match.
    unsigned chars[128];
    int count = foldedChars(name.data(), static_cast<int>(name.size()), chars, 128);
    FUZZ_CHECK(count > 0);
    std::string folded;
    for (int i = 0; i < count; i++)
        folded += encode(chars[i]);
    resetMatchState();
    judgeTreeLine(line.c_str(), folded.c_str(), 0);
    FUZZ_CHECK(matchState.candidateIsWholeName == 1 && line == matchState.candidatePath);

    // A key cut inside a character of the name shares only whole ones.
    size_t cut = pieces.size() > 1 && !pieces[1].empty()
                     ? static_cast<unsigned char>(pieces[1][0]) % name.size()
                     : name.size() / 2;
    if (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        const std::string key = name.substr(0, cut);
        resetMatchState();
        judgeTreeLine(line.c_str(), key.c_str(), 0);
        FUZZ_CHECK(matchState.candidateIsWholeName == 0);
        if (matchState.candidatePath[0] != '\0') {
            FUZZ_CHECK(matchState.candidateIsPartial == 1);
            // Every shared character lies before the cut one.
            unsigned keyChars[128];
            int keyCount = foldedChars(key.data(), static_cast<int>(key.size()), keyChars, 128);
            FUZZ_CHECK(matchState.candidatePrefixLength < keyCount);
        }
    }
    fuzz::endInput();
    return 0;
}
