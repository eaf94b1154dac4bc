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
    char useFilePath[HOP_PATH_SIZE];      // use.hop: the directories visited, by use
    char useLockPath[HOP_PATH_SIZE];      // use.lck: held while use.hop is rewritten
    char backFilePath[HOP_PATH_SIZE];     // back.hop
    char startDirectory[HOP_PATH_SIZE];   // current directory at start
    char madeDataDirectory[HOP_PATH_SIZE];  // the data directory this run made, to be told ("" else)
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
// default data directory, else the program's directory. Where the build asks
// for an absolute HOPDATADIR (HOP_DATA_DIR_ABSOLUTE), an empty value counts
// as unset and a relative one ends the run (status 32) before any file is
// written. On a drive-letter
// system whose default data directory is not the program's (NT, when the
// program's directory cannot be written), a data file of an earlier build
// beside the program (hop.cfg, home.hop, back.hop, use.hop, dirtree.X) that
// the data directory lacks is copied there first, so that it is still read
// while every write goes to the data directory. The ResultBatch of
// the run is the file that HOPRESULT names, which hop.bat chooses afresh for
// each call, unless the build changes directory itself or the variable is
// not set (a hop.bat of the earlier format, or no hop.bat): then dohop.bat
// beside the program, or in the data directory when that is elsewhere and
// the program's directory cannot be written (programDirectoryRefusesWrites).
// A path that cannot be formed or does not fit is left empty, so
// that opening it fails later with that file's own message.
void buildDataFilePaths(const char *programWord);

// Tells the user, unless quieted (runState.verbosity from 1 up), where the
// data files are kept when this run made the data directory.
void reportMadeDataDirectory();

struct TextFile;

// Puts a data file opened with FileMode::replace in place. When a write
// failed (failed non-zero) or the close fails, the old file stays and the
// run ends through fatalError with message, path and status.
void finishDataFile(TextFile *file, int failed, const char *message, const char *path,
                    int status);
