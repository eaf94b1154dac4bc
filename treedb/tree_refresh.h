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
