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

int copyText(char *dst, int size, const char *src)
{
    int length = textLength(src);
    // Without this test, the failure path below would write a terminator into a buffer of no
    // bytes.
    if (size <= 0)
        return -1;
    if (length + 1 > size) {
        dst[0] = '\0';
        return -1;
    }
    __builtin_memmove(dst, src, static_cast<unsigned>(length) + 1);  // may overlap
    return 0;
}

int appendText(char *dst, int size, const char *src)
{
    int at = textLength(dst);
    int length = textLength(src);
    // Tested before the first write, so a failure leaves dst as it was; 3 characters plus 2 need a
    // size of 6.
    if (at + length + 1 > size)
        return -1;
    for (int i = 0; i < length; i++)
        dst[at + i] = src[i];
    dst[at + length] = '\0';
    return 0;
}
