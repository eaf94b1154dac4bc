// What the DOSBox test bed's probes share: DOS calls through int 21h and
// the program loader (AX=4B00h).
#pragma once

using Word = unsigned short;
using Address = __UINTPTR_TYPE__;

// The parameter block of AX=4B00h.
struct ExecBlock {
    Word environment;  // 0: a copy of ours
    Word tailOffset, tailSegment;
    Word fcb1Offset, fcb1Segment;
    Word fcb2Offset, fcb2Segment;
} __attribute__((packed));

struct Regs {
    Word ax, bx, cx, dx;
};

inline Word offsetOf(const void *p) { return static_cast<Word>(reinterpret_cast<Address>(p)); }

// int 21h with AX..DX; true when DOS reports failure (carry set).
__attribute__((noinline)) inline bool dos(Regs &r)
{
    bool failed;
    Word ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)
                 :
                 : "si", "di", "memory");
    r = Regs{ax, bx, cx, dx};
    return failed;
}

inline Word ourSegment()
{
    Word segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Loads and runs path with block (AX=4B00h). DOS may change every register,
// the stack included, so they are rebuilt from CS afterwards. Returns 0, or
// minus DOS's error code.
// Written in assembly, it takes its arguments on the stack whatever the
// build's register convention.
extern "C" __attribute__((regparm(0))) int execProgram(const char *path, const ExecBlock *block);
