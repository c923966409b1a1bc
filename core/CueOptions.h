// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// A sound's own playing options beside its volume: whether it loops and how long its start
// fades in. They are kept in a section of their own per folder, "[Cue:<folder>]", with the keys
// "<file>.Loop" and "<file>.FadeIn" (milliseconds), so that resetting the volumes (which erases
// the folder's section of volumes and "Fade" choices) leaves them.

#include <QString>
#include <array>

namespace ozv {

class IniStore;

struct CueOptions
{
    bool loop = false;
    int fadeInMs = 0;
    bool operator==(const CueOptions&) const = default;
};

/// The fade-in times offered, in milliseconds.
constexpr std::array<int, 5> kFadeInChoices{0, 500, 1000, 2000, 4000};
/// The longest fade-in read from the settings (a hand-written value beyond is cut to it).
constexpr int kLongestFadeInMs = 60000;

/// The section that holds the options of the sounds in `file`'s folder.
QString cueSectionOf(const QString& file);
CueOptions readCueOptions(const IniStore& settings, const QString& file);
/// Stores `options` for `file`; what is left at its default is not written (and is removed).
void writeCueOptions(IniStore& settings, const QString& file, const CueOptions& options);
/// "smyčka, náběh 2 s", or empty when both are at their defaults.
QString describeCueOptions(const CueOptions& options);
/// "0,5 s", "2 s": a fade-in time as the menu and the cue sheet write it.
QString fadeInText(int ms);

} // namespace ozv
