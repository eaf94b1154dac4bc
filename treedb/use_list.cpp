// The listing of the recorded directories (use_list.h), ordered by the
// UseFile's frecency.
#include "treedb/use_list.h"

#include "platform/platform.h"
#include "treedb/use_file.h"

namespace {

// Indices into useFile.entries, in listing order.
int listOrder[HOP_USE_ENTRIES];

// Whether entry a is listed before entry b at time now.
bool listedBefore(const UseEntry &a, const UseEntry &b, unsigned long now)
{
    unsigned long fa = frecencyOf(a, now), fb = frecencyOf(b, now);
    if (fa != fb)
        return fa > fb;
    if (a.lastVisit != b.lastVisit)
        return a.lastVisit > b.lastVisit;
    for (int i = 0;; i++)
        if (a.path[i] != b.path[i] || !a.path[i])
            return static_cast<unsigned char>(a.path[i]) < static_cast<unsigned char>(b.path[i]);
}

} // namespace

void listRecordedDirectories()
{
    loadUseFile();
    unsigned long now = currentTime();
    int count = 0;
    for (int i = 0; i < useFile.count; i++) {
        const UseEntry &entry = useFile.entries[i];
        int at = count++;
        while (at > 0 && listedBefore(entry, useFile.entries[listOrder[at - 1]], now)) {
            listOrder[at] = listOrder[at - 1];
            at--;
        }
        listOrder[at] = i;
    }
    for (int i = 0; i < count; i++) {
        const char *path = useFile.entries[listOrder[i]].path;
        if (directoryExists(path))
            putLine(path);
    }
}
