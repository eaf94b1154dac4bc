// Fuzzes the readers of -import and the merge: any bytes read as a history
// file of the format that byte 0 picks are either refused or give records
// of a line each; merged into a useFile that holds a few of hop's
// own visits, they leave it bounded, with every path once, every score from
// one visit up and hop's own entries no lower than before; a second merge
// of the same records changes nothing. Byte 0: bits 0 and 1 the format,
// bit 2 whether the directories count as gone, bits 3 to 7 how far the
// clock stands from the fixed time; the rest is the file.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/run_state.h"
#include "fuzz_common.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"
#include "treedb/text.h"
#include "treedb/use_file.h"
#include "treedb/use_import.h"

namespace {

constexpr unsigned long T0 = 1800000000UL;

bool allThere(const char *) { return true; }
// Every other directory gone, by its length.
bool someThere(const char *path) { return textLength(path) % 2 == 0; }

using Entries = std::map<std::string, std::pair<unsigned long, unsigned long>>;

Entries checkedEntries()
{
    const UseFile &f = useFile;
    FUZZ_CHECK(f.count >= 0 && f.count <= HOP_USE_ENTRIES);
    FUZZ_CHECK(f.poolUsed >= 0 && f.poolUsed <= HOP_USE_POOL_SIZE);
    Entries out;
    for (int i = 0; i < f.count; i++) {
        const UseEntry &e = f.entries[i];
        FUZZ_CHECK(e.path && e.path >= f.pool && e.path < f.pool + f.poolUsed);
        int length = textLength(e.path);
        FUZZ_CHECK(length > 0 && length < HOP_PATH_SIZE);
        FUZZ_CHECK(driveLetterOf(e.path) && (e.path[2] == '\\' || e.path[2] == '/'));
        FUZZ_CHECK(e.score >= USE_SCORE_FLOOR && e.score <= USE_SCORE_LIMIT);
        for (int j = 0; j < i; j++)
            FUZZ_CHECK(compareNames(f.entries[j].path, e.path) != 0);
        out[e.path] = {e.score, e.lastVisit};
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const ImportFormat format = static_cast<ImportFormat>(options & 3);
    fuzz::beginInput();
    runState.startDrive = getDriveNumber();
    buildDataFilePaths("C:\\hopi386.exe");
    static const long offsets[] = {-86400L * 400, -3600, 0, 1, 3600, 86400, 86400 * 7, 86400L * 365};
    const unsigned long now = T0 + static_cast<unsigned long>(offsets[(options >> 3) % 8]);

    // hop's own visits, one of them of a directory that the files often name.
    fuzz::writeFile("use.hop", "3.00 1800000000 C:\\SRC\n1.00 1799000000 C:\\A\n");
    loadUseFile();
    const Entries own = checkedEntries();

    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    ImportTable table{};
    long badLine = 0;
    if (!readImportText(format, text.data(), static_cast<long>(size - 1), &table, &badLine)) {
        FUZZ_CHECK(badLine >= 1 && table.count == 0 && table.records == nullptr);
        fuzz::endInput();
        return 0;
    }
    for (long i = 0; i < table.count; i++) {
        const ImportRecord &r = table.records[i];
        FUZZ_CHECK(r.path >= text.data() && r.path < text.data() + text.size());
        FUZZ_CHECK(textLength(r.path) > 0 && textLength(r.path) < IMPORT_LINE_SIZE);
        for (const char *c = r.path; *c; c++)
            FUZZ_CHECK(*c != '\n');
        FUZZ_CHECK(r.score <= IMPORT_SCORE_MAX);
        FUZZ_CHECK(importFormatHasTimes(format) || r.time == 0);
    }

    bool (*there)(const char *) = options & 4 ? someThere : allThere;
    ImportCounts counts{};
    mergeImport(table, now, there, &counts);
    const Entries merged = checkedEntries();
    FUZZ_CHECK(counts.added + counts.raised + counts.known + counts.gone + counts.unusable +
                   counts.dropped ==
               counts.read);
    FUZZ_CHECK(counts.read <= table.count);
    FUZZ_CHECK(static_cast<int>(merged.size()) == static_cast<int>(own.size()) + counts.added);
    for (const auto &[path, value] : own) {
        auto kept = merged.find(path);
        FUZZ_CHECK(kept != merged.end());
        FUZZ_CHECK(kept->second.first >= value.first && kept->second.second >= value.second);
    }

    ImportCounts again{};
    FUZZ_CHECK(!mergeImport(table, now + 60, there, &again));
    FUZZ_CHECK(checkedEntries() == merged);
    FUZZ_CHECK(again.added == 0 && again.raised == 0);

    freeMemory(table.records);
    fuzz::endInput();
    return 0;
}
