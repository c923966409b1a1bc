// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The master of the sound board: the "Celkem" fader over the whole mix (from silence to
// +6 dB, stored in [Application] as MasterLevel), the output meter beside it (peak, with a mark
// that lights when the mix went over full scale and the limiter bent it back), and the menu of
// the board's options: "Vyrovnat hlasitost" and "Ochrana před dvojitým stiskem". GUI thread
// only.

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace ozv {
class IniStore;
namespace audio {
class AudioEngine;
}

/// The output meter: the peak of the last look in dBFS from -60 to 0, falling back slowly, and
/// the over mark, lit for two seconds.
class TLevelMeter : public QWidget
{
    Q_OBJECT
public:
    explicit TLevelMeter(QWidget* parent = nullptr);
    /// A look at the output: its peak (0..1) and whether it went over.
    void take(float peak, bool over, int elapsedMs);
    float level() const { return m_levelDb; } // what the bar shows, dBFS
    bool overLit() const { return m_overMs > 0; }
    bool settled() const { return m_levelDb <= kFloorDb && m_overMs <= 0; }
    static constexpr float kFloorDb = -60.0f;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float m_levelDb = kFloorDb;
    int m_overMs = 0;
};

class TMasterStrip : public QWidget
{
    Q_OBJECT
public:
    TMasterStrip(audio::AudioEngine& engine, IniStore& settings, std::function<void()> save,
                 QWidget* parent = nullptr);

    QSlider* fader() const { return m_fader; }
    TLevelMeter* meter() const { return m_meter; }
    /// The fader's level in dB (kMasterFloorDb: silent).
    double levelDb() const { return m_fader->value() / 2.0; }
    /// Moves the fader to `db` (to the nearest half dB within its range).
    void setLevelDb(double db);
    bool matchLoudness() const;
    int doublePressGuard() const;
    /// Sounds play (the meter looks at the output), or none does (it settles and stops).
    void setPlaying(bool playing);
    /// Takes a look at the output now (the meter's timer does it while sounds play).
    void look();

signals:
    void matchLoudnessChanged(bool on);
    void doublePressGuardChanged(int ms);

private:
    void levelChanged();
    void buildOptions();

    audio::AudioEngine& m_engine;
    IniStore& m_settings;
    std::function<void()> m_save;
    QSlider* m_fader;
    QLabel* m_levelText;
    TLevelMeter* m_meter;
    QToolButton* m_options;
    QAction* m_match = nullptr;
    QList<QAction*> m_guards;
    QTimer m_look;
    bool m_playing = false;
};

} // namespace ozv
