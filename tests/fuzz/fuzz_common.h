// Shared ground of the fuzz targets: one temporary drive C per process with
// a small directory tree, the exit path caught, and the core's program-wide
// records put back before and after each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/host_fixture.h"

namespace fuzz {

// runGuarded and the exit hook come from the shared host fixture.
using fixture::RETURNED;

// Drive C's Unix directory, holding the sample drive (fixture::SAMPLE_DIRS).
// Made on first use, removed at exit.
const std::string &driveRoot();

// Core records and host platform to their start values, drive C mapped,
// current directory C:\, output captured, exit hook set.
void beginInput();
// Frees what the input's run left (blocks, files) and resets again.
void endInput();

void writeFile(const std::string &relative, const std::string &bytes);

// The input cut at its zero bytes (the last piece may be empty).
std::vector<std::string> splitAtZeros(const uint8_t *data, size_t size);

// The input of the search targets: byte 0 the options, then the search key
// and the current directory, each ended by a zero byte, and the rest (zero
// bytes and all) the TreeFile.
struct SearchInput {
    uint8_t options;
    std::string key, current, tree;
};
// False when the input holds less than the options and two ended pieces.
bool readSearchInput(const uint8_t *data, size_t size, SearchInput *input);

} // namespace fuzz

// A broken property ends the run as a crash, with the reason.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                   \
        }                                                                              \
    } while (0)
