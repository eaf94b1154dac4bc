// Fuzzes the whole-buffer search pass against the line-at-a-time one over
// arbitrary TreeFile bytes: both must leave the same candidate, change to the
// same directory, write the same files and end the same way. The input is
// laid out as for the search fuzzer: byte 0 holds the options (bit 0
// no-rescan, 1 case sensitive, 2 exact match, 3 trailing wildcard, 4 already
// rescanned; bits 5 to 7 pick the read buffer's size, so that lines fall on
// its edges), then come the search key and the current directory, each
// ended by a zero byte, and the rest is the TreeFile.
#include <string>

#include "fuzz_common.h"
#include "platform/hopconf.h"

namespace {

// One pass; bits 0 to 4 of options are the pass's own, bits 5 to 7 pick the read buffer's size.
fixture::PassOutcome runPass(bool fast, uint8_t options, const std::string &key,
                             const std::string &current)
{
    static const size_t readAheads[] = {65536, 260, 261, 262, 263, 300, 517, 1024};
    fuzz::beginInput();
    fixture::PassOutcome o = fixture::runTreePass(
        fast, {key, current, options & 31, readAheads[options >> 5]}, fuzz::driveRoot());
    FUZZ_CHECK(o.opened);
    fuzz::endInput();  // closes what an exit left open
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SearchInput input;
    if (!fuzz::readSearchInput(data, size, &input))
        return 0;
    const uint8_t options = input.options;
    const std::string &key = input.key, &current = input.current, &tree = input.tree;
    // As the search run hands them over: a non-empty key that is no path,
    // and a directory that fits a path.
    if (key.empty() || key.size() >= static_cast<size_t>(HOP_PATH_SIZE) || key[0] == '\\' ||
        key[0] == '.' || current.size() >= static_cast<size_t>(HOP_PATH_SIZE))
        return 0;
    fuzz::beginInput();
    bool fits = fixture::fastPassFits({key, current, options & 31});
    fuzz::endInput();
    if (!fits)
        return 0;  // the search run takes the plain pass alone

    fuzz::writeFile("dirtree.C", tree);
    fixture::PassOutcome plain = runPass(false, options, key, current);
    fixture::PassOutcome fast = runPass(true, options, key, current);
    FUZZ_CHECK(fast == plain);
    return 0;
}
