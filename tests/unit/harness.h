// Test harness for the host build: a fixture that gives each test its own
// drive C on a fresh temporary directory, runs hop (or one of its parts)
// with the exit path caught, and reads back files and captured output.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hopconf.h"
#include "platform/platform_host.h"
#include "tests/common/host_fixture.h"

// runGuarded, RETURNED and the exit hook come from the shared host fixture.
using fixture::RETURNED;

// One run of the program: its exit status and what it wrote.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Puts the program-wide records of the core back to their start values.
using fixture::resetCore;

class HopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Unix path of a path relative to drive C's directory ("SRC/HOP").
    std::string unix(const std::string &relative) const;
    void makeDirs(const std::vector<std::string> &relatives) const;
    // Makes count directories D0 ... each with a SUB below it (2 * count).
    void makeNumberedDirs(int count) const;
    // Sets the host clock to now, the start drive to the current one and
    // the data files beside C:\hopi386.exe.
    void useDataFilesOnC(unsigned long now) const;
    // Writes text with each '\n' as CR LF, as the programs write files.
    void writeDosFile(const std::string &relative, const std::string &text) const;
    void writeRawFile(const std::string &relative, const std::string &bytes) const;
    // Makes the directories of drive C given as "SRC/HOP" and writes its
    // TreeFile of them, in order, after the lines head ('\n' line ends).
    void writeTree(const std::vector<std::string> &relatives, const std::string &head = "") const;
    std::string readRawFile(const std::string &relative) const;
    bool exists(const std::string &relative) const;

    // Maps another drive letter onto a fresh directory; returns its Unix path.
    std::string mapExtraDrive(char letter);

    // Runs hopMain with argv[0] = program and the given words, from the
    // current directory as the host platform holds it; resets the core
    // records first.
    Outcome run(const std::vector<std::string> &words,
                const std::string &program = "C:\\hopi386.exe");

    // The current directory of the host platform ("C:\SRC").
    std::string currentDirectory() const;

    std::string root_;  // Unix directory of drive C
    std::vector<std::string> extraRoots_;
};

// "a\nb\n" with every '\n' as CR LF.
std::string crlf(const std::string &text);
// The lines of text as the programs write them, each ended by CR LF (a last
// one without its end is kept too), without their ends.
std::vector<std::string> linesOf(const std::string &text);

// The sample drive of the matcher's examples, in the order of its TreeFile.
using fixture::SAMPLE_DIRS;
std::string sampleTreeFile();  // its TreeFile text, '\n' line ends
// The ranking drive: four directories named DOCS and one whose name begins
// with it (DOCSET), in the order of its TreeFile; the ranking tests run on
// it, and the ranking module's tables name its directories.
extern const std::vector<std::string> RANK_DIRS;
inline constexpr const char *RANK_APP = "C:\\SRC\\APP\\DOCS";
inline constexpr const char *RANK_LIB = "C:\\SRC\\LIB\\DOCS";
inline constexpr const char *RANK_TOOL = "C:\\SRC\\TOOL\\DOCS";
inline constexpr const char *RANK_NOTES = "C:\\NOTES\\DOCS";

// The TreeFile text of directories of drive C given as "SRC/HOP", in order,
// each line ended by ending.
std::string treeFileOf(const std::vector<std::string> &relatives, const std::string &ending = "\n");
// C:\ and relative, its slashes turned into backslashes.
std::string dosPathOf(const std::string &relative);
