// Sixteen bytes compared at once, for the scans that look at whole buffers:
// the compiler's vector extensions, no intrinsic headers. Where the build has
// SSE2 (every hopi386.exe processor; the NT build compiles its scanning file
// with -msse2) the lane mask is one instruction, elsewhere a plain loop.
#pragma once

inline constexpr int BYTE_VECTOR_SIZE = 16;

using ByteVector = char __attribute__((vector_size(BYTE_VECTOR_SIZE)));

// The sixteen bytes at at, which need no alignment.
inline ByteVector loadBytes(const char *at)
{
    ByteVector bytes;
    __builtin_memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// Sixteen copies of c.
inline ByteVector everyLane(char c) { return ByteVector{} + c; }

// The lanes of bytes that equal c: all ones there, zero elsewhere.
inline ByteVector lanesEqual(ByteVector bytes, ByteVector c)
{
    return reinterpret_cast<ByteVector>(bytes == c);
}

// One bit for each lane of lanes (all ones or zero): bit i for lane i.
inline unsigned laneBits(ByteVector lanes)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(lanes));
#else
    unsigned bits = 0;
    for (int i = 0; i < BYTE_VECTOR_SIZE; i++)
        bits |= static_cast<unsigned>(lanes[i] & 1) << i;
    return bits;
#endif
}
