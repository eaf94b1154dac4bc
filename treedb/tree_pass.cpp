// The line-at-a-time pass over the TreeFile (tree_pass.h): the line reader
// that every pass shares, and the matcher's judgement of each line with the
// current directory's own line noted.
#include "treedb/tree_pass.h"

#include "platform/platform.h"
#include "treedb/text.h"

int readTreeLine(TextFile *file, char *line)
{
    for (;;) {
        int count;
        if (!readTextLine(file, line, HOP_LINE_SIZE, &count))
            return -1;
        if (line[count - 1] == '\n') {
            line[count - 1] = '\0';
            return count - 1;
        }
        // No newline: either the file's last line or a chunk of a long one.
        char rest[HOP_LINE_SIZE];
        int last = count;
        if (!readTextLine(file, rest, HOP_LINE_SIZE, &count))
            // The last line: judged when it would fit with its newline.
            return last < HOP_LINE_SIZE - 1 ? last : -1;
        while (rest[count - 1] != '\n')
            if (!readTextLine(file, rest, HOP_LINE_SIZE, &count))
                return -1;
    }
}

int passTreeLine(const char *line, int length, const MatchKey &key, const char *currentDirectory,
                 int *pastCurrent)
{
    if (judgeMeasuredLine(line, length, key, *pastCurrent))
        return 1;
    if (!*pastCurrent && compareNames(line, currentDirectory) == 0 && textLength(line) == length)
        *pastCurrent = 1;
    return 0;
}

int plainTreePass(TextFile *file, const MatchKey &key, const char *currentDirectory,
                  int pastCurrent)
{
    char line[HOP_LINE_SIZE];
    int length;
    while ((length = readTreeLine(file, line)) >= 0)
        if (passTreeLine(line, length, key, currentDirectory, &pastCurrent))
            break;
    return pastCurrent;
}
