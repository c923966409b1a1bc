// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "LatencyPolicy.h"

namespace ozv::audio {

// Exact, case-sensitive match on the three stored words; any other text gives none, which the
// header treats as the automatic choice.
std::optional<LatencyLevel> latencyFromStored(std::string_view stored)
{
    if (stored == "low") return LatencyLevel::Low;
    if (stored == "medium") return LatencyLevel::Medium;
    if (stored == "safe") return LatencyLevel::Safe;
    return std::nullopt;
}

std::string_view storedLatency(LatencyLevel level)
{
    switch (level) {
    case LatencyLevel::Low:
        return "low";
    case LatencyLevel::Medium:
        return "medium";
    case LatencyLevel::Safe:
        return "safe";
    }
    // Reached only for a value outside the three enumerators, which a cast to the uint8_t-backed
    // enum can make; such a value is written as "medium".
    return "medium";
}

} // namespace ozv::audio
