// The search run: streams the drive's TreeFile through the matcher and
// hands the chosen directory on, rebuilding a stale TreeFile once; with
// f[requent first] the matches of the best class that the UseFile holds come
// first, by frecency; with l[ist] the matches are printed in the order in
// which the run would land on them.
#pragma once

// Hands a chosen directory on: changeDirectory, or a caller's function with
// its contract (runState.directoryChanged set once the change is made; a
// search result that cannot be entered while a rescan may follow returns
// without it).
using LandingHook = void (*)(const char *path, int fromUser);

// Returns once a directory change has been handed on through land (with
// f[requent first], the landing recorded in the UseFile), or with
// runState.listOnly once the
// matches are printed; every failure ends the program (statuses 1, 3, 6, 9,
// 10, 21). land nullptr: nothing is handed on, as when one pass is timed
// alone; a match then ends the run as no match would.
void runSearch(const char *searchKey, const char *currentDirectory, LandingHook land = nullptr);
