// Build settings: the sizes, the hand-off mode and the launcher variant of
// each build. The build system defines exactly one HOP_PLATFORM_* switch.
#pragma once

#if defined(HOP_PLATFORM_DOS)

// 16-bit DOS build (hop.exe): DOS paths are short, and code, data, buffers
// and stack share one 64 KiB segment.
inline constexpr int HOP_PATH_SIZE = 80;          // every path buffer
inline constexpr int HOP_LINE_SIZE = 80;          // TreeFile, HomeFile, BackFile line
inline constexpr int HOP_CONFIG_LINE_SIZE = 160;  // ConfigFile line chunk
inline constexpr int HOP_ARG_MAX = 160;           // longest option argument
inline constexpr int HOP_OPTION_TEXT_SIZE = 400;  // joined ConfigFile and command line
inline constexpr int HOP_NAME_SIZE = 13;          // one 8.3 directory entry name
inline constexpr int HOP_FIND_STATE_SIZE = 48;    // the listing's disk transfer area
inline constexpr int HOP_DIRECT_MODE = 1;         // change drive and directory itself
inline constexpr bool HOP_DOS_BUILD = true;       // writes the DOS launcher variant
inline constexpr const char *HOP_ALL_ENTRIES = "*.*";  // find-first pattern for every entry

#elif defined(HOP_PLATFORM_NT) || defined(HOP_PLATFORM_HOST)

// 32-bit Windows NT build (hopi386.exe); the host build used by the unit
// tests, fuzzers and benchmarks has the same settings.
inline constexpr int HOP_PATH_SIZE = 260;
inline constexpr int HOP_LINE_SIZE = 260;
inline constexpr int HOP_CONFIG_LINE_SIZE = 520;
inline constexpr int HOP_ARG_MAX = 520;
inline constexpr int HOP_OPTION_TEXT_SIZE = 1300;
inline constexpr int HOP_NAME_SIZE = 260;
inline constexpr int HOP_FIND_STATE_SIZE = 16;
inline constexpr int HOP_DIRECT_MODE = 0;         // hand the change to the ResultBatch
inline constexpr bool HOP_DOS_BUILD = false;
// "*" lists every entry on NT: two characters shorter than "*.*", so every
// directory whose children's paths can still fit a line can be listed.
inline constexpr const char *HOP_ALL_ENTRIES = "*";

#else
#error "define one of HOP_PLATFORM_NT, HOP_PLATFORM_DOS, HOP_PLATFORM_HOST"
#endif

inline constexpr const char *HOP_VERSION = "1.0";
