/*
 * Tallies a search's failures: each outcome passed to count adds one to its reason's counter, and
 * total sums the four.
 */
#pragma once
#include "engine/lookalike/PictureFingerprint.h"

#include <cstdint>

namespace lookalike {

// The pictures a search could not fingerprint, by reason.
struct LeftOut {
    uint32_t unreadable = 0, damaged = 0, tooLarge = 0, tooSlow = 0;

    void count(Outcome outcome)
    {
        switch (outcome) {
        // A success adds nothing, so total() stays the number of failures even when successes are
        // counted too.
        case Outcome::fingerprinted: break;
        case Outcome::unreadable: ++unreadable; break;
        case Outcome::damaged: ++damaged; break;
        case Outcome::tooLarge: ++tooLarge; break;
        case Outcome::tooSlow: ++tooSlow; break;
        }
    }
    uint32_t total() const { return unreadable + damaged + tooLarge + tooSlow; }
};

}  // namespace lookalike

using LookAlikeLeftOut = lookalike::LeftOut;
