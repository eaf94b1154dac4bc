// DataFiles: where the program's data files live, computed once at start-up
// from the program's own path and HOPDATADIR.
#pragma once

#include "platform/hopconf.h"

struct DataFiles {
    char programPath[HOP_PATH_SIZE];      // the program's absolute path
    char resultBatchPath[HOP_PATH_SIZE];  // dohop.bat beside the program ("" without one)
    char runBatchPath[HOP_PATH_SIZE];     // the ResultBatch this run writes
    int runBatchIsOwn;                    // 1: runBatchPath is this call's own file
    char configFilePath[HOP_PATH_SIZE];   // hop.cfg in the data directory
    char treeFilePath[HOP_PATH_SIZE];     // dirtree.<drive letter>, or dirtree without drives
    char homeFilePath[HOP_PATH_SIZE];     // home.hop
    char backFilePath[HOP_PATH_SIZE];     // back.hop
    char startDirectory[HOP_PATH_SIZE];   // current directory at start
};

extern DataFiles dataFiles;

// The environment variable through which hop.bat names each call's own
// ResultBatch.
inline constexpr const char *RUN_BATCH_VARIABLE = "HOPRESULT";
// The start of those files' names ("hop~12345-0.bat").
inline constexpr const char *RUN_BATCH_PREFIX = "hop~";

// Fills every field but startDirectory from programWord (argv[0]), the
// environment and runState.startDrive. The data directory is HOPDATADIR when
// set (a relative value is made absolute against the current directory, so
// it does not move when the run changes directory), else the platform's
// default data directory, else the program's directory. The ResultBatch of
// the run is the file that HOPRESULT names, which hop.bat chooses afresh for
// each call, unless the build changes directory itself or the variable is
// not set (a hop.bat of the earlier format): then dohop.bat beside the
// program. A path that cannot be formed or does not fit is left empty, so
// that opening it fails later with that file's own message.
void buildDataFilePaths(const char *programWord);

struct TextFile;

// Puts a data file opened with FileMode::replace in place. When a write
// failed (failed non-zero) or the close fails, the old file stays and the
// run ends through fatalError with message, path and status.
void finishDataFile(TextFile *file, int failed, const char *message, const char *path,
                    int status);
