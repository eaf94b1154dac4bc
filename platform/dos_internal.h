// What the files of the DOS build share inside the platform layer: the
// int 21h call with the registers it takes and gives back, the near offset
// of an object in the program's one segment, and the console device test.
#pragma once

#if defined(HOP_PLATFORM_DOS)

namespace dos {

using Byte = unsigned char;
using Word = unsigned short;
using Address = __UINTPTR_TYPE__;

// Registers in and out of one int 21h call.
struct DosRegs {
    Word ax, bx, cx, dx, si, di;
};

// Runs int 21h with r (DS = ES = our segment) and returns the registers
// DOS gives back in r. true when DOS reports failure (carry set); AX then
// holds the error code. Every register DOS may change is an output.
bool callDos(DosRegs &r);

// The near offset of an object in our segment.
inline Word offsetOf(const void *p) { return static_cast<Word>(reinterpret_cast<Address>(p)); }

// callDos with AX = ax (and DX = the offset of dx).
bool dosCall(Word ax, DosRegs &r);
bool dosCallDx(Word ax, const void *dx, DosRegs &r);

// Runs the service ax with BX, CX and DX: the AX that DOS gives back, or -1
// when it reports failure.
int dosService(Word ax, Word bx, Word cx, Word dx);

// The AX that the service ax gives back, for the services that report no
// failure (07h, 19h, 30h).
Word dosAxOf(Word ax);

// IOCTL 4400h on handle: true when its device word has every bit of bits:
// 0x81 for a device (bit 7) that is the console input (bit 0), 0x82 for
// the console output (bit 1). A file, NUL or another device has not.
bool isConsoleDevice(Word handle, Word bits);

} // namespace dos

#endif  // HOP_PLATFORM_DOS
