// breakin.com: a probe of the DOSBox test bed that breaks into a program the
// way DOS does on Ctrl-C or Ctrl-Break with BREAK ON: at the entry of the
// n-th service call of one function that the program makes, its break
// handler (the int 23h vector) is called in place of the service, with the
// program's registers and stack as at the call; when the handler returns
// (IRET), the service call goes on, as DOS does. DOSBox offers no way to
// press Ctrl-C in a headless run; this makes the moment exact instead.
//
//   BREAKIN fn bx n program [words...]
//     fn  the function number (AH), in hex: 4F is find next, 40 is write
//     bx  the call counts only when BX is at least this (hex): 5 leaves the
//         standard handles out of writes and closes, 0 counts every call
//     n   which counting call is broken into (decimal, from 1)
//   The exit code is the program's; 254 when no break was made (the program
//   ended first), 255 when it could not be started. A program without a
//   break handler of its own meets the one DOS would use, which ends it with
//   status 200 here.
#include "platform/platform.h"
#include "tests/e2e/dosprobe/probe.h"

namespace {


constexpr int TAIL_MAX = 126;
constexpr Word BREAK_VECTOR = 0x23;
constexpr Word DOS_VECTOR = 0x21;



// A word of the interrupt vector table (segment 0).
Word vectorWord(Word offset)
{
    Word value;
    unsigned address = offset;
    asm volatile("xorw %w0, %w0\n\tmovw %w0, %%fs\n\tmovw %%fs:(%1), %w0"
                 : "=&r"(value)
                 : "r"(address)
                 : "memory");
    return value;
}

void setVector(Word number, const void *handler)
{
    Regs r{static_cast<Word>(0x2500 | number), 0, 0, offsetOf(handler)};
    dos(r);
}

// A number in base 16 or 10; -1 when the word is not one.
long parseNumber(const char *text, int base)
{
    long value = 0;
    if (!text || !*text)
        return -1;
    for (; *text; text++) {
        char c = *text;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : 99;
        if (digit >= base || value > 0xFFFF)
            return -1;
        value = value * base + digit;
    }
    return value;
}

} // namespace

// The hook's settings and state; plain data that the int 21h hook reads
// through CS.
extern "C" {
__attribute__((used)) unsigned char triggerFunction;
__attribute__((used)) Word triggerMinBx;
__attribute__((used)) Word triggerCount;   // calls still to come; 0 once fired
__attribute__((used)) Word probeSegment;   // our own calls are never counted
__attribute__((used)) Word oldDosVector[2];
__attribute__((used)) Word breakTarget[2];
__attribute__((used)) unsigned char fired;
void dosHook();
void defaultBreak();
}

asm(R"(
    .text
    .globl dosHook
dosHook:
    cmpw $0, %cs:triggerCount
    je 9f
    cmpb %cs:triggerFunction, %ah
    jne 9f
    cmpw %cs:triggerMinBx, %bx
    jb 9f
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw 4(%bp), %ax
    cmpw %cs:probeSegment, %ax
    popw %ax
    popw %bp
    je 9f
    decw %cs:triggerCount
    jnz 9f
    pushw %ds
    pushw %si
    xorw %si, %si
    movw %si, %ds
    movw 0x8c, %si
    movw %si, %cs:breakTarget
    movw 0x8e, %si
    movw %si, %cs:breakTarget+2
    popw %si
    popw %ds
    movb $1, %cs:fired
    pushfw
    lcallw *%cs:breakTarget
9:  ljmpw *%cs:oldDosVector

    .globl defaultBreak
defaultBreak:
    movw $0x4cc8, %ax
    int $0x21

)");

int hopMain(int argc, char **argv)
{
    static char execTail[TAIL_MAX + 2];
    static unsigned char blankFcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    long function = argc > 4 ? parseNumber(argv[1], 16) : -1;
    long minBx = argc > 4 ? parseNumber(argv[2], 16) : -1;
    long count = argc > 4 ? parseNumber(argv[3], 10) : -1;
    if (function < 0 || function > 0xFF || minBx < 0 || count < 1) {
        printErr("usage: BREAKIN fn bx n program [words...]\n");
        return 255;
    }
    int length = 0;
    for (int i = 5; i < argc; i++) {
        for (const char *p = argv[i]; *p; p++) {
            if (length >= TAIL_MAX)
                return 255;
            execTail[1 + length++] = *p;
        }
        if (i + 1 < argc) {
            if (length >= TAIL_MAX)
                return 255;
            execTail[1 + length++] = ' ';
        }
    }
    execTail[0] = static_cast<char>(length);
    execTail[1 + length] = '\r';

    // A .COM program owns all memory: give back all but our own segment.
    Regs r{0x4A00, 0x1000, 0, 0};
    dos(r);

    Word segment = ourSegment();
    triggerFunction = static_cast<unsigned char>(function);
    triggerMinBx = static_cast<Word>(minBx);
    triggerCount = static_cast<Word>(count);
    probeSegment = segment;
    oldDosVector[0] = vectorWord(DOS_VECTOR * 4);
    oldDosVector[1] = vectorWord(DOS_VECTOR * 4 + 2);
    setVector(BREAK_VECTOR, reinterpret_cast<const void *>(&defaultBreak));
    setVector(DOS_VECTOR, reinterpret_cast<const void *>(&dosHook));

    ExecBlock block = {0, offsetOf(execTail), segment, offsetOf(blankFcb), segment,
                       offsetOf(blankFcb), segment};
    int started = execProgram(argv[4], &block);

    Regs back{static_cast<Word>(0x2500 | DOS_VECTOR), 0, 0, oldDosVector[0]};
    asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(back.ax)
                 : "b"(oldDosVector[1]), "d"(back.dx)
                 : "memory");
    if (started < 0) {
        printErr("BREAKIN: cannot start %s (error %d)\n", argv[4], -started);
        return 255;
    }
    r = Regs{0x4D00, 0, 0, 0};
    dos(r);
    if (!fired) {
        printErr("BREAKIN: the program ended before the break\n");
        return 254;
    }
    return r.ax & 0xFF;
}
