// The pick list's console on the host build: a scripted window for the unit
// tests and fuzzers (platform_host.h), which hands out key events from a
// script and keeps every frame drawn.
#if defined(HOP_PLATFORM_HOST)

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_host.h"

namespace {

// The one state behind all the functions here: a script fills steps, next walks through them, and
// rows gather in drawing until it is copied to frames.
struct ScriptedConsole {
    bool scripted = false;
    ConsoleSize size{24, 80};
    std::vector<HostConsoleStep> steps;
    size_t next = 0;
    bool held = false;
    int openings = 0;
    HostConsoleFrame drawing;  // the frame being drawn
    std::vector<HostConsoleFrame> frames;
};

ScriptedConsole console;

} // namespace

void hostSetConsoleScript(int rows, int columns, const std::vector<HostConsoleStep> &steps)
{
    console.scripted = true;
    console.size = ConsoleSize{rows, columns};
    console.steps = steps;
    console.next = 0;
    console.frames.clear();
    console.openings = 0;
}

// A reference to the live list: later frames lengthen it, and a new script or a reset empties it.
const std::vector<HostConsoleFrame> &hostConsoleFrames() { return console.frames; }

bool hostConsoleHeld() { return console.held; }

int hostConsoleOpenings() { return console.openings; }

void hostResetConsole() { console = ScriptedConsole{}; }

bool openConsole()
{
    // Without a script the opening fails, and neither held nor openings changes.
    if (!console.scripted)
        return false;
    console.held = true;
    console.openings++;
    console.drawing = HostConsoleFrame{};
    return true;
}

void closeConsole() { console.held = false; }

bool consoleSize(ConsoleSize *size)
{
    *size = console.size;
    return true;
}

void readConsoleEvent(ConsoleEvent *event)
{
    // Past the last step every read gives closed, so a loop waiting for keys can end.
    if (console.next >= console.steps.size()) {
        *event = ConsoleEvent{ConsoleKey::closed, ""};
        return;
    }
    const HostConsoleStep &step = console.steps[console.next++];
    *event = step.event;
    // The size changes as the step is read; a zero or negative dimension keeps the old one.
    if (step.event.key == ConsoleKey::resized && step.rows > 0 && step.columns > 0)
        console.size = ConsoleSize{step.rows, step.columns};
}

void drawConsoleLine(int row, const char *text, bool marked)
{
    if (row < 0 || row > 10000)
        return;
    std::vector<std::string> &rows = console.drawing.rows;
    // Rows may come in any order: row 5 drawn first makes six rows, 0 to 4 empty.
    if (rows.size() <= static_cast<size_t>(row))
        rows.resize(static_cast<size_t>(row) + 1);
    rows[static_cast<size_t>(row)] = text;
    // The last row marked wins; redrawing that row unmarked leaves -1.
    if (marked)
        console.drawing.markedRow = row;
    else if (console.drawing.markedRow == row)
        console.drawing.markedRow = -1;
}

void showConsoleFrame()
{
    console.frames.push_back(console.drawing);
    // The next frame starts without rows, so nothing carries over from this one.
    console.drawing = HostConsoleFrame{};
}

#endif  // HOP_PLATFORM_HOST
