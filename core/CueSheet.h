// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The running order of a show folder as text: what the boards will show, with the hot-key of
// each sound and the F-key of each picture group's first picture.

#include <QString>
#include <functional>

namespace ozv {

/// Whether a sound file plays; when not, `reason` says why.
using PlayableCheck = std::function<bool(const QString& path, QString* reason)>;

/// "[Sounds]", then per group "# caption" and "KEY<TAB>caption<TAB>file name" lines, then
/// "[Pictures]" likewise with F1..F12. A sound file for which `playable` is false gets no
/// button and uses no hot-key: it stands as a comment, "; file name – nelze přehrát: reason",
/// in its place, and so do the sound files of kinds that are not played (FLAC, OGG, ...) at
/// the end of their group. Pictures for which `showable` is false are left out (they get no
/// button; a first picture's F-key goes with it). `folder` must exist. A sound for which
/// `notes` says something (its loop and fade-in, its loudness) gets it as a fourth column.
QString cueSheet(const QString& folder, const PlayableCheck& playable,
                 const std::function<bool(const QString&)>& showable = {},
                 const std::function<QString(const QString&)>& notes = {});

} // namespace ozv
