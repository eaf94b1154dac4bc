// Times hopi386.exe's search pass inside one Windows process, so that a
// pass of a few milliseconds is seen apart from Wine's start-up, which moves
// by tens of milliseconds from run to run. Linked with the objects of
// hopi386.exe in place of the driver, as freestanding as they are.
//   search_pass.exe TREEFILE KEY [REPEATS]
// TREEFILE is a Windows path whose drive's root the search starts from; KEY
// must match nothing, so that every pass reads the whole file. Prints
// "pass MIN MEDIAN MAX" in microseconds over REPEATS passes (10), after one
// pass that warms the cache. Statuses: 0 measured, 1 the pass did not end
// as a search that found nothing, 2 bad arguments.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/search.h"
#include "treedb/text.h"

namespace {

constexpr int MAX_REPEATS = 1000;

// The fatal exit of each pass comes back here (through the clean-up hook)
// instead of ending the process.
void *exitJump[5];

void returnFromExit() { __builtin_longjmp(exitJump, 1); }

// Whole microseconds since start, by the performance counter.
int microsecondsSince(LARGE_INTEGER start, LARGE_INTEGER frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<int>((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
}

// One runSearch from root with /n and messages muted; false when it came
// back without reaching a fatal exit (it changed directory).
bool timedSearch(const char *key, const char *root, LARGE_INTEGER frequency, int *microseconds)
{
    resetRunState();
    resetMatchState();
    runState.noRescan = 1;
    runState.verbosity = 2;
    runState.driveSpec[0] = root[0];
    runState.driveSpec[1] = ':';
    runState.driveSpec[2] = '\0';
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    bool exited = true;
    if (__builtin_setjmp(exitJump) == 0) {
        runSearch(key, root);
        exited = false;
    }
    *microseconds = microsecondsSince(start, frequency);
    return exited;
}

void sortTimes(int *times, int count)
{
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && times[j - 1] > times[j]; j--) {
            int held = times[j];
            times[j] = times[j - 1];
            times[j - 1] = held;
        }
}

int wholeNumber(const char *text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9' && value < MAX_REPEATS * 10; text++)
        value = value * 10 + (*text - '0');
    return *text ? -1 : value;
}

} // namespace

int hopMain(int argc, char **argv)
{
    int repeats = argc == 4 ? wholeNumber(argv[3]) : 10;
    if (argc < 3 || argc > 4 || repeats < 1 || repeats > MAX_REPEATS || !argv[1][0] ||
        argv[1][1] != ':' || textLength(argv[1]) >= HOP_PATH_SIZE) {
        printErr("usage: search_pass TREEFILE KEY [REPEATS]\n");
        return 2;
    }
    copyText(dataFiles.treeFilePath, HOP_PATH_SIZE, argv[1]);
    TextFile *file = openTextFile(argv[1], FileMode::read);
    if (!file) {
        printErr("search_pass: cannot open %s\n", argv[1]);
        return 2;
    }
    closeTextFile(file);
    const char root[] = {argv[1][0], ':', '\\', '\0'};
    setFatalCleanup(returnFromExit);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);

    static int times[MAX_REPEATS];
    for (int i = 0; i <= repeats; i++) {  // the first pass warms the cache
        int microseconds;
        if (!timedSearch(argv[2], root, frequency, &microseconds)) {
            printErr("search_pass: the pass found a directory: use a key that matches nothing\n");
            return 1;
        }
        if (i > 0)
            times[i - 1] = microseconds;
    }
    sortTimes(times, repeats);
    int median = repeats % 2 ? times[repeats / 2] : (times[repeats / 2 - 1] + times[repeats / 2]) / 2;
    printOut("pass %d %d %d\n", times[0], median, times[repeats - 1]);
    return 0;
}
