// Where the data files live: beside the program, or in HOPDATADIR.
#include <chrono>
#include <filesystem>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"
#include "platform/platform.h"
#include "treedb/data_files.h"

namespace {

struct DataFilesCase {
    const char *name;
    const char *current;     // current directory at start
    const char *program;     // argv[0]
    const char *envName;     // nullptr: HOPDATADIR not set
    const char *envValue;
    const char *resultBatch;
    const char *dataDir;     // prefix of hop.cfg, home.hop, back.hop, dirtree.X
    char treeLetter;
};

class DataFilesTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs({"WORK", "TOOLS"});
        std::string e = mapExtraDrive('E');
        std::filesystem::create_directories(e + "/PROJ");
    }
};

TEST_F(DataFilesTest, PathTable)
{
    const DataFilesCase cases[] = {
        {"beside the program", "C:\\WORK", "C:\\tools\\hopi386.exe", nullptr, nullptr,
         "C:\\tools\\dohop.bat", "C:\\tools\\", 'C'},
        {"data directory", "C:\\WORK", "C:\\tools\\hopi386.exe", "HOPDATADIR", "C:\\data",
         "C:\\tools\\dohop.bat", "C:\\data\\", 'C'},
        {"trailing separator", "C:\\WORK", "C:\\tools\\hopi386.exe", "HOPDATADIR", "C:\\data\\",
         "C:\\tools\\dohop.bat", "C:\\data\\", 'C'},
        {"bare drive", "C:\\WORK", "C:\\tools\\hopi386.exe", "HOPDATADIR", "D:",
         "C:\\tools\\dohop.bat", "D:\\", 'C'},
        // A relative value is made absolute once, against the start
        // directory, so that the files do not move when the run changes
        // directory.
        {"relative value", "C:\\WORK", "C:\\tools\\hopi386.exe", "HOPDATADIR", "data",
         "C:\\tools\\dohop.bat", "C:\\WORK\\data\\", 'C'},
        {"relative with dots", "C:\\WORK", "C:\\tools\\hopi386.exe", "HOPDATADIR", "..\\data",
         "C:\\tools\\dohop.bat", "C:\\data\\", 'C'},
        {"name in other case", "C:\\WORK", "C:\\tools\\hopi386.exe", "HopDataDir", "C:\\d",
         "C:\\tools\\dohop.bat", "C:\\d\\", 'C'},
        {"drive E current", "E:\\PROJ", "C:\\tools\\hopi386.exe", nullptr, nullptr,
         "C:\\tools\\dohop.bat", "C:\\tools\\", 'E'},
        {"relative program word", "C:\\TOOLS", "hopi386.exe", nullptr, nullptr,
         "C:\\TOOLS\\dohop.bat", "C:\\TOOLS\\", 'C'},
    };
    for (const DataFilesCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetCore();
        hostClearEnv();
        if (c.envName)
            hostSetEnv(c.envName, c.envValue);
        ASSERT_EQ(hostSetCurrent(c.current), 0);
        runState.startDrive = getDriveNumber();
        buildDataFilePaths(c.program);
        std::string dir = c.dataDir;
        EXPECT_STREQ(dataFiles.resultBatchPath, c.resultBatch);
        EXPECT_EQ(std::string(dataFiles.configFilePath), dir + "hop.cfg");
        EXPECT_EQ(std::string(dataFiles.homeFilePath), dir + "home.hop");
        EXPECT_EQ(std::string(dataFiles.backFilePath), dir + "back.hop");
        EXPECT_EQ(std::string(dataFiles.treeFilePath), dir + "dirtree." + c.treeLetter);
    }
}

TEST_F(DataFilesTest, ProgramPathIsAbsolute)
{
    ASSERT_EQ(hostSetCurrent("C:\\TOOLS"), 0);
    runState.startDrive = getDriveNumber();
    buildDataFilePaths("..\\TOOLS\\hopi386.exe");
    EXPECT_STREQ(dataFiles.programPath, "C:\\TOOLS\\hopi386.exe");
}

TEST_F(DataFilesTest, AKeyWithADrivePrefixUsesThatDrivesTreeFile)
{
    // Started on drive E, the key d:proj builds and reads dirtree.D.
    std::string d = mapExtraDrive('D');
    std::filesystem::create_directories(d + "/PROJ");
    ASSERT_EQ(hostSetCurrent("E:\\PROJ"), 0);
    Outcome outcome = run({"/q", "d:proj"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(exists("TOOLS/dirtree.D"));
    EXPECT_FALSE(exists("TOOLS/dirtree.E"));
    EXPECT_EQ(readRawFile("TOOLS/dirtree.D"), crlf("D:\\PROJ\n"));
    EXPECT_EQ(currentDirectory(), "D:\\PROJ");
}

TEST_F(DataFilesTest, ARelativeDataDirectoryStaysWhereTheRunStarted)
{
    // The BackFile is written after the path key has been entered; a
    // relative data directory must still mean the start directory's.
    makeDirs({"WORK/data"});
    hostSetEnv("HOPDATADIR", "data");
    ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
    Outcome outcome = run({"/q", "/define", "home", "C:\\TOOLS", "\\TOOLS"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readRawFile("WORK/data/home.hop"), crlf("C:\\TOOLS\n"));
    EXPECT_EQ(readRawFile("WORK/data/back.hop"), crlf("C:\\WORK\n"));
}

} // namespace

namespace {

// HOPRESULT names the ResultBatch of one call: made absolute against the
// start directory, like a relative data directory; dohop.bat stays what
// install names in hop.bat.
TEST_F(DataFilesTest, HopResultNamesTheCallsOwnResultBatch)
{
    struct {
        const char *value;  // nullptr: not set
        const char *runBatch;
        int own;
    } const cases[] = {
        {nullptr, "C:\\tools\\dohop.bat", 0},
        {"", "C:\\tools\\dohop.bat", 0},
        {"C:\\TEMP\\hop~1-0.bat", "C:\\TEMP\\hop~1-0.bat", 1},
        {"tmp\\hop~2-0.bat", "C:\\WORK\\tmp\\hop~2-0.bat", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        resetCore();
        hostClearEnv();
        if (c.value)
            hostSetEnv("hopresult", c.value);
        ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
        runState.startDrive = getDriveNumber();
        buildDataFilePaths("C:\\tools\\hopi386.exe");
        EXPECT_STREQ(dataFiles.resultBatchPath, "C:\\tools\\dohop.bat");
        EXPECT_STREQ(dataFiles.runBatchPath, c.runBatch);
        EXPECT_EQ(dataFiles.runBatchIsOwn, c.own);
    }
}

TEST_F(DataFilesTest, ACallsOwnResultBatchIsCreatedNewAndAnotherCallsIsLeftAlone)
{
    makeDirs({"TEMP"});
    writeRawFile("TEMP/taken.bat", "cd \\OTHER\r\n");
    hostSetEnv("HOPRESULT", "C:\\TEMP\\taken.bat");
    ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
    Outcome outcome = run({"/q", "\\TOOLS"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_GE(outcome.status, EXIT_NAME_TAKEN);
    EXPECT_LT(outcome.status, EXIT_NAME_TAKEN + EXIT_NAME_TAKEN_COUNT);
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(readRawFile("TEMP/taken.bat"), "cd \\OTHER\r\n");
    EXPECT_FALSE(exists("TOOLS/back.hop"));
    EXPECT_FALSE(exists("TOOLS/dohop.bat"));

    hostSetEnv("HOPRESULT", "C:\\TEMP\\own.bat");
    outcome = run({"/q", "\\TOOLS"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readRawFile("TEMP/own.bat"), crlf("cd \"\\TOOLS\"\n"));
    EXPECT_FALSE(exists("TOOLS/dohop.bat"));

    // Files of calls whose hop.bat was stopped go once nobody has written
    // them for a day; the name of a fresh one stays taken.
    writeRawFile("TEMP/hop~7-0.bat", "");
    writeRawFile("TEMP/hop~8-0.bat", "");
    auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(25);
    std::filesystem::last_write_time(unix("TEMP/hop~7-0.bat"), dayAgo);
    std::filesystem::last_write_time(unix("TEMP/taken.bat"), dayAgo);
    hostSetEnv("HOPRESULT", "C:\\TEMP\\hop~8-0.bat");
    outcome = run({"/q", "\\TOOLS"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_GE(outcome.status, EXIT_NAME_TAKEN);
    EXPECT_FALSE(exists("TEMP/hop~7-0.bat"));
    EXPECT_TRUE(exists("TEMP/hop~8-0.bat"));
    EXPECT_TRUE(exists("TEMP/taken.bat"));  // not a name that hop.bat chooses

    // A folder that cannot hold it: the run ends before it does anything.
    hostSetEnv("HOPRESULT", "C:\\GONE\\own.bat");
    outcome = run({"/q", "\\TOOLS"}, "C:\\TOOLS\\hopi386.exe");
    EXPECT_EQ(outcome.status, STATUS_RESULT_BATCH);
    EXPECT_EQ(outcome.err, "hop: Unable to open C:\\GONE\\own.bat.\r\n");
}

} // namespace
