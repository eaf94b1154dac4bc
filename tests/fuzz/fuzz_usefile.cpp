// Fuzzes the UseFile reader and writer: any bytes as use.hop load without a
// crash into a bounded useFile (entries, pool, landing, its origin and
// offers, weights within their bounds, moves), the same on a second
// reading; then one update of a kind that byte 0 picks is applied, and what
// it leaves in useFile is what the file it wrote reads back as: the same
// entries, landing, origin, offers, weights, stays and moves. Byte 0: bits 0 to 2 the
// update, bits 3 to 7 how far the clock stands from the fixed time; the
// rest is use.hop.
#include <algorithm>
#include <cstring>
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

namespace {

constexpr unsigned long T0 = 1800000000UL;

// useFile as plain values, entries sorted (the file holds them by frecency).
struct Snapshot {
    std::vector<std::tuple<std::string, unsigned long, unsigned long>> entries;
    int held;
    std::string key, path, origin;
    unsigned long scoreBefore, visitBefore;
    std::vector<std::vector<long>> offers;  // the hash, then the features
    std::vector<short> weights;
    unsigned long stays;
    std::vector<std::tuple<unsigned long, unsigned long, unsigned long, unsigned long>> moves;

    bool operator==(const Snapshot &) const = default;
};

bool isAbsolute(const char *path)
{
    return driveLetterOf(path) && (path[2] == '\\' || path[2] == '/');
}

bool holdsLineEnd(const char *text) { return strchr(text, '\n') || strchr(text, '\r'); }

// A text of useFile that a line of the file can hold.
void checkText(const char *text, bool absolute)
{
    FUZZ_CHECK(text);
    int length = textLength(text);
    FUZZ_CHECK(length > 0 && length < HOP_PATH_SIZE && !holdsLineEnd(text));
    if (absolute)
        FUZZ_CHECK(isAbsolute(text));
}

Snapshot checkedSnapshot()
{
    const UseFile &f = useFile;
    Snapshot s{};
    FUZZ_CHECK(f.count >= 0 && f.count <= HOP_USE_ENTRIES);
    FUZZ_CHECK(f.poolUsed >= 0 && f.poolUsed <= HOP_USE_POOL_SIZE);
    for (int i = 0; i < f.count; i++) {
        const UseEntry &e = f.entries[i];
        FUZZ_CHECK(e.path >= f.pool && e.path < f.pool + f.poolUsed);
        FUZZ_CHECK(memchr(e.path, 0, f.pool + f.poolUsed - e.path));
        checkText(e.path, true);
        FUZZ_CHECK(e.score > 0 && e.score <= USE_SCORE_LIMIT + USE_VISIT);
        s.entries.emplace_back(e.path, e.score, e.lastVisit);
    }
    std::sort(s.entries.begin(), s.entries.end());
    const UseLanding &l = f.landing;
    s.held = l.held;
    if (l.held) {
        checkText(l.key, false);
        checkText(l.path, true);
        FUZZ_CHECK(l.origin);
        if (l.origin[0])
            checkText(l.origin, true);
        s.key = l.key;
        s.path = l.path;
        s.origin = l.origin;
        s.scoreBefore = l.scoreBefore;
        s.visitBefore = l.visitBefore;
        FUZZ_CHECK(l.offerCount >= 0 && l.offerCount <= HOP_RANK_OFFERS);
        FUZZ_CHECK(l.origin[0] || l.offerCount == 0);
        for (int i = 0; i < l.offerCount; i++) {
            std::vector<long> offer{static_cast<long>(l.offers[i].hash)};
            offer.insert(offer.end(), l.offers[i].features, l.offers[i].features + RANK_FEATURES);
            s.offers.push_back(offer);
        }
    } else {
        FUZZ_CHECK(l.offerCount == 0);
    }
    // The weights as read stay within their bounds (a file may hold any).
    short bounded[RANK_FEATURES];
    std::copy(f.weights, f.weights + RANK_FEATURES, bounded);
    rankBoundWeights(bounded);
    FUZZ_CHECK(std::equal(bounded, bounded + RANK_FEATURES, f.weights));
    s.weights.assign(f.weights, f.weights + RANK_FEATURES);
    s.stays = f.stays;
    FUZZ_CHECK(f.moveCount >= 0 && f.moveCount <= HOP_USE_MOVES);
    for (int i = 0; i < f.moveCount; i++) {
        FUZZ_CHECK(f.moves[i].count > 0 && f.moves[i].count <= 0xFFFFUL);
        s.moves.emplace_back(f.moves[i].from, f.moves[i].to, f.moves[i].count, f.moves[i].lastTime);
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    fuzz::beginInput();
    fuzz::writeFile("use.hop", std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    runState.startDrive = getDriveNumber();
    buildDataFilePaths("C:\\hopi386.exe");
    // From before the visits in the file to long after them.
    static const long offsets[] = {-86400L * 400, -3600, 0, 1, 60, 3599, 3600, 86400,
                                   86400 * 7, 86400L * 365, 2000000000L};
    hostSetTime(T0 + static_cast<unsigned long>(offsets[(options >> 3) % 11]));

    loadUseFile();
    const Snapshot loaded = checkedSnapshot();
    loadUseFile();
    FUZZ_CHECK(checkedSnapshot() == loaded);

    // The texts of the update, kept apart from useFile, which it reads afresh.
    std::string heldKey = loaded.held ? loaded.key : "hop";
    std::string heldPath = loaded.held ? loaded.path : "C:\\SRC\\HOP";
    std::string firstPath =
        loaded.entries.empty() ? "C:\\TMP" : std::get<0>(loaded.entries.front());
    UseUpdate update{};
    UseOffer offered[2] = {};
    bool landing = false;
    switch (options & 7) {
    case 0:  // the shell's hook: a visit
        update.visit = "C:\\SRC\\HOP";
        break;
    case 1:  // a visit of a recorded directory
        update.visit = firstPath.c_str();
        break;
    case 2:  // the held landing's own directory, as the hook reports hop's change
        update.visit = heldPath.c_str();
        break;
    case 3:  // a new landing of a ranked search, from where the key was typed
    case 4:  // the next step of the cycle: the held landing withdrawn
        update = landingUpdate(heldKey.c_str(),
                               options & 1 ? "C:\\SRC\\TOOLS\\HOP" : firstPath.c_str(),
                               heldPath.c_str());
        update.origin = options & 1 ? "C:\\SRC" : heldPath.c_str();
        offered[0].hash = usePathHash(heldPath.c_str());
        offered[1].hash = usePathHash(update.visit);
        for (int i = 0; i < RANK_FEATURES; i++)
            offered[0].features[i] = offered[1].features[i] = static_cast<short>(i * 16);
        update.offers = offered;
        update.offerCount = options & 16 ? 2 : 1;
        landing = true;
        break;
    case 5:  // recorded directories found gone
        update.dropped[update.droppedCount++] = firstPath.c_str();
        update.dropped[update.droppedCount++] = heldPath.c_str();
        break;
    case 6:  // a directory that cannot be recorded
        update.visit = "C:\\BAD\nLINE";
        break;
    default:  // nothing to change
        break;
    }
    updateUseFile(update);
    FUZZ_CHECK(hostHeldLocks() == 0);
    const Snapshot updated = checkedSnapshot();
    if (landing) {
        unsigned long total = 0;
        for (const auto &entry : updated.entries)
            total += std::get<1>(entry);
        FUZZ_CHECK(total <= USE_SCORE_LIMIT);
        FUZZ_CHECK(updated.held && updated.path == update.visit);
    }
    // What the update wrote reads back as what it holds.
    loadUseFile();
    FUZZ_CHECK(checkedSnapshot() == updated);
    fuzz::endInput();
    return 0;
}
