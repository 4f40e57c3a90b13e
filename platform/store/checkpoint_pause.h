#pragma once

#include <functional>

namespace store {

// While one lives, in any thread, no copy of a log into its database file starts, and a copy
// under way stops where it is; it starts over once none lives. A sale holds one from "Cobrar"
// until its receipt: a copy writes and syncs thousands of pages, and the sale's own synced
// commit would wait behind them.
class CheckpointPause final
{
public:
    CheckpointPause();
    ~CheckpointPause();
    CheckpointPause(const CheckpointPause &) = delete;
    CheckpointPause &operator=(const CheckpointPause &) = delete;

    // Tests: runs on the copying thread as a copy starts (false) and once it returned (true).
    // Null removes it.
    static void setCopyHookForTesting(std::function<void(bool returned)> hook);
};

} // namespace store
