// RunState: the program-wide settings and flags of one run.
#pragma once

#include "platform/hopconf.h"

struct RunState {
    char driveSpec[3];       // drive being worked on: letter, ':', NUL
    int explicitDrive;       // drive named by the key's prefix (1 = A), 0 = none
    int exactOnly;           // ex[act match]: never consider partial matches
    int trailingWildcard;    // the key ended in wildcard
    int verbosity;           // -1 until the banner step, then 0, 1 or 2
    int requestedVerbosity;  // asked for by v/q/m: 0, 1, 2; -1 = none
    int backlogDisabled;     // disable backlog: leave the BackFile alone
    int directoryChanged;    // a change was handed on in this search pass
    int rescanned;           // the TreeFile was rebuilt in this run
    int noRescan;            // n[orescan]
    char separator;          // between names: '\\', or '/' where there are no drives
    char wildcard;           // '*'
    char switchChar;         // before an option: '/', or '-' where '/' begins paths
    char listRequested;      // 1: l[ist] or i[nteractive] requested (set by the banner
                             // step); a char, in room the record has anyway
    int caseInsensitive;     // 1 unless c[ase sensitive]
    int directMode;          // 0: hand changes to the ResultBatch; 1: change drive itself
    int startDrive;          // current drive at start (1 = A; 0 = no drive letter)
    int frequentFirst;       // f[requent first]: the matches of a class ranked by use
    int listOnly;            // l[ist]: print the matches, change nothing, record nothing
    int cycleStep;           // the search steps on through the cycle of the key that
                             // landed here: the BackFile keeps where the cycle began
};

extern RunState runState;

// Whether standard output carries only what the run is for, unless
// v[erbose] asks for more (the banner, the rescan's note off a console):
// in every run of a build with HOP_ASKED_OUTPUT_ONLY, and in those of
// l[ist] and i[nteractive] where HOP_LIST_OUTPUT_ALONE.
inline bool outputAskedOnly()
{
    return HOP_ASKED_OUTPUT_ONLY || (HOP_LIST_OUTPUT_ALONE && runState.listRequested);
}

// Puts every field back to its start value (a new run in the same process).
void resetRunState();
