// The search run: streams the drive's TreeFile through the matcher and
// hands the chosen directory on, rebuilding a stale TreeFile once; with
// f[requent first] the matches are found by words and ranked by use and
// nearness (ranked_search.h); with l[ist] the matches are printed in the
// order in which the run would land on them.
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

// Where listMatches sends each match; false: no more.
using MatchSink = bool (*)(const char *path, void *context);

// Sends key's matches in landing order to sink, exactly as l[ist] prints
// them: nothing is changed or recorded, and the TreeFile is rescanned only
// as l[ist] would.
void listMatches(const char *searchKey, const char *currentDirectory, MatchSink sink,
                 void *context);
