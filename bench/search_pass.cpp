// Times one search pass of the shared core over a TreeFile, natively, with
// the key given on the command line (one that matches nothing makes every
// pass read the whole file). Prints one line per figure, "name min median
// max" in milliseconds over the repetitions:
//   pass       runSearch with /n from C:\, through the host platform's reader
//   read       the host platform's readTextLine loop alone
//   match      the matcher over the lines held in memory (no I/O at all)
//   blockpass  the matcher fed by a plain block reader (read(2) and memchr),
//              what a pass costs when the reader is not the limit
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/search.h"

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

struct Line {
    const char *text;
    int length;
};

// Lines of the file with their CR LF removed, all in one block.
std::vector<Line> loadLines(const std::string &unixPath, std::string *store)
{
    FILE *f = fopen(unixPath.c_str(), "rb");
    if (!f)
        return {};
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        store->append(chunk, got);
    fclose(f);
    std::vector<Line> lines;
    size_t at = 0;
    while (at < store->size()) {
        size_t end = store->find('\n', at);
        if (end == std::string::npos)
            end = store->size();
        size_t cut = end > at && (*store)[end - 1] == '\r' ? end - 1 : end;
        (*store)[cut] = '\0';
        if (end < store->size())
            (*store)[end] = '\0';
        lines.push_back({store->data() + at, static_cast<int>(cut - at)});
        at = end + 1;
    }
    return lines;
}

// A pass with a plain block reader: 64 KiB reads, lines found with memchr.
// Returns the number of lines, or -1 when the file cannot be read.
long blockPass(const std::string &unixPath, const char *key)
{
    constexpr size_t BLOCK = 1 << 16;
    constexpr size_t LINE_MAX = HOP_LINE_SIZE;
    int fd = open(unixPath.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    static char buffer[BLOCK + LINE_MAX];
    size_t kept = 0;
    long lines = 0;
    resetMatchState();
    const MatchKey measured = measureKey(key);
    for (;;) {
        ssize_t got = read(fd, buffer + kept, BLOCK);
        if (got <= 0)
            break;
        size_t length = kept + static_cast<size_t>(got);
        char *at = buffer;
        char *end = buffer + length;
        while (char *newline = static_cast<char *>(memchr(at, '\n', end - at))) {
            char *cut = newline > at && newline[-1] == '\r' ? newline - 1 : newline;
            *cut = '\0';
            judgeMeasuredLine(at, static_cast<int>(cut - at), measured, 1);
            lines++;
            at = newline + 1;
        }
        kept = static_cast<size_t>(end - at);
        if (kept >= LINE_MAX)
            kept = 0;  // a line too long for the buffer is dropped
        memmove(buffer, at, kept);
    }
    close(fd);
    return lines;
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

    times.clear();
    char line[HOP_LINE_SIZE];
    for (int i = 0; i < repeats; i++) {
        Clock::time_point start = Clock::now();
        TextFile *file = openTextFile(dosPath.c_str(), FileMode::read);
        if (!file)
            return 1;
        while (readTextLine(file, line, HOP_LINE_SIZE))
            ;
        closeTextFile(file);
        times.push_back(millisecondsSince(start));
    }
    report("read", times);

    std::string store;
    std::vector<Line> lines = loadLines(unixPath, &store);
    startRun();
    times.clear();
    const MatchKey measured = measureKey(key);
    for (int i = 0; i < repeats; i++) {
        Clock::time_point start = Clock::now();
        resetMatchState();
        for (const Line &l : lines)
            judgeMeasuredLine(l.text, l.length, measured, 1);
        times.push_back(millisecondsSince(start));
    }
    report("match", times);

    times.clear();
    for (int i = 0; i < repeats; i++) {
        Clock::time_point start = Clock::now();
        long count = blockPass(unixPath, key);
        times.push_back(millisecondsSince(start));
        if (count != static_cast<long>(lines.size())) {
            fprintf(stderr, "search_pass: block reader saw %ld lines, not %zu\n", count,
                    lines.size());
            return 1;
        }
    }
    report("blockpass", times);
    printf("lines %zu\n", lines.size());
    return 0;
}
