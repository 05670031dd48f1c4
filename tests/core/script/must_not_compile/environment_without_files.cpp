// A script environment has no file layer by default and no null one, and
// no journal of its own for a command to call beside the file layer.
#include <cstddef>

#include "core/script/script_env.h"

namespace {
skav::ScriptEnvironment unwired;
skav::ScriptEnvironment null(nullptr);

void RecordByHand(skav::ScriptEnvironment& env) {
    env.Changes();
}
}  // namespace

// expect: no matching function for call to 'skav::ScriptEnvironment::ScriptEnvironment\(\)'
// expect: call to 'skav::ScriptEnvironment::ScriptEnvironment\(std::nullptr_t\)'
// expect: 'struct skav::ScriptEnvironment' has no member named 'Changes'
