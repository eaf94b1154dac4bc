// -import: another directory changer's history brought into the UseFile.
// The tool's file is read whole and checked first; then, under the
// UseFile's lock, its directories are merged with what hop has recorded.
#pragma once

#include "platform/hopconf.h"
#include "treedb/import_formats.h"

// A file to import holds at most IMPORT_TEXT_MAX bytes and
// IMPORT_LINES_MAX lines; a line longer than IMPORT_LINE_SIZE - 2 bytes
// holds no path and is not of any format.
inline constexpr long IMPORT_TEXT_MAX = 64L * 1024 * 1024;
inline constexpr long IMPORT_LINES_MAX = 1024L * 1024;
inline constexpr int IMPORT_LINE_SIZE = HOP_PATH_SIZE + 64;

// The lines of a file to import, read into memory (allocMemory), each
// record's path in text.
struct ImportTable {
    ImportFormat format;
    char *text;
    long textSize;
    ImportRecord *records;
    long count;
};

// What an import did.
struct ImportCounts {
    long read;     // the records of the file (a path given twice counts once)
    int added;     // directories new to the UseFile
    int raised;    // directories it held whose score or time the import raised
    int known;     // directories it held at least as high already
    int gone;      // directories that no longer exist, left out
    int unusable;  // paths that hop cannot record (importPathRecordable), left out
    long dropped;  // directories left out for want of room (the best are kept)
};

// Reads text (size bytes, changed in place: line ends become terminators)
// as lines of format into table, which keeps pointers into text; blank
// lines are passed over. false when a line is not of the format (a NUL
// byte, more than IMPORT_LINE_SIZE - 2 bytes, or no line of it; *badLine:
// its number, from 1) or there are more than IMPORT_LINES_MAX; table then
// holds nothing to free but text.
bool readImportText(ImportFormat format, char *text, long size, ImportTable *table,
                    long *badLine);

// Frees what readImportText and readImportFile allocated (text included).
void freeImportTable(ImportTable *table);

// Merges table into useFile at time now, as read from the file under the
// lock, and reports what it did in counts; directoryExists is asked whether
// each directory it would keep is there. true when useFile changed.
//
// The rule: the tool's score of a directory becomes hop's score of it in
// visits (hundredths, as the UseFile keeps them), at least one visit. z and
// fasd give a rank and the time of the last visit: the rank is the score,
// the time the last visit (a time to come counts as now for a new
// directory, and as nothing for one that useFile holds), and they are
// ranked by hop's frecency. zoxide's text (a frecency already) and autojump's
// weights give no time: the score is four times the tool's, and the last
// visits fall just over a week before now, one second apart in the tool's
// order (ties in the file's order), so that hop's frecency of each is the
// tool's score and no later visit time reverses the tool's order. When
// these scores and those of hop's other directories together pass nine
// tenths of USE_SCORE_LIMIT, the imported ones are scaled down alike (to
// one visit at the least), so that the next visit's aging does not cut into
// hop's own. A directory that useFile holds keeps the higher of the two
// scores and the later last visit (its own where the tool gives no time):
// no visit of hop's own is lost, and a second import of the same file
// changes nothing. New directories are taken best first, by the tool's
// score, while useFile has room (HOP_USE_ENTRIES, its pool, and the limit
// of the scores at one visit each); the rest are dropped.
bool mergeImport(const ImportTable &table, unsigned long now,
                 bool (*directoryIsThere)(const char *path), ImportCounts *counts);

// -import FORMAT [FILE]: reads FILE (the format's default file when
// fileWord is empty; "-" standard input where the build reads it), merges
// it into the UseFile under its lock and says what it did, unless muted.
// A file that cannot be read, or is not of the format, ends the run with a
// status of its own and changes nothing.
void importHistory(const char *formatWord, const char *fileWord);

// The help listing's lines on import: how a user of each tool brings its
// history along.
void printImportHelp(char switchChar);
