// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "MasterStrip.h"

#include "AudioEngine.h"
#include "IniStore.h"
#include "Levels.h"
#include "SettingsKeys.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace ozv {

namespace {
constexpr int kLookMs = 50;
constexpr float kFallDbPerSecond = 24.0f;
constexpr int kOverHoldMs = 2000;
constexpr int kGuardChoices[] = {0, 150, 300, 500};
} // namespace

TLevelMeter::TLevelMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LevelMeter"));
    setFixedSize(130, 14);
    setToolTip(QStringLiteral("Výstup (špička); červená značka: přebuzeno, omezovač zasáhl"));
}

void TLevelMeter::take(float peak, bool over, int elapsedMs)
{
    const float db = peak > 0 ? std::max(kFloorDb, 20.0f * std::log10(peak)) : kFloorDb;
    const float fallen = m_levelDb - kFallDbPerSecond * float(elapsedMs) / 1000.0f;
    const float before = m_levelDb;
    const int overBefore = m_overMs;
    m_levelDb = std::max(db, std::max(kFloorDb, fallen));
    m_overMs = over ? kOverHoldMs : std::max(0, m_overMs - elapsedMs);
    if (m_levelDb != before || (m_overMs > 0) != (overBefore > 0)) update();
}

void TLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect bar = rect().adjusted(0, 0, -16, 0);
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    const auto x = [&bar](float db) {
        return bar.left() + int(float(bar.width()) * (db - kFloorDb) / -kFloorDb);
    };
    const int lit = x(m_levelDb);
    // Green up to -18 dBFS, yellow to -6, red above.
    const std::pair<float, QColor> zones[] = {{-18.0f, QColor(0x2E, 0xB8, 0x4B)},
                                              {-6.0f, QColor(0xF2, 0xC1, 0x2E)},
                                              {0.0f, QColor(0xE0, 0x3C, 0x31)}};
    int from = bar.left();
    for (const auto& [top, colour] : zones) {
        const int to = std::min(lit, x(top));
        if (to > from) p.fillRect(QRect(from, bar.top() + 2, to - from, bar.height() - 4), colour);
        from = std::max(from, x(top));
    }
    const QRect mark(rect().right() - 12, 1, 12, height() - 2);
    p.fillRect(mark, m_overMs > 0 ? QColor(0xFF, 0x20, 0x20) : QColor(0x50, 0x18, 0x18));
}

TMasterStrip::TMasterStrip(audio::AudioEngine& engine, IniStore& settings,
                           std::function<void()> save, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_settings(settings), m_save(std::move(save))
{
    setObjectName(QStringLiteral("MasterStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("Celkem"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(caption);
    m_fader = new QSlider(Qt::Horizontal, this);
    m_fader->setObjectName(QStringLiteral("MasterFader"));
    m_fader->setRange(int(kMasterFloorDb * 2), int(kMasterTopDb * 2)); // half-dB steps
    m_fader->setPageStep(6);
    m_fader->setFixedWidth(140);
    m_fader->setFocusPolicy(Qt::NoFocus); // the keys belong to the show
    m_fader->setToolTip(QStringLiteral("Celková hlasitost všech zvuků"));
    m_fader->setValue(int(std::lround(
        masterLevelFromText(settings.ReadString(keys::Application, keys::MasterLevel,
                                                QString::number(keys::MasterLevelDefault))) *
        2)));
    row->addWidget(m_fader);
    m_levelText = new QLabel(this);
    m_levelText->setObjectName(QStringLiteral("MasterLevelText"));
    m_levelText->setMinimumWidth(
        QFontMetrics(font()).horizontalAdvance(QStringLiteral("-60,0 dB")) + 4);
    row->addWidget(m_levelText);
    m_meter = new TLevelMeter(this);
    row->addWidget(m_meter);
    m_options = new QToolButton(this);
    m_options->setObjectName(QStringLiteral("BoardOptions"));
    m_options->setText(QStringLiteral("Možnosti"));
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_options);
    row->addStretch(1);
    buildOptions();

    connect(m_fader, &QSlider::valueChanged, this, &TMasterStrip::levelChanged);
    m_engine.setMasterGain(float(gainOfDb(levelDb())));
    m_levelText->setText(decibelText(levelDb()));
    m_look.setInterval(kLookMs);
    connect(&m_look, &QTimer::timeout, this, &TMasterStrip::look);
}

void TMasterStrip::buildOptions()
{
    auto* menu = new QMenu(m_options);
    menu->setObjectName(QStringLiteral("BoardOptionsMenu"));
    m_match = menu->addAction(QStringLiteral("Vyrovnat hlasitost"));
    m_match->setObjectName(QStringLiteral("MatchLoudness"));
    m_match->setCheckable(true);
    m_match->setChecked(
        m_settings.ReadBool(keys::Application, keys::MatchLoudness, keys::MatchLoudnessDefault));
    m_match->setToolTip(QStringLiteral("Každý zvuk na stejnou hlasitost (EBU R128)"));
    connect(m_match, &QAction::toggled, this, [this](bool on) {
        m_settings.WriteBool(keys::Application, keys::MatchLoudness, on);
        m_save();
        emit matchLoudnessChanged(on);
    });
    QMenu* guard = menu->addMenu(QStringLiteral("Ochrana před dvojitým stiskem"));
    guard->setObjectName(QStringLiteral("DoublePressGuardMenu"));
    auto* group = new QActionGroup(guard);
    const int stored = m_settings.ReadInteger(keys::Application, keys::DoublePressGuard,
                                              keys::DoublePressGuardDefault);
    for (const int ms : kGuardChoices) {
        QAction* a =
            guard->addAction(ms == 0 ? QStringLiteral("Vypnuto") : QStringLiteral("%1 ms").arg(ms));
        a->setObjectName(QStringLiteral("DoublePressGuard%1").arg(ms));
        a->setCheckable(true);
        a->setData(ms);
        a->setChecked(ms == stored);
        group->addAction(a);
        m_guards << a;
        connect(a, &QAction::triggered, this, [this, ms] {
            m_settings.WriteInteger(keys::Application, keys::DoublePressGuard, ms);
            m_save();
            emit doublePressGuardChanged(ms);
        });
    }
    m_options->setMenu(menu);
}

bool TMasterStrip::matchLoudness() const
{
    return m_match->isChecked();
}

int TMasterStrip::doublePressGuard() const
{
    // A stored time that is none of the choices still guards for that long.
    return std::clamp(m_settings.ReadInteger(keys::Application, keys::DoublePressGuard,
                                             keys::DoublePressGuardDefault),
                      0, 2000);
}

void TMasterStrip::levelChanged()
{
    const double db = levelDb();
    m_engine.setMasterGain(float(gainOfDb(db)));
    m_levelText->setText(decibelText(db));
    m_settings.WriteString(keys::Application, keys::MasterLevel,
                           db <= kMasterFloorDb ? QStringLiteral("-inf")
                                                : QString::number(db, 'f', 1));
    m_save();
}

void TMasterStrip::setLevelDb(double db)
{
    m_fader->setValue(int(std::lround(std::clamp(db, kMasterFloorDb, kMasterTopDb) * 2)));
}

void TMasterStrip::setPlaying(bool playing)
{
    m_playing = playing;
    if (playing && !m_look.isActive()) m_look.start();
}

void TMasterStrip::look()
{
    const auto meter = m_engine.takeMeter();
    m_meter->take(meter.peak, meter.over, kLookMs);
    // Looks on until the meter has fallen back after the last sound: idle costs no wake-up.
    if (!m_playing && m_meter->settled()) m_look.stop();
}

} // namespace ozv
