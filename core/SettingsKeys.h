// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Every fixed section and key name of the settings file, with its default, in one place.
// Names derived from file paths are built with folderSectionOf / fileKeyOf (IniStore.h).

#include <QString>

namespace ozv::keys {

inline const QString Application = QStringLiteral("Application");
inline const QString Folder = QStringLiteral("Folder"); // base folder, ends in a separator
inline const QString Split = QStringLiteral("Split");   // picture panel share, 0..1
// The sound output's name as the sound library reports it; absent: the system's default.
inline const QString AudioDevice = QStringLiteral("AudioDevice");
// The output's latency: "low", "medium" or "safe"; absent (or anything else): automatic.
inline const QString AudioLatency = QStringLiteral("AudioLatency");
inline const QString Images = QStringLiteral("Images");
inline const QString Monitor = QStringLiteral("Monitor");  // picture monitor display index
inline const QString Effect = QStringLiteral("Effect");    // easing curve 0..10
inline const QString FadeSuffix = QStringLiteral(".Fade"); // appended to a file key
// A sound's loop and fade-in (CueOptions.h), in "[Cue:<folder section>]", out of the reach of
// the volumes' reset.
inline const QString CueSectionPrefix = QStringLiteral("Cue:");
inline const QString LoopSuffix = QStringLiteral(".Loop");
inline const QString FadeInSuffix = QStringLiteral(".FadeIn");
// The master level in dB ("-inf" or -60 and below: silent; at most +6), the switch of matched
// loudness, its target in LUFS, and the time within which a second press of the same sound is
// ignored (0: off).
inline const QString MasterLevel = QStringLiteral("MasterLevel");
inline const QString MatchLoudness = QStringLiteral("MatchLoudness");
inline const QString LoudnessTarget = QStringLiteral("LoudnessTarget");
inline const QString DoublePressGuard = QStringLiteral("DoublePressGuard");
// Control from outside (RemoteCommands.h): the OSC port (absent or 0: off), the senders let in
// (absent: anyone), the OSC targets every action is sent on to (a backup machine), the MIDI
// note of sound 1, and the velocities of the pads' feedback.
inline const QString Remote = QStringLiteral("Remote");
inline const QString OscPort = QStringLiteral("OscPort");
inline const QString OscAllow = QStringLiteral("OscAllow");
inline const QString FollowTargets = QStringLiteral("FollowTargets");
inline const QString MidiBaseNote = QStringLiteral("MidiBaseNote");
inline const QString MidiIdleVelocity = QStringLiteral("MidiIdleVelocity");
inline const QString MidiPlayingVelocity = QStringLiteral("MidiPlayingVelocity");
inline const QString MidiFadingVelocity = QStringLiteral("MidiFadingVelocity");

constexpr double SplitDefault = 0.0;
constexpr int MonitorDefault = -1;
constexpr int EffectDefault = 0;
constexpr int VolumeDefault = 100;
constexpr bool FadeDefault = true;
constexpr double MasterLevelDefault = 0.0;
constexpr bool MatchLoudnessDefault = false;
constexpr double LoudnessTargetDefault = -23.0;
constexpr int DoublePressGuardDefault = 0;
constexpr int MidiBaseNoteDefault = 36; // the first pad of most pad controllers
// A Launchpad's colour palette (Mini MK3, X, Pro MK3): dim white, green, orange.
constexpr int MidiIdleVelocityDefault = 1;
constexpr int MidiPlayingVelocityDefault = 21;
constexpr int MidiFadingVelocityDefault = 9;

} // namespace ozv::keys
