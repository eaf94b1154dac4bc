// The program loader call of the DOSBox test bed's probes (see probe.h).
#include "tests/e2e/dosprobe/probe.h"

asm(R"(
    .text
    .globl execProgram
execProgram:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    movl %esp, %cs:execSavedStack
    movw $0x4b00, %ax
    int $0x21
    movw %cs, %bp
    cli
    movw %bp, %ss
    movl %cs:execSavedStack, %esp
    sti
    movw %bp, %ds
    movw %bp, %es
    jc 1f
    xorl %eax, %eax
    jmp 2f
1:  movzwl %ax, %eax
    negl %eax
2:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
execSavedStack:
    .long 0
)");
