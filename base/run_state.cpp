// The one RunState of the program and its start values.
#include "base/run_state.h"

#include "platform/hopconf.h"

namespace {

constexpr RunState START_STATE = {
    {'X', ':', '\0'}, 0, 0, 0, -1, -1, 0, 0, 0, 0, HOP_SEPARATOR, '*', HOP_SWITCH_CHAR, 0, 1, HOP_DIRECT_MODE, 0,
    HOP_FREQUENT_BY_DEFAULT ? 1 : 0, 0, 0,
};

} // namespace

RunState runState = START_STATE;

void resetRunState() { runState = START_STATE; }
