// The host platform itself, which every other test stands on: text files in
// CR LF, line reading in chunks, replacement on close, listings as Wine
// gives them, per-drive current directories, and the exit path.
#include <filesystem>
#include <unistd.h>

#include "harness.h"
#include "platform/platform.h"

namespace {

using PlatformTest = HopTest;

// Writing turns each newline into CR LF and reading turns it back, so the file is checked through
// readRawFile and writeRawFile, which show the bytes on disk, and the memory side through
// readTextLine.
TEST_F(PlatformTest, TextFilesAreCrLfOnDiskAndNewlineInMemory)
{
    TextFile *out = openTextFile("C:\\t.txt", FileMode::write);
    ASSERT_NE(out, nullptr);
    // Neither call adds a newline of its own: "ab\ncd" followed by "x=5\n" puts "cdx=5" on one
    // line of the file.
    EXPECT_EQ(writeText(out, "ab\ncd"), 0);
    EXPECT_EQ(printFile(out, "%s=%d\n", "x", 5), 0);
    EXPECT_EQ(closeTextFile(out), 0);
    EXPECT_EQ(readRawFile("t.txt"), "ab\r\ncdx=5\r\n");

    // Lines come in chunks of at most size - 1 characters, each keeping its
    // '\n'; a CR without LF ends a line too; the last line may lack its
    // newline.
    writeRawFile("r.txt", "abcdef\r\nx\ry\r\n\r\nlast");
    TextFile *in = openTextFile("c:\\R.TXT", FileMode::read);  // names are case-blind
    ASSERT_NE(in, nullptr);
    std::vector<std::string> lines;
    // Four bytes hold three characters and the closing NUL. "abcdef" therefore fills two chunks
    // exactly, and its newline comes back alone as a third.
    char buffer[4];
    while (readTextLine(in, buffer, sizeof buffer))
        lines.push_back(buffer);
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", "\n", "x\n", "y\n", "\n", "las", "t"}));
    EXPECT_EQ(closeTextFile(in), 0);

    // The count of characters stored shows a NUL byte that ends the text early.
    writeRawFile("z.txt", std::string("a\0b\r\n", 5));
    in = openTextFile("C:\\z.txt", FileMode::read);
    ASSERT_NE(in, nullptr);
    char wide[8];
    int count = 0;
    ASSERT_NE(readTextLine(in, wide, sizeof wide, &count), nullptr);
    // The four are 'a', NUL, 'b' and '\n': CR LF counts as one character. strlen would stop at 1,
    // so a caller that must notice the NUL compares it with this count.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(wide, 4), std::string("a\0b\n", 4));
    EXPECT_EQ(closeTextFile(in), 0);

    EXPECT_EQ(openTextFile("C:\\missing.txt", FileMode::read), nullptr);
    // Opening for write creates the file but not the directories above it.
    EXPECT_EQ(openTextFile("C:\\NO\\DIR\\f.txt", FileMode::write), nullptr);
    EXPECT_EQ(openTextFile("Q:\\f.txt", FileMode::write), nullptr);  // drive not mapped
}

// In replace mode the new text becomes visible under the real name only when closeTextFile
// succeeds; discardTextFile ends the handle without touching the old contents. Write mode has no
// such protection.
TEST_F(PlatformTest, ReplaceKeepsTheOldFileUntilCloseAndDiscardKeepsIt)
{
    writeRawFile("f.hop", "old\r\n");
    TextFile *replaced = openTextFile("C:\\f.hop", FileMode::replace);
    ASSERT_NE(replaced, nullptr);
    writeText(replaced, "new\n");
    EXPECT_EQ(readRawFile("f.hop"), "old\r\n");
    EXPECT_EQ(closeTextFile(replaced), 0);
    EXPECT_EQ(readRawFile("f.hop"), "new\r\n");

    TextFile *dropped = openTextFile("C:\\f.hop", FileMode::replace);
    ASSERT_NE(dropped, nullptr);
    writeText(dropped, "lost\n");
    discardTextFile(dropped);
    EXPECT_EQ(readRawFile("f.hop"), "new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_),
                            std::filesystem::directory_iterator()),
              1);  // no temporary left behind

    TextFile *emptied = openTextFile("C:\\f.hop", FileMode::write);  // cut at once
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(readRawFile("f.hop"), "");
    EXPECT_EQ(closeTextFile(emptied), 0);
}

// The lambda leaves a plain file, a replacement and a memory block open, then exits. runGuarded
// hands back the exit status, so the test can go on and look at what the exit path did with each.
TEST_F(PlatformTest, ExitClosesFilesAndDiscardsUnfinishedReplacements)
{
    writeRawFile("keep.hop", "old\r\n");
    int status = runGuarded([] {
        TextFile *written = openTextFile("C:\\w.txt", FileMode::write);
        writeText(written, "flushed\n");
        TextFile *replaced = openTextFile("C:\\keep.hop", FileMode::replace);
        writeText(replaced, "half\n");
        allocMemory(10);
        exitProgram(42);
    });
    EXPECT_EQ(status, 42);
    // A file opened for write is closed normally, so its text reaches the disk, while a
    // replacement that was never closed counts as incomplete and the old file stays.
    EXPECT_EQ(readRawFile("w.txt"), "flushed\r\n");
    EXPECT_EQ(readRawFile("keep.hop"), "old\r\n");
    EXPECT_EQ(hostOpenFiles(), 0);
    // The exit path closes files but leaves memory blocks counted; the one from allocMemory goes
    // only with hostReset.
    EXPECT_EQ(hostOpenBlocks(), 1);
    hostReset();
    EXPECT_EQ(hostOpenBlocks(), 0);
}

std::vector<std::pair<std::string, unsigned>> listAll(const char *pattern)
{
    std::vector<std::pair<std::string, unsigned>> entries;
    DirEntry entry;
    // A failed first search gives an empty list, as for a missing directory. endFind runs on that
    // path too, so findFirstEntry must leave the entry in a state that endFind accepts.
    if (findFirstEntry(pattern, &entry) == 0) {
        do
            entries.emplace_back(entry.name, entry.attributes);
        while (findNextEntry(&entry) == 0);
    }
    endFind(&entry);
    return entries;
}

TEST_F(PlatformTest, ListingsAreSortedWithoutRegardToCaseWithDotsBelowTheRoot)
{
    makeDirs({"SRC/b", "SRC/A", "SRC/.cache", "SRC/Zed"});
    writeRawFile("SRC/c.txt", "");
    ASSERT_EQ(symlink((root_ + "/SRC/A").c_str(), unix("SRC/link").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), unix("SRC/dangling").c_str()), 0);
    using Entries = std::vector<std::pair<std::string, unsigned>>;
    // Byte order would put "Zed" before "b"; folding case puts it last. The dot name adds 0x02 to
    // a directory's 0x10, the link adds 0x400, and the dangling link isn't listed at all.
    const Entries below = {{".", 0x10},         {"..", 0x10},  {".cache", 0x12}, {"A", 0x10},
                           {"b", 0x10},         {"c.txt", 0x20}, {"link", 0x410}, {"Zed", 0x10}};
    EXPECT_EQ(listAll("C:\\SRC\\*.*"), below);
    ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
    // A bare pattern is resolved against the current directory, so it must give the same list,
    // dots included.
    EXPECT_EQ(listAll("*.*"), below);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listAll("C:\\*.*"), (Entries{{"SRC", 0x10}}));  // no dots at a root
    EXPECT_EQ(listAll("C:\\NONE\\*.*"), Entries{});

    // Listings are independent of each other and of the current directory.
    DirEntry outer, inner;
    ASSERT_EQ(findFirstEntry("C:\\SRC\\*.*", &outer), 0);
    ASSERT_EQ(findFirstEntry("C:\\SRC\\*.*", &inner), 0);
    ASSERT_EQ(findNextEntry(&inner), 0);
    ASSERT_EQ(hostSetCurrent("C:\\SRC\\A"), 0);
    ASSERT_EQ(findNextEntry(&outer), 0);
    // The first entry was ".", so one step gives "..". Had the two searches shared a position, the
    // inner step would have moved this one on to ".cache".
    EXPECT_STREQ(outer.name, "..");
    endFind(&inner);
    endFind(&outer);
    EXPECT_EQ(hostOpenFiles(), 0);
}

TEST_F(PlatformTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    makeDirs({"SRC/HOP"});
    std::string d = mapExtraDrive('D');
    std::filesystem::create_directories(d + "/WORK");

    // Drives are numbered from 1 for A:, so 3 is C:, 4 is D: and 17 is Q:.
    EXPECT_EQ(selectDrive(4), 0);  // never visited: its root
    EXPECT_EQ(currentDirectory(), "D:\\");
    EXPECT_EQ(enterDirectory("C:\\src\\hop"), 0);  // another drive: made current
    EXPECT_EQ(getDriveNumber(), 3);
    // The path keeps the case it was entered with, though the directory on disk is SRC/HOP.
    EXPECT_EQ(currentDirectory(), "C:\\src\\hop");
    // Without a backslash after the colon the path starts from D:'s own current directory, here
    // still its root, and D: becomes the current drive.
    EXPECT_EQ(enterDirectory("D:WORK"), 0);
    EXPECT_EQ(currentDirectory(), "D:\\WORK");
    EXPECT_EQ(selectDrive(3), 0);
    EXPECT_EQ(currentDirectory(), "C:\\src\\hop");
    EXPECT_EQ(enterDirectory(".."), 0);
    EXPECT_EQ(currentDirectory(), "C:\\src");

    // A failed change must leave both drive and directory as they were, which the currentDirectory
    // check below confirms.
    EXPECT_EQ(enterDirectory("\\NONE"), -1);
    EXPECT_EQ(enterDirectory("Q:\\"), -1);
    EXPECT_NE(selectDrive(17), 0);  // Q: not mapped
    EXPECT_NE(selectDrive(0), 0);
    EXPECT_EQ(currentDirectory(), "C:\\src");

    char small[6];
    EXPECT_EQ(getWorkingDirectory(small, sizeof small), nullptr);  // "C:\src" needs 7 bytes
    char fits[7];
    EXPECT_STREQ(getWorkingDirectory(fits, sizeof fits), "C:\\src");
}

TEST_F(PlatformTest, EnvironmentNamesIgnoreCase)
{
    hostSetEnv("HopDataDir", "C:\\data");
    EXPECT_STREQ(getEnvValue("HOPDATADIR"), "C:\\data");
    // The whole name has to match: HOPDATA is only a prefix of the variable that is set.
    EXPECT_EQ(getEnvValue("HOPDATA"), nullptr);
    hostClearEnv();
    EXPECT_EQ(getEnvValue("HOPDATADIR"), nullptr);
}

TEST_F(PlatformTest, StandardStreamsWriteCrLf)
{
    // putLine ends its text with a newline, while printOut and printErr write just what the format
    // gives.
    putLine("a\nb");
    printOut("%d\n", 7);
    printErr("e\n");
    EXPECT_EQ(hostTakeStdout(), "a\r\nb\r\n7\r\n");
    EXPECT_EQ(hostTakeStderr(), "e\r\n");
}

} // namespace
