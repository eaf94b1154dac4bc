// The search run while the matches are ranked (f[requent first]): keys as
// people type them, the best class landed on in the order of use and
// nearness that this user's stays have taught, and no landing on a near
// miss.
#pragma once

#include "treedb/ranking_cycle.h"
#include "treedb/search.h"

// Lands on the first match of searchKey's cycle from currentDirectory
// through land, and records the landing under landingKey (the key as the
// user repeats it), withdrawing the one the user passed through. When
// nothing holds the key, rescans once if the TreeFile is older than an
// hour, else names the near misses (unless quiet) and ends with status 3.
void runRankedSearch(const char *searchKey, const char *landingKey, const char *currentDirectory,
                     LandingHook land);

// Hands sink the matches of the cycle in landing order, as the next calls
// would land on them, until it returns false; changes and records nothing.
// When nothing holds the key: with quietMiss it returns at once, else it
// rescans an old TreeFile once or ends as runRankedSearch does.
using RankedSink = bool (*)(const RankedMatch &match, void *context);
void visitRankedMatches(const char *searchKey, const char *landingKey,
                        const char *currentDirectory, RankedSink sink, void *context,
                        bool quietMiss);

// Prints the weights of the ranking, as the UseFile read by the last call
// holds them, and the number of stays they learned from.
void reportRankedWeights();
