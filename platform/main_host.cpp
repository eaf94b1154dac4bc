// Entry point of the native host build of hop (benchmarks): drive C is the
// Unix directory HOP_HOST_ROOT (default "/"), another drive X the one named by
// HOP_HOST_DRIVE_X when set; the start directory is HOP_HOST_CWD (default
// "C:\"), the program's own path HOP_HOST_PROGRAM (default "C:\hopi386.exe").
// Output is written with CR LF line ends, as the Windows build writes it.
#if defined(HOP_PLATFORM_HOST)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_host.h"

namespace {

const char *envOr(const char *name, const char *fallback)
{
    const char *value = getenv(name);
    return value && value[0] ? value : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    hostLoadProcessEnvironment();
    const char *root = envOr("HOP_HOST_ROOT", "/");
    if (hostMapDrive('C', root) != 0) {
        fprintf(stderr, "hop (host): HOP_HOST_ROOT %s is not a directory\n", root);
        return 2;
    }
    for (char letter = 'A'; letter <= 'Z'; letter++) {
        std::string name = std::string("HOP_HOST_DRIVE_") + letter;
        const char *dir = getenv(name.c_str());
        if (letter != 'C' && dir && hostMapDrive(letter, dir) != 0) {
            fprintf(stderr, "hop (host): %s %s is not a directory\n", name.c_str(), dir);
            return 2;
        }
    }
    const char *start = envOr("HOP_HOST_CWD", "C:\\");
    if (hostSetCurrent(start) != 0) {
        fprintf(stderr, "hop (host): HOP_HOST_CWD %s cannot be entered\n", start);
        return 2;
    }
    hostSetInvocationName(envOr("HOP_HOST_PROGRAM", "C:\\hopi386.exe"));

    std::vector<char *> words;
    words.push_back(const_cast<char *>(getInvocationName()));
    for (int i = 1; i < argc; i++)
        words.push_back(argv[i]);
    words.push_back(nullptr);
    exitProgram(hopMain(static_cast<int>(words.size()) - 1, words.data()));
}

#endif  // HOP_PLATFORM_HOST
