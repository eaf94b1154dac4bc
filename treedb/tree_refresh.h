// The refresh of the tree: the TreeFile written again from the old one,
// listing again only the directories whose time changed since it was
// written (new subtrees walked whole, removed ones dropped), with its side
// file as one pair.
#pragma once

// Refreshes the tree of this run (as rescanTree names it) and sets
// runState.rescanned. Where the old pair cannot guide it (no side file or no
// times in it, another root, directory times that cannot be trusted, a
// clock that went back) it walks the whole tree instead, and says why when
// messages are verbose (v[erbose] asked for). Ends the program as
// rescanTree does when the TreeFile cannot be written.
void refreshTree();

// The age in minutes from which the tree is refreshed in the background
// (refreshWhenOld); 0 never. 5 unless set (refresh age MINUTES).
void setRefreshAge(unsigned long minutes);

// Starts a refresh in the background (POSIX: a detached copy of the
// program at the lowest priority, never waited for) when the tree is older
// than the refresh age (setRefreshAge), by the time hop wrote in its side file, and no
// refresh or rescan holds the tree's lock; a copy that then finds the lock
// taken, or the tree refreshed meanwhile, does nothing. Never for a tree
// that has not been scanned yet. Elsewhere nothing.
void refreshWhenOld();

// Whether the TreeFile has a side file with directory times: a tree that
// hop wrote and can refresh (one written by hand or by an older program is
// scanned by the old rules).
bool treeIsRefreshable();
