// How a change of directory and hop.bat's program paths are written for
// cmd.exe: in its code page, by a short (8.3) name, or in UTF-8 between a
// switch to code page 65001 and one back to the console's own.
#include <string>

#include "harness.h"

namespace {

const char *const MOSCOW = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";  // Москва

struct RouteCase {
    const char *name;
    bool asciiOnly;         // the code page spells ASCII only (437 then), else UTF-8
    const char *shortForm;  // the short path of C:\SRC\<dir>, nullptr: the path itself
    std::string batch;      // the ResultBatch
};

class HandoffTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs({"WORK", "TOOLS", std::string("SRC/") + MOSCOW});
        ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
    }
};

TEST_F(HandoffTest, APathIsWrittenInTheCodePageElseByItsShortNameElseInUtf8)
{
    const std::string path = std::string("C:\\SRC\\") + MOSCOW;
    const RouteCase cases[] = {
        {"spelt in the code page", false, "C:\\SRC\\MOSKVA~1",
         crlf("C:\ncd \"" + path + "\"\n")},
        {"short name", true, "C:\\SRC\\MOSKVA~1", crlf("C:\ncd \"C:\\SRC\\MOSKVA~1\"\n")},
        // A volume without short names gives the long path back.
        {"no short name", true, nullptr,
         crlf("C:\nchcp 65001 >nul\ncd \"" + path + "\"\nchcp 437 >nul\n")},
        {"a short name the code page cannot spell either", true,
         "C:\\SRC\\\xD0\x9C~1", crlf("C:\nchcp 65001 >nul\ncd \"" + path + "\"\nchcp 437 >nul\n")},
    };
    for (const RouteCase &c : cases) {
        ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
        hostSetBatchAsciiOnly(c.asciiOnly);
        hostSetShortPath(path.c_str(), c.shortForm ? c.shortForm : path.c_str());
        Outcome outcome = run({"/q", MOSCOW}, "C:\\TOOLS\\hopi386.exe");
        EXPECT_EQ(outcome.status, 0) << c.name << outcome.err;
        EXPECT_EQ(readRawFile("TOOLS/dohop.bat"), c.batch) << c.name;
        EXPECT_EQ(readRawFile("TOOLS/back.hop"), crlf("C:\\WORK\n")) << c.name;
    }
}

// A program path in UTF-8 is read once, into a variable, so that the lines
// that run again for another ResultBatch name stay in the console's code
// page; the variable goes at the end.
TEST_F(HandoffTest, HopBatNamesAProgramOutsideTheCodePageByShortNameOrThroughAVariable)
{
    const std::string folder = std::string("C:\\") + MOSCOW;
    makeDirs({MOSCOW});
    hostSetBatchAsciiOnly(true);
    hostSetShortPath(folder.c_str(), "C:\\MOSKVA~1");
    Outcome outcome = run({"/install", "/q"}, folder + "\\hopi386.exe");
    ASSERT_EQ(outcome.status, 127) << outcome.err;
    std::string launcher = readRawFile("WORK/hop.bat");
    EXPECT_NE(launcher.find("\r\nC:\\MOSKVA~1\\hopi386.exe %1 "), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\r\nC:\\MOSKVA~1\\hop.exe %1 "), std::string::npos) << launcher;
    EXPECT_EQ(launcher.find("chcp"), std::string::npos) << launcher;

    // A volume without short names gives the long path back.
    hostSetShortPath(folder.c_str(), folder.c_str());
    outcome = run({"/install", "/q"}, folder + "\\hopi386.exe");
    ASSERT_EQ(outcome.status, 127) << outcome.err;
    launcher = readRawFile("WORK/hop.bat");
    const std::string head = crlf("@echo off\nif not \"Windows_NT\"==\"%OS%\" goto DOS\n"
                                  "chcp 65001 >nul\nset \"HOPPROGRAM=" + folder +
                                  "\\hopi386.exe\"\nchcp 437 >nul\n:Name\n");
    EXPECT_EQ(launcher.substr(0, head.size()), head);
    EXPECT_NE(launcher.find("\r\n\"%HOPPROGRAM%\" %1 "), std::string::npos) << launcher;
    const std::string tail = crlf("set HOPRESULT=\nset HOPPROGRAM=\nset HOPSTATUS=& exit /b %HOPSTATUS%\n:DOS\n");
    EXPECT_NE(launcher.find(tail), std::string::npos) << launcher;
}

// hop.bat names the other build in the case of the program's own name, as
// DOS gives it in upper case: both program lines look alike.
TEST_F(HandoffTest, HopBatNamesTheOtherBuildInTheCaseOfTheProgramsName)
{
    const struct {
        const char *program;
        const char *dosLine;
    } cases[] = {
        {"C:\\TOOLS\\hopi386.exe", "\r\nC:\\TOOLS\\hop.exe %1 "},
        {"C:\\TOOLS\\HOPI386.EXE", "\r\nC:\\TOOLS\\HOP.EXE %1 "},
        {"C:\\TOOLS\\HopI386.Exe", "\r\nC:\\TOOLS\\Hop.exe %1 "},  // mixed: lower
    };
    for (const auto &c : cases) {
        Outcome outcome = run({"/install", "/q"}, c.program);
        ASSERT_EQ(outcome.status, 127) << outcome.err;
        std::string launcher = readRawFile("WORK/hop.bat");
        EXPECT_NE(launcher.find(c.dosLine), std::string::npos) << c.program << launcher;
    }
}

} // namespace
