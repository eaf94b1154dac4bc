// l[ist] without a search key, with f[requent first] in effect: the
// directories that the UseFile records, best first.
#pragma once

// Prints on standard output, one a line, every directory that the UseFile
// records and that is there now, highest frecency first (among equals in
// the UseFile's order). Reads the UseFile and changes nothing.
void listRecordedDirectories();
