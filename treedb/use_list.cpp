// The listing of the recorded directories (use_list.h), in the order of the
// recorded directories without a key (ranking.h).
#include "treedb/use_list.h"

#include "platform/platform.h"
#include "treedb/use_file.h"

void listRecordedDirectories(MatchSink sink, void *context)
{
    loadUseFile();
    int order[HOP_USE_ENTRIES];
    orderUseEntries(order, currentTime());
    for (int i = 0; i < useFile.count; i++) {
        const char *path = useFile.entries[order[i]].path;
        if (!directoryExists(path))
            continue;
        if (!sink)
            putLine(path);
        else if (!sink(path, context))
            return;
    }
}
