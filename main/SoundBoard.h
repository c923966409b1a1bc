// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The sound board: builds one sound button per playable audio file, keeps the hot-key table
// and the list of players under the Playback timer, starts, stops and fades sounds, stores
// slider and "Fade" changes, and resets volumes. GUI thread only.

#include "CueOptions.h"
#include "FlowLayout.h"
#include "FolderScanner.h"
#include "SoundButton.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace ozv {
class IniStore;
namespace audio {
class AudioEngine;
class TMediaPlayer;
} // namespace audio

class TSoundBoard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPlaybackInterval = 200;
    static constexpr int kFadeSteps = 20;
    /// How long the operator's stop-all fades every sound out.
    static constexpr int kStopAllFadeMs = 1000;

    TSoundBoard(TFlowLayout* board, IniStore& settings, audio::AudioEngine& engine,
                std::function<void()> saveSettings, KeyDownHandler keyDown,
                QObject* parent = nullptr);

    /// Stops every sound and rebuilds the board from `scan` (read in the background).
    void rebuild(const FolderScan& scan);
    /// What the number-row keys 1..9, 0 type on the active keyboard layout: the badges of
    /// "1".."0" show it beside the digit where it starts the same button ("ě" beside "2" on a
    /// Czech layout). Changing it updates the board in place.
    void setNumberRow(const QString& typed);
    /// The sound files of the board that got no button, each with the reason.
    const QHash<QString, QString>& unplayable() const { return m_unplayable; }

    void SoundButtonClick(TSoundButton* button);
    /// A press of `button` by its key, a pad or a remote command: as a click on it.
    void press(TSoundButton* button);
    /// The operator's pause: the first press pauses every playing sound (a sound fading out to
    /// its end goes on), the next resumes every paused one where it stood.
    void PauseAllPressed();
    /// Pauses `button`'s playing sound, or resumes it when paused.
    void togglePause(TSoundButton* button);
    /// Stores `options` for `button`'s file and applies them to its sound.
    void setCueOptions(TSoundButton* button, const CueOptions& options);
    /// A second press of the same sound within `ms` milliseconds of the last one taken is
    /// ignored (0: every press counts).
    void setDoublePressGuard(int ms) { m_guardMs = std::max(0, ms); }
    int doublePressGuard() const { return m_guardMs; }
    void PlaybackTimer();
    void StopAllSounds();
    /// The operator's stop-all: the first press fades every playing sound out over
    /// kStopAllFadeMs; a press while they fade cuts them at once. Either way each sound's
    /// button and the playing list end as when the sound stops by itself.
    void StopAllPressed();
    void VolumeChange(TSoundButton* button);
    void FadeChange(TSoundButton* button);
    /// Resets every slider to 100 and erases the stored per-file values of the board's folders.
    /// `confirm` asks the operator; nothing changes unless it returns true.
    void VolumesResetBtnClick(const std::function<bool()>& confirm);

    /// The sound button registered for a hot-key index, or null.
    TSoundButton* shortCut(int index) const;
    const QList<audio::TMediaPlayer*>& playing() const { return FPlaying; }
    QTimer* playbackTimer() { return &Playback; }
    TFlowLayout* board() const { return m_board; }
    QList<TSoundButton*> buttons() const;
    /// Sound button `n` (from 1, in board order), or null.
    TSoundButton* soundNumber(int n) const;
    /// Sounds whose start is instant now (head decoded, file in memory or streaming), and all.
    std::pair<int, int> readiness() const;
    /// The number of `button` (from 1, in board order), 0 when it is not on the board.
    int numberOf(const TSoundButton* button) const;

signals:
    void rebuilt();
    /// The playing list or the state or times of its sounds changed (every timer tick while
    /// something plays).
    void playingChanged();
    /// The operator started a sound.
    void started();
    /// A sound button was pressed (down: `start`) or released, by any means.
    void operated(ozv::TSoundButton* button, bool start);
    /// The stop-all was given (a first press fades, a second cuts).
    void stoppedAll();
    /// The pause of every sound was given (pausing or resuming), or that of one sound.
    void pausedAll();
    void pauseToggled(ozv::TSoundButton* button);

private:
    void AddShortCut(int index, TSoundButton* button);
    void createGroup(const MediaGroup& group, const FolderScan& scan, int& counter);
    static TSoundButton* buttonOf(const audio::TMediaPlayer* player);
    /// Ends the sound of `FPlaying[i]` and releases its button, as its end does.
    void release(int i);
    static float volumeOf(const TSoundButton* button);

    TFlowLayout* m_board;
    IniStore& m_settings;
    audio::AudioEngine& m_engine;
    QHash<QString, QString> m_unplayable;
    std::function<void()> m_saveSettings;
    KeyDownHandler m_keyDown;
    QChar typedHint(int index) const;

    /// Gives `button`'s sound and face its loop and fade-in (nothing is stored).
    void applyCueOptions(TSoundButton* button, const CueOptions& options);
    /// Within the double-press guard of the last press of `button` taken (and notes this one).
    bool guarded(const TSoundButton* button);

    QString m_numberRowHints = QString(10, QChar());
    int m_guardMs = 0;
    QElapsedTimer m_clock;
    QHash<const TSoundButton*, qint64> m_lastPress; // ms on m_clock
    QMap<int, QPointer<TSoundButton>> FShortCuts;
    QList<audio::TMediaPlayer*> FPlaying;
    QTimer Playback;
};

} // namespace ozv
