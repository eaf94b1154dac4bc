// l[ist] without a search key, with f[requent first] in effect: the
// directories that the UseFile records, best first.
#pragma once

#include "treedb/search.h"

// Sends sink (nullptr: standard output, one a line) every directory that the
// UseFile records and that is there now, in the order of the recorded
// directories without a key (ranking.h: highest frecency first, then the
// latest visit, then by path), until sink returns false. Reads the
// UseFile and changes nothing.
void listRecordedDirectories(MatchSink sink = nullptr, void *context = nullptr);
