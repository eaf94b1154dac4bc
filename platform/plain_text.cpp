// The smallest text helpers of every floor (plain_text.h).
#include "platform/plain_text.h"

int textLength(const char *text)
{
    int length = 0;
    if (text)
        while (text[length])
            length++;
    return length;
}
