// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The sound output: a strip below the sound board with a status light (green with the
// device's name while a stream is open, red "Bez zvuku" while none could be opened), the list
// of the devices the sound library reports plus "Výchozí" (the system's default), following
// devices as they are plugged in and out, and the choice kept as `AudioDevice` in section
// `Application`; beside it the latency choice ("Automatická", "Nízká", "Střední", "Bezpečná"),
// kept as `AudioLatency`. The light also names the sound server and the latency in use. Neither
// list changes under the mouse wheel: a notch while scrolling the board must not cut the show.
// A sound started while nothing can be heard raises a banner instead of a button that silently
// pops up again. GUI thread only.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "AudioEngine.h"

namespace ozv {
class IniStore;

class TOutputSelector : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static inline const QString kDefault = QStringLiteral("Výchozí");

    /// `reportError` says what the operator must know (an unknown stored device).
    TOutputSelector(audio::AudioEngine& engine, IniStore& settings,
                    std::function<void()> saveSettings,
                    std::function<void(const QString&)> reportError, QWidget* parent = nullptr);

    /// Where the device names and the state come from (the engine; tests give their own).
    std::function<QStringList()> devices;
    std::function<bool()> deviceOpen;
    std::function<audio::AudioEngine::OutputStatus()> status;

    /// The latency list's entries, in order (the first: the automatic choice).
    static const QStringList& latencyNames();
    /// "PipeWire 5,3 ms" (with "RT" when the audio thread runs real-time, "auto" for the
    /// automatic choice's level); empty without a server.
    static QString describe(const audio::AudioEngine::OutputStatus& status);
    QComboBox* combo() const { return m_combo; }
    QComboBox* latency() const { return m_latency; }
    QLabel* light() const { return m_light; }
    /// The row that says why a press is not heard (placed above the board by the window, so
    /// that it covers none of it), with its text and its "Hrát do výchozího" button.
    QWidget* banner() const { return m_banner; }
    QLabel* bannerText() const { return m_bannerText; }
    QPushButton* playDefault() const { return m_playDefault; }
    /// The chosen device is away and the default plays in its place until it is back.
    bool fallingBack() const { return m_fallback; }
    /// Puts `widget` at the strip's left end (the ready counter).
    void addAtStart(QWidget* widget);
    /// Reads the devices and the state again (every second; tests call it).
    void refresh();
    /// A sound was started: if nothing can be heard, the banner says so.
    void soundStarted();

private:
    void chosen(int index);
    void latencyChosen(int index);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void applyStored();

    audio::AudioEngine& m_engine;
    IniStore& m_settings;
    std::function<void()> m_saveSettings;
    std::function<void(const QString&)> m_reportError;
    QLabel* m_light;
    QComboBox* m_combo;
    QComboBox* m_latency;
    QWidget* m_banner;
    QLabel* m_bannerText;
    QPushButton* m_playDefault;
    bool m_fallback = false;
    QTimer m_poll, m_bannerTimer;
    QString m_stored; // the choice as stored (empty: the default)
    bool m_checkedStored = false;
};

} // namespace ozv
