// Counts the script runs that have ended on an interpreter, so that a command family can keep
// a setting for the length of one run (the mouse-button order). The keyboard family's
// end-of-run hook advances it.
#pragma once

#include <cstdint>
#include <unordered_map>

class TfrmLoomScript;

inline std::uint64_t& RunsEnded(const TfrmLoomScript& engine) {
    static std::unordered_map<const TfrmLoomScript*, std::uint64_t> counts;
    return counts[&engine];
}
