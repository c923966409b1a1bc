// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The loudness of a sound file as EBU R128 measures it (libebur128): its integrated loudness
// and its true peak, read through the same decoder the player uses (at the mixer's rate, in
// stereo). Any thread; a read that hangs holds up only the caller.

#include "AudioFile.h"

#include <atomic>
#include <optional>

namespace ozv::audio {

struct LoudnessFigures
{
    /// Integrated loudness in LUFS; -infinity for a sound that is silent throughout.
    double integratedLufs = 0;
    /// The highest true peak of its channels in dBTP; -infinity for silence.
    double truePeakDb = 0;
};

/// Measures `path` (from `bytes` when given, else from the file). None when the file cannot
/// be decoded, or when `cancel` turns true meanwhile.
std::optional<LoudnessFigures> measureLoudness(const QString& path,
                                               std::shared_ptr<const FileBytes> bytes = {},
                                               const std::atomic<bool>* cancel = nullptr);

} // namespace ozv::audio
