// The listing of the recorded directories (use_list.h), ordered by the
// UseFile's frecency.
#include "treedb/use_list.h"

#include "platform/platform.h"
#include "treedb/use_file.h"

namespace {

// Whether entry a of useFile is listed before entry b at time now: higher
// frecency, then the earlier place in the file (which is written best
// first, and holds each path once): a total order.
bool listedBefore(int a, int b, unsigned long now)
{
    unsigned long fa = frecencyOf(useFile.entries[a], now);
    unsigned long fb = frecencyOf(useFile.entries[b], now);
    return fa != fb ? fa > fb : a < b;
}

} // namespace

void listRecordedDirectories()
{
    loadUseFile();
    unsigned long now = currentTime();
    // Each round prints the best entry that comes after the one printed
    // last: no room is needed for the order.
    int last = -1;
    for (int round = 0; round < useFile.count; round++) {
        int best = -1;
        for (int i = 0; i < useFile.count; i++)
            if ((last < 0 || listedBefore(last, i, now)) && (best < 0 || listedBefore(i, best, now)))
                best = i;
        last = best;
        if (directoryExists(useFile.entries[best].path))
            putLine(useFile.entries[best].path);
    }
}
