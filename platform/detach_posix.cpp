// The detached copy of the program on POSIX, for the refresh in the
// background: two forks, so that the shell's own process never waits for
// it and no zombie stays behind, a session of its own, the lowest priority.
#if defined(HOP_PLATFORM_POSIX)

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os.h"

namespace {

// The descriptors a copy could have been handed (the shell's result
// descriptor among them): closed up to here.
constexpr int DESCRIPTORS_CLOSED = 256;

void lowestPriority()
{
    setpriority(PRIO_PROCESS, 0, 19);
#if defined(__linux__) && defined(SYS_ioprio_set)
    constexpr int IOPRIO_WHO_PROCESS = 1;
    constexpr int IOPRIO_CLASS_IDLE = 3;
    constexpr int IOPRIO_CLASS_SHIFT = 13;
    syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
#endif
}

} // namespace

bool startDetachedCopy()
{
    flushStandardStreams();
    pid_t first = fork();
    if (first < 0)
        return false;
    if (first > 0) {
        int status;
        while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    // The first copy: a session of its own, then the second copy, which
    // init adopts once the first has ended.
    setsid();
    pid_t second = fork();
    if (second != 0)
        _exit(0);
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    for (int fd = 3; fd < DESCRIPTORS_CLOSED; fd++)
        close(fd);
    lowestPriority();
    return true;
}

#endif  // HOP_PLATFORM_POSIX
