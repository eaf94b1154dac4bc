// Path arithmetic: absolute forms against per-drive current directories,
// splitting a path into its parts and joining them again.
#include <cstring>

#include "harness.h"
#include "platform/platform.h"

namespace {

// Gives each test two drives with a current directory of their own, D: in D:\WORK and C: in
// C:\SRC\HOP, so that "x" and "D:x" must resolve to different places.
class PathTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs({"SRC/HOP", "DOS"});
        std::string d = mapExtraDrive('D');
        std::filesystem::create_directories(d + "/WORK");
        // C: is set last because the setting also chooses the current drive: the table expects a
        // path without a drive to start from C:\SRC\HOP.
        ASSERT_EQ(hostSetCurrent("D:\\WORK"), 0);
        ASSERT_EQ(hostSetCurrent("C:\\SRC\\HOP"), 0);
    }
};

struct AbsoluteCase {
    const char *path;
    const char *expected;  // nullptr: no absolute form
};

TEST_F(PathTest, AbsolutePathResolvesAgainstTheDrivesCurrentDirectory)
{
    // Parts are applied from left to right. For "..\X\.\Y\..\Z", '..' leaves C:\SRC, X is added,
    // '.' changes nothing, Y is added and taken off again, and Z gives C:\SRC\X\Z.
    const AbsoluteCase cases[] = {
        {"", "C:\\SRC\\HOP"},
        {".", "C:\\SRC\\HOP"},
        {"x", "C:\\SRC\\HOP\\x"},
        {"x\\", "C:\\SRC\\HOP\\x"},
        {"..", "C:\\SRC"},
        {"..\\..", "C:\\"},
        {"..\\..\\..", nullptr},  // above the root
        {"..\\X\\.\\Y\\..\\Z", "C:\\SRC\\X\\Z"},
        {"\\", "C:\\"},
        {"\\dos\\.\\", "C:\\dos"},
        {"\\a\\..\\..", nullptr},
        {"a/b", "C:\\SRC\\HOP\\a\\b"},  // '/' is a separator, written as '\'
        {"/dos", "C:\\dos"},
        {"D:", "D:\\WORK"},
        {"D:x", "D:\\WORK\\x"},
        {"d:x", "D:\\WORK\\x"},
        {"D:\\", "D:\\"},
        {"D:..", "D:\\"},
        {"D:..\\..", nullptr},
        {"E:x", "E:\\x"},  // a drive never visited: its root
        {"C:\\a\\\\b", "C:\\a\\b"},
    };
    for (const AbsoluteCase &c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[HOP_PATH_SIZE];
        char *result = absolutePath(buffer, c.path, HOP_PATH_SIZE);
        if (!c.expected) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        // On success the caller's own buffer comes back, not a new allocation.
        ASSERT_EQ(result, buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST_F(PathTest, AbsolutePathFromTwoLevelsBelowTheRootCannotClimbThreeLevels)
{
    ASSERT_EQ(hostSetCurrent("C:\\DOS"), 0);
    char buffer[HOP_PATH_SIZE];
    // C:\DOS is one level deep: one '..' reaches the root, and a second has nothing to take off,
    // so it fails instead of staying at the root.
    EXPECT_STREQ(absolutePath(buffer, "..", HOP_PATH_SIZE), "C:\\");
    EXPECT_EQ(absolutePath(buffer, "..\\..", HOP_PATH_SIZE), nullptr);
}

TEST_F(PathTest, AbsolutePathFailsOnlyWhenTheResultDoesNotFit)
{
    // "C:\SRC\HOP\abc" has 14 characters: it needs 15 bytes.
    char buffer[32];
    EXPECT_STREQ(absolutePath(buffer, "abc", 15), "C:\\SRC\\HOP\\abc");
    EXPECT_EQ(absolutePath(buffer, "abc", 14), nullptr);
    std::string longName(HOP_PATH_SIZE, 'x');
    char big[HOP_PATH_SIZE];
    EXPECT_EQ(absolutePath(big, longName.c_str(), HOP_PATH_SIZE), nullptr);
    // What is taken back by '..' need not fit on the way: neither a long
    // name of the path nor a current directory longer than the result.
    EXPECT_STREQ(absolutePath(big, (longName + "\\..\\x").c_str(), HOP_PATH_SIZE), "C:\\SRC\\HOP\\x");
    // The limit of 8 holds for the result: the 16-character name is gone again and "C:\x" needs 5
    // bytes.
    EXPECT_STREQ(absolutePath(buffer, "\\0123456789abcdef\\..\\x", 8), "C:\\x");
    EXPECT_STREQ(absolutePath(buffer, "..\\..", 4), "C:\\");
    // "C:\SRC\X" has 8 characters and fills 9 bytes with its terminator; the extra Y below needs a
    // tenth.
    EXPECT_STREQ(absolutePath(buffer, "..\\X", 9), "C:\\SRC\\X");
    EXPECT_EQ(absolutePath(buffer, "..\\XY", 9), nullptr);
    // The first '..' takes off the long name, the next two HOP and SRC, and the fourth would climb
    // above the root.
    EXPECT_EQ(absolutePath(big, (longName + "\\..\\..\\..\\..").c_str(), HOP_PATH_SIZE), nullptr);
}

TEST_F(PathTest, AbsolutePathWithoutBufferAllocatesTheResult)
{
    // With no buffer given, the caller owns the result and gives it back with freeMemory.
    char *result = absolutePath(nullptr, "..\\X", 15);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "C:\\SRC\\X");
    freeMemory(result);
    EXPECT_EQ(absolutePath(nullptr, "..\\LONGER\\NAME", 15), nullptr);  // still limited to size
}

// The drive keeps its colon, the directory its separators and the extension its dot, so the four
// parts written one after another give the path again.
struct SplitCase {
    const char *path;
    const char *drive, *dir, *name, *ext;
};

TEST(SplitPath, SplitsDriveDirectoryNameAndExtension)
{
    const SplitCase cases[] = {
        {"C:\\tools\\hopi386.exe", "C:", "\\tools\\", "hopi386", ".exe"},
        {"hop", "", "", "hop", ""},
        {"C:x.y.z", "C:", "", "x.y", ".z"},
        {"a.b\\c", "", "a.b\\", "c", ""},  // a dot in the directory is no extension
        {"/u/v.w", "", "/u/", "v", ".w"},
        {"C:\\data\\", "C:", "\\data\\", "", ""},
        {"\\dir\\.cfg", "", "\\dir\\", "", ".cfg"},
        {"", "", "", "", ""},
        {"x:", "x:", "", "", ""},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.path);
        char drive[HOP_PATH_SIZE], dir[HOP_PATH_SIZE], name[HOP_PATH_SIZE], ext[HOP_PATH_SIZE];
        ASSERT_EQ(splitPath(c.path, drive, dir, name, ext), 0);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
    }
}

TEST(SplitPath, OmittedOutputsAreLeftAlone)
{
    char dir[HOP_PATH_SIZE];
    ASSERT_EQ(splitPath("C:\\tools\\hop.exe", nullptr, dir, nullptr, nullptr), 0);
    EXPECT_STREQ(dir, "\\tools\\");
}

TEST(SplitPath, APartLongerThanAPathBufferFails)
{
    std::string path = "C:\\" + std::string(HOP_PATH_SIZE, 'd') + "\\n.e";
    // The "?" shows that the failing call itself empties dir, instead of leaving the old text
    // there.
    char drive[HOP_PATH_SIZE] = "?", dir[HOP_PATH_SIZE] = "?";
    EXPECT_NE(splitPath(path.c_str(), drive, dir, nullptr, nullptr), 0);
    EXPECT_STREQ(dir, "");
}

struct MakeCase {
    const char *drive, *dir, *name, *ext;
    const char *expected;
};

TEST(MakePath, JoinsThePartsWithSeparatorAndDot)
{
    // A colon, separator or dot is added just where its part lacks one: "C" gets ':' and "cfg"
    // gets '.', while "data/" keeps its own '/'. An empty part adds nothing, and nullptr counts as
    // empty.
    const MakeCase cases[] = {
        {"C:", "\\tools", "hop", "cfg", "C:\\tools\\hop.cfg"},
        {"C", "\\tools\\", "hop", ".cfg", "C:\\tools\\hop.cfg"},
        {"", "data/", "home", "hop", "data/home.hop"},
        {"D:", "\\", "dirtree", "x", "D:\\dirtree.x"},
        {"", "", "name", "", "name"},
        {"E:", "", "a", "b", "E:a.b"},
        {nullptr, nullptr, "n", nullptr, "n"},
    };
    for (const MakeCase &c : cases) {
        SCOPED_TRACE(c.expected);
        char out[HOP_PATH_SIZE];
        ASSERT_EQ(makePath(out, HOP_PATH_SIZE, c.drive, c.dir, c.name, c.ext), 0);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(MakePath, AResultThatDoesNotFitFailsAndLeavesNothing)
{
    char out[32];
    // "C:\tools\hop.cfg" has 16 characters: 17 bytes are needed.
    EXPECT_EQ(makePath(out, 17, "C:", "\\tools", "hop", "cfg"), 0);
    EXPECT_NE(makePath(out, 16, "C:", "\\tools", "hop", "cfg"), 0);
    EXPECT_STREQ(out, "");
    // "C:\tools" with its terminator fills the 9 bytes exactly, so the separator before the name
    // is the first character without room.
    EXPECT_NE(makePath(out, 9, "C:", "\\tools", "hop", ""), 0);  // the added separator
    EXPECT_STREQ(out, "");
}

} // namespace
