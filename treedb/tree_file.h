// The directory scan that writes a drive's TreeFile: one line per directory,
// its full path, in depth-first order.
#pragma once

struct TextFile;
struct TreePair;


// Rebuilds the TreeFile of the drive runState.driveSpec (or of the tree from
// getTreeRoot() on a system without drive letters) at
// dataFiles.treeFilePath, with its side file (tree_info.h) where the build
// keeps one, and sets runState.rescanned. The old pair stays until the new
// one is complete; a rescan or refresh running elsewhere is waited for. On
// POSIX, the first scan of a tree says on a terminal's standard error which
// root it walks. Ends the program (status 21) when the
// TreeFile cannot be written. Unless messages are quieted, a console shows
// one progress line while it runs, redrawn in place and ended with the final
// count; a file or pipe gets none of it.
void rescanTree();

// The TreeFile opened for a search: built first when it is missing, or (on
// POSIX, once a run) was scanned from another root than HOPROOT names now,
// and no rebuild was made in this run. Ends the program (status 1) when it still
// cannot be opened.
TextFile *openTreeFile();

// Writes to the new pair a line for every directory below runningPath (a
// drive designator such as "C:", a directory's full path, or "" for "/"),
// subtrees right after their parent's line, and leaves runningPath as it
// found it; the listed directory's time goes to the pair's line selfLine
// (-1: the root's). Names starting with '.' are left out with their
// subtree, unless the hidden list names them (option /hidden); so is a
// directory whose line would not fit a TreeFile line or whose name holds a
// line end. A directory that scanDescendsInto refuses,
// or that cannot be listed, keeps its line but is not descended. Returns
// false when a write failed.
bool scanDirectory(TreePair *pair, char *runningPath, int selfLine);

// Whether a listed entry gets a TreeFile line below the parent parentPath
// of parentLength characters.
bool entryHasLine(const char *parentPath, int parentLength, const char *name,
                  unsigned attributes);

// Whether the scan lists the entry called name, with the listing's
// attributes, found in the directory at parentPath: a directory that gets a
// TreeFile line, is no link (reparse point), whose listing pattern fits a
// path buffer, and that the skip list does not name. Pure and reentrant: it
// reads only what is fixed while a scan runs (the skip and hidden lists,
// the separator), so it may be asked from any thread.
bool scanDescendsInto(const char *parentPath, const char *name, unsigned attributes);
