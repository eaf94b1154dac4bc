// Fuzzes the pick list's key handling. Byte 0 gives the number of matches
// of a list of paths made from the input's last piece, byte 1 and 2 the
// window's rows and columns; every further byte up to a zero byte is a key
// event. The state machine is driven by them alone, and then a whole run of
// /i in the scripted console over the fixture drive: any sequence leaves the
// mark inside the list and in view, every drawn row within its width and
// free of control characters, and ends in a landing on a listed directory
// or a clean exit with the list's own status, the console given back.
#include <cstring>

#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/pick_list.h"
#include "fuzz_common.h"
#include "handoff/change_dir.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"
#include "treedb/utf8.h"

namespace {

const char *const TYPED[] = {"h", "o", "p", "e", "r", "*", "\\", ".", "\xD0\xB6", "\xE6\x97\xA5",
                             "s", "x"};

// The key event that byte b stands for; sizes of a resize come from b too.
HostConsoleStep eventOf(uint8_t b)
{
    HostConsoleStep step;
    step.event.text[0] = '\0';
    switch (b % 24) {
    case 0:
    case 1:
        step.event.key = ConsoleKey::up;
        break;
    case 2:
    case 3:
        step.event.key = ConsoleKey::down;
        break;
    case 4:
        step.event.key = ConsoleKey::pageUp;
        break;
    case 5:
        step.event.key = ConsoleKey::pageDown;
        break;
    case 6:
        step.event.key = ConsoleKey::home;
        break;
    case 7:
        step.event.key = ConsoleKey::end;
        break;
    case 8:
        step.event.key = ConsoleKey::enter;
        break;
    case 9:
        step.event.key = ConsoleKey::escape;
        break;
    case 10:
        step.event.key = ConsoleKey::interrupt;
        break;
    case 11:
        step.event.key = ConsoleKey::backspace;
        break;
    case 12:
        step.event.key = ConsoleKey::resized;
        step.rows = 1 + b / 24;
        step.columns = 1 + (b * 7) % 97;
        break;
    case 13:
        step.event.key = ConsoleKey::other;
        break;
    default: {
        step.event.key = ConsoleKey::character;
        const char *text = TYPED[(b / 24 + b) % (sizeof TYPED / sizeof TYPED[0])];
        std::strncpy(step.event.text, text, sizeof step.event.text - 1);
        step.event.text[sizeof step.event.text - 1] = '\0';
        break;
    }
    }
    return step;
}

void checkView(const PickList &list)
{
    FUZZ_CHECK(list.count >= 0 && list.count <= HOP_PICK_MATCHES);
    FUZZ_CHECK(list.mark >= 0 && (list.count == 0 ? list.mark == 0 : list.mark < list.count));
    FUZZ_CHECK(list.top >= 0 && list.top <= list.mark && list.mark < list.top + list.rows);
    FUZZ_CHECK(list.keyLength == static_cast<int>(std::strlen(list.key)));
    static char row[4 * HOP_PATH_SIZE + HOP_PICK_COLUMNS + 16];
    for (int r = 0; r < list.rows + 2; r++) {
        bool marked = pickRowText(list, r, row, sizeof row);
        FUZZ_CHECK(!marked || r == list.mark - list.top + 1);
        FUZZ_CHECK(fixture::columnsOf(row) == list.width);
        for (const char *p = row; *p; p++)
            FUZZ_CHECK(static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F);
    }
}

PickList machine;

// The state machine alone over paths made of arbitrary bytes.
void driveMachine(uint8_t count, uint8_t rows, uint8_t columns, const std::string &keys,
                  const std::string &pathBytes)
{
    PickList &list = machine;
    pickClear(list);
    list.key[0] = '\0';
    list.keyLength = 0;
    list.searchLength = 0;
    auto fill = [&](int n) {
        pickClear(list);
        for (int i = 0; i < n; i++) {
            std::string path = "C:\\" + pathBytes.substr(0, (i * 13) % (pathBytes.size() + 1)) +
                               std::to_string(i);
            if (!pickAdd(path.c_str(), &list))
                break;
        }
    };
    fill(count);
    int windowRows = 1 + rows % 60;
    int windowColumns = 1 + columns;
    pickFit(list, windowRows, windowColumns);
    checkView(list);
    for (uint8_t b : keys) {
        HostConsoleStep step = eventOf(b);
        PickStep next = pickKey(list, step.event);
        if (step.event.key == ConsoleKey::resized) {
            windowRows = step.rows;
            windowColumns = step.columns;
        }
        if (next == PickStep::narrow)
            fill((list.keyLength * 7 + count) % 40);
        pickFit(list, windowRows, windowColumns);
        checkView(list);
        if (next == PickStep::land) {
            FUZZ_CHECK(list.count > 0);
            return;
        }
        if (next == PickStep::leave) {
            FUZZ_CHECK(step.event.key == ConsoleKey::escape ||
                       step.event.key == ConsoleKey::interrupt);
            return;
        }
    }
    FUZZ_CHECK(pickKey(list, ConsoleEvent{ConsoleKey::closed, ""}) == PickStep::leave);
}

// A whole run of /i over the fixture drive, in the scripted console.
void driveRun(uint8_t rows, uint8_t columns, const std::string &keys)
{
    fuzz::beginInput();
    fuzz::writeFile("dirtree.C", "C:\\DOS\r\nC:\\SRC\r\nC:\\SRC\\HOP\r\nC:\\SRC\\HOPPER\r\n"
                                 "C:\\SRC\\TOOLS\r\nC:\\SRC\\TOOLS\\HOP\r\nC:\\TMP\r\n"
                                 "C:\\USERS\r\nC:\\USERS\\ANNA\r\nC:\\USERS\\ANNA\\HOPS\r\n");
    runState.startDrive = 3;
    runState.driveSpec[0] = 'C';
    runState.verbosity = 2;
    runState.noRescan = 1;  // a fixed tree: no rescan changes it under the run
    buildDataFilePaths("C:\\hopi386.exe");
    getWorkingDirectory(dataFiles.startDirectory, HOP_PATH_SIZE);
    std::vector<HostConsoleStep> steps;
    for (size_t i = 0; i < keys.size() && i < 64; i++)
        steps.push_back(eventOf(static_cast<uint8_t>(keys[i])));
    hostSetConsoleScript(1 + rows % 40, 1 + columns, steps);
    int status = runGuarded([] { runPickList("hop", "C:\\", changeDirectory); });
    FUZZ_CHECK(!hostConsoleHeld());
    if (status == fuzz::RETURNED) {
        FUZZ_CHECK(runState.directoryChanged == 1);
        char here[HOP_PATH_SIZE];
        FUZZ_CHECK(getWorkingDirectory(here, HOP_PATH_SIZE) != nullptr);
        bool listed = false;
        for (int i = 0; i < pickList.count; i++)
            listed = listed || std::strcmp(pickList.paths[i], here) == 0;
        FUZZ_CHECK(listed);
        FUZZ_CHECK(std::strcmp(pickList.paths[pickList.mark], here) == 0);
    } else {
        FUZZ_CHECK(status == STATUS_PICK_LEFT);
        char here[HOP_PATH_SIZE];
        FUZZ_CHECK(getWorkingDirectory(here, HOP_PATH_SIZE) && std::strcmp(here, "C:\\") == 0);
    }
    fuzz::endInput();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    std::vector<std::string> pieces = fuzz::splitAtZeros(data + 3, size - 3);
    const std::string &keys = pieces[0];
    const std::string pathBytes = pieces.size() > 1 ? pieces.back().substr(0, 200) : "SRC\\HOP";
    driveMachine(data[0], data[1], data[2], keys, pathBytes);
    driveRun(data[1], data[2], keys);
    return 0;
}
