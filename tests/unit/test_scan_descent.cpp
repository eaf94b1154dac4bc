// The scan's one decision that the list-ahead threads share: which listed
// entries the walk descends into.
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "treedb/tree_file.h"

namespace {

struct DescentCase {
    const char *what;
    int parentLength;  // "C:" and then "\x" pieces up to this length
    std::string name;
    unsigned attributes;
    bool descends;
};

std::string parentOfLength(int length)
{
    std::string path = "C:";
    while (static_cast<int>(path.size()) < length)
        path += path.size() + 2 <= static_cast<size_t>(length) ? "\\d" : "d";
    return path;
}

TEST(ScanDescentTest, OnlyListableDirectoriesWithALineAreDescended)
{
    const DescentCase cases[] = {
        {"directory", 2, "SRC", ATTR_DIRECTORY, true},
        {"hidden system directory", 2, "SYS", ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM, true},
        {"file", 2, "SRC", 0x20, false},
        {"dot name", 2, ".cache", ATTR_DIRECTORY, false},
        {"dot entries", 6, "..", ATTR_DIRECTORY, false},
        {"link or junction", 2, "LINK", ATTR_DIRECTORY | ATTR_REPARSE_POINT, false},
        // Path of 257 characters: its listing pattern "\*" still fits 259.
        {"longest listable", 250, "abcdef", ATTR_DIRECTORY, true},
        // 258 characters: the longest line, but its pattern no longer fits.
        {"line but no listing", 250, "abcdefg", ATTR_DIRECTORY, false},
        {"no line", 250, "abcdefgh", ATTR_DIRECTORY, false},
    };
    for (const DescentCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string parent = parentOfLength(c.parentLength);
        ASSERT_EQ(static_cast<int>(parent.size()), c.parentLength);
        EXPECT_EQ(scanDescendsInto(parent.c_str(), c.name.c_str(), c.attributes), c.descends);
    }
}

} // namespace
