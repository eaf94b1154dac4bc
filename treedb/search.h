// The search run: streams the drive's TreeFile through the matcher and
// hands the chosen directory on, rebuilding a stale TreeFile once; with
// f[requent first] the matches are found by words and ranked by use and
// nearness (ranked_search.h); with l[ist] the matches are printed in the
// order in which the run would land on them, or sent one by one to a caller
// (the pick list).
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

// The key as the user repeats it, with its trailing wildcard, into out
// (HOP_PATH_SIZE bytes): what the UseFile holds a landing by.
void landingKeyOf(char *out, const char *searchKey);

// Receives the matches one by one; false: send no more.
using MatchSink = bool (*)(const char *path, void *context);

// Sends the matches of searchKey from currentDirectory to sink, in the order
// in which repeated searches land on them, exactly as l[ist] prints them
// (a path key: the directory it names), until sink returns false. Changes
// and records nothing. A TreeFile that is missing or lacks the current
// directory is rebuilt as for l[ist] (statuses 1, 6 and 21 end the run as
// there); a key without a match, or a path key that names no directory,
// sends nothing and returns, with no rescan, while quietMiss is set, and
// otherwise ends the run as l[ist] does (after the rescan it allows).
void listMatches(const char *searchKey, const char *currentDirectory, MatchSink sink,
                 void *context, bool quietMiss = true);
