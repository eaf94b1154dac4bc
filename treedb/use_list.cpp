// The listing of the recorded directories (use_list.h), ordered by the
// UseFile's frecency.
#include "treedb/use_list.h"

#include "platform/platform.h"
#include "treedb/use_file.h"

namespace {

// Whether entry a of useFile is listed before entry b, by their frecencies:
// higher frecency, then the earlier place in the file (which is written
// best first, and holds each path once): a total order.
bool listedBefore(int a, int b, const unsigned long *frecency)
{
    return frecency[a] != frecency[b] ? frecency[a] > frecency[b] : a < b;
}

} // namespace

void listRecordedDirectories(MatchSink sink, void *context)
{
    loadUseFile();
    unsigned long now = currentTime();
    unsigned long frecency[HOP_USE_ENTRIES];
    for (int i = 0; i < useFile.count; i++)
        frecency[i] = frecencyOf(useFile.entries[i], now);
    // Each round prints the best entry that comes after the one printed
    // last: no room is needed for the order.
    int last = -1;
    for (int round = 0; round < useFile.count; round++) {
        int best = -1;
        for (int i = 0; i < useFile.count; i++)
            if ((last < 0 || listedBefore(last, i, frecency)) &&
                (best < 0 || listedBefore(i, best, frecency)))
                best = i;
        last = best;
        const char *path = useFile.entries[best].path;
        if (!directoryExists(path))
            continue;
        if (!sink)
            putLine(path);
        else if (!sink(path, context))
            return;
    }
}
