// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Levels in decibels: the master fader's range and text, and the gain that matched loudness
// gives a sound.

#include <QString>

namespace ozv {

/// The master fader: from silence (its bottom, -60 dB and below) to +6 dB.
constexpr double kMasterFloorDb = -60.0;
constexpr double kMasterTopDb = 6.0;
/// Loudness matching keeps every sound's true peak below this (dBTP).
constexpr double kMatchedPeakCeilingDb = -1.0;

/// A level in dB as a linear gain; kMasterFloorDb and below (and NaN) is 0.
double gainOfDb(double db);
/// A stored master level: a number of dB cut to the fader's range, "-inf" (silent), or the
/// default 0 dB for anything else.
double masterLevelFromText(const QString& text);
/// "0,0 dB", "+3,5 dB", "-12,0 dB", "-∞ dB".
QString decibelText(double db);

/// The gain in dB that brings a sound of `integratedLufs` to `targetLufs`, lowered so that its
/// true peak `truePeakDb` stays below kMatchedPeakCeilingDb. A sound without a measurable
/// loudness (silence, or not measured: NaN or infinite) keeps its level (0 dB).
double matchedGainDb(double integratedLufs, double truePeakDb, double targetLufs);

} // namespace ozv
