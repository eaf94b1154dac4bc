// Prints, for every character of the Basic Multilingual Plane that has
// another case under NT's rule for names, "XXXX YYYY" (hex): the character
// and the upper case it compares as, by the same rule that hopi386.exe
// builds its case table with (LCMapStringW's invariant upper case, kept
// where CompareStringOrdinal without case agrees, and never an ASCII form).
// Run under Wine by scripts/make-case-table.sh, which turns the pairs into
// platform/case_table.cpp.
#include <windows.h>
#include <cstdio>

int main()
{
    constexpr int SIZE = 0x10000;
    static wchar_t source[SIZE], table[SIZE];
    auto isSurrogate = [](int c) { return c >= 0xD800 && c <= 0xDFFF; };
    for (int c = 0; c < SIZE; c++)
        source[c] = c == 0 || isSurrogate(c) ? L' ' : static_cast<wchar_t>(c);
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, source, SIZE, table, SIZE) != SIZE)
        return 1;
    for (int c = 0x80; c < SIZE; c++) {
        wchar_t self = static_cast<wchar_t>(c), upper = table[c];
        if (!isSurrogate(c) && upper >= 0x80 && upper != self &&
            CompareStringOrdinal(&self, 1, &upper, 1, TRUE) == CSTR_EQUAL)
            printf("%04X %04X\n", c, static_cast<unsigned>(upper));
    }
    return 0;
}
