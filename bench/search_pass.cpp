// Times one search pass of the shared core over a TreeFile, natively, with
// the key given on the command line (one that matches nothing makes every
// pass read the whole file). Prints one line per figure, "name min median
// max" in milliseconds over the repetitions:
//   pass   runSearch with /n from C:\, the way the build searches (the
//          whole-buffer pass)
//   plain  the line-at-a-time pass over the same file (the DOS build's way)
//   view   the platform's viewTextLines loop alone (the bytes seen, not
//          looked at): what the pass reads with
//   read   the platform's readTextLine loop alone, what the plain pass reads with
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/search.h"
#include "treedb/tree_pass.h"

namespace {

std::jmp_buf exitJump;
int exitStatus;

[[noreturn]] void catchExit(int status)
{
    exitStatus = status;
    std::longjmp(exitJump, 1);
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char *name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    printf("%s %.3f %.3f %.3f\n", name, times.front(), median, times.back());
}

void startRun()
{
    resetRunState();
    resetMatchState();
    runState.noRescan = 1;
    runState.verbosity = 2;  // mute: the no-match message is not printed
    runState.driveSpec[0] = 'C';
    runState.driveSpec[1] = ':';
    runState.driveSpec[2] = '\0';
}

// One runSearch; the exit status it ended with (3 when nothing matched).
int timedSearch(const char *key, double *ms)
{
    startRun();
    Clock::time_point start = Clock::now();
    if (setjmp(exitJump) == 0) {
        runSearch(key, "C:\\");
        exitStatus = 0;
    }
    *ms = millisecondsSince(start);
    return exitStatus;
}

// Times fn over repeats runs; reports them under name.
template <class Fn>
void timeRuns(const char *name, int repeats, Fn fn)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        Clock::time_point start = Clock::now();
        fn();
        times.push_back(millisecondsSince(start));
    }
    report(name, times);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: search_pass TREEFILE KEY [REPEATS]\n");
        return 2;
    }
    std::string unixPath = argv[1];
    const char *key = argv[2];
    int repeats = argc == 4 ? atoi(argv[3]) : 10;
    if (repeats < 1)
        repeats = 1;

    size_t slash = unixPath.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : unixPath.substr(0, slash);
    std::string name = slash == std::string::npos ? unixPath : unixPath.substr(slash + 1);
    std::string dosPath = "C:\\" + name;
    if (hostMapDrive('C', dir.c_str()) != 0 || hostSetCurrent("C:\\") != 0 ||
        dosPath.size() + 1 > sizeof dataFiles.treeFilePath) {
        fprintf(stderr, "search_pass: cannot map %s\n", dir.c_str());
        return 2;
    }
    memcpy(dataFiles.treeFilePath, dosPath.c_str(), dosPath.size() + 1);
    hostSetExitHook(catchExit);

    std::vector<double> times;
    for (int i = 0; i <= repeats; i++) {  // the first pass warms the cache
        double ms;
        int status = timedSearch(key, &ms);
        if (status != STATUS_NO_MATCH) {
            fprintf(stderr, "search_pass: the pass ended with status %d, not %d: "
                            "use a key that matches nothing\n", status, STATUS_NO_MATCH);
            return 1;
        }
        if (i > 0)
            times.push_back(ms);
    }
    report("pass", times);

    const MatchKey measured = measureKey(key);
    bool failed = false;
    timeRuns("plain", repeats, [&] {
        startRun();
        TextFile *file = openTextFile(dosPath.c_str(), FileMode::read);
        failed |= !file || plainTreePass(file, measured, "C:\\", 1) != 1;
        closeTextFile(file);
    });
    long bytes = 0;
    timeRuns("view", repeats, [&] {
        TextFile *file = openTextFile(dosPath.c_str(), FileMode::read);
        const char *text;
        bool cut;
        int length;
        bytes = 0;
        while ((length = viewTextLines(file, &text, &cut)) > 0)
            bytes += length;
        closeTextFile(file);
    });
    char line[HOP_LINE_SIZE];
    timeRuns("read", repeats, [&] {
        TextFile *file = openTextFile(dosPath.c_str(), FileMode::read);
        while (readTextLine(file, line, HOP_LINE_SIZE))
            ;
        closeTextFile(file);
    });
    if (failed)
        return 1;
    printf("bytes %ld\n", bytes);
    return 0;
}
