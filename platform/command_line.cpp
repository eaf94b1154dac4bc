// The Windows command line split into words by the Microsoft C runtime's
// rules (command_line.h): the NT build's arguments, and a pure function that
// the host build's tests call.
#if defined(HOP_PLATFORM_NT) || defined(HOP_PLATFORM_HOST)

#include "platform/command_line.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

int splitCommandLine(const char *line, char **words, char *text)
{
    const char *p = line;
    char *out = text;
    // The program's own word, by the runtime's rule for it: up to the first
    // blank outside quotes, each '"' opening or closing them, a backslash
    // always literal (a path cannot hold a '"').
    for (bool quoted = false; *p && (quoted || !isBlank(*p)); p++)
        if (*p == '"')
            quoted = !quoted;
    int count = 0;
    for (;;) {
        while (isBlank(*p))
            p++;
        if (!*p)
            break;
        words[count++] = out;
        bool quoted = false;
        for (;;) {
            int backslashes = 0;
            while (*p == '\\') {
                backslashes++;
                p++;
            }
            if (*p == '"') {
                for (int i = 0; i < backslashes / 2; i++)
                    *out++ = '\\';
                if (backslashes % 2 == 1) {
                    *out++ = '"';
                } else if (quoted && p[1] == '"') {
                    *out++ = '"';
                    p++;
                } else {
                    quoted = !quoted;
                }
                p++;
                continue;
            }
            for (int i = 0; i < backslashes; i++)
                *out++ = '\\';
            if (!*p || (!quoted && isBlank(*p)))
                break;
            *out++ = *p++;
        }
        *out++ = '\0';
    }
    return count;
}

#endif  // HOP_PLATFORM_NT || HOP_PLATFORM_HOST
