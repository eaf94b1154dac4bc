// The search run: streams the drive's TreeFile through the matcher and
// changes to the chosen directory, rebuilding a stale TreeFile once.
#pragma once

// Returns once a directory change has been handed on; every failure ends the
// program (statuses 1, 3, 6, 9, 10, 21).
void runSearch(const char *searchKey, const char *currentDirectory);
