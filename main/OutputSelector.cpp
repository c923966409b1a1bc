// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "OutputSelector.h"

#include "AudioEngine.h"
#include "IniStore.h"
#include "SettingsKeys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>

namespace ozv {

TOutputSelector::TOutputSelector(audio::AudioEngine& engine, IniStore& settings,
                                 std::function<void()> saveSettings,
                                 std::function<void(const QString&)> reportError, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_settings(settings),
      m_saveSettings(std::move(saveSettings)), m_reportError(std::move(reportError))
{
    setObjectName(QStringLiteral("OutputSelector"));
    setFixedHeight(kHeight);
    devices = [this] {
        QStringList names;
        for (const std::string& n : m_engine.outputDevices())
            names << QString::fromStdString(n);
        return names;
    };
    deviceOpen = [this] { return m_engine.deviceOpen(); };
    status = [this] { return m_engine.outputStatus(); };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_light = new QLabel(this);
    m_light->setObjectName(QStringLiteral("OutputLight"));
    m_light->setMinimumWidth(120);
    row->addWidget(m_light, 1);
    auto* caption = new QLabel(QStringLiteral("Výstup:"), this);
    row->addWidget(caption);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("AudioDevice"));
    m_combo->setFocusPolicy(Qt::NoFocus);
    // The combo keeps its place at the right: what comes and goes at the start of the row
    // ("Připraveno", the count of files that do not play) takes the light's room only.
    m_combo->setMinimumWidth(220);
    row->addWidget(m_combo);
    connect(m_combo, &QComboBox::activated, this, &TOutputSelector::chosen);
    row->addWidget(new QLabel(QStringLiteral("Latence:"), this));
    m_latency = new QComboBox(this);
    m_latency->setObjectName(QStringLiteral("AudioLatency"));
    m_latency->setFocusPolicy(Qt::NoFocus);
    m_latency->addItems(latencyNames());
    m_latency->setToolTip(QStringLiteral(
        "Jak dlouho čeká zvuk ve frontě zvukového serveru. Automatická začíná na střední a po "
        "výpadku zvuku přejde o stupeň výš; nízká je pro vyzkoušený počítač."));
    row->addWidget(m_latency);
    connect(m_latency, &QComboBox::activated, this, &TOutputSelector::latencyChosen);
    m_combo->installEventFilter(this);
    m_latency->installEventFilter(this);

    // The banner stands above the board, where the operator looks when a cue is not heard
    // (the window puts it there; it covers nothing). It says why; when the chosen device is
    // gone and the default is there, one click plays to the default until the device is back.
    m_banner = new QWidget(parent);
    m_banner->setObjectName(QStringLiteral("NoSoundBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("#NoSoundBanner { background: #B3261E; }"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(8, 4, 8, 4);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setAlignment(Qt::AlignCenter);
    m_bannerText->setStyleSheet(
        QStringLiteral("color: white; font-weight: bold; font-size: 12pt; padding: 2px;"));
    bannerRow->addWidget(m_bannerText, 1);
    m_playDefault = new QPushButton(QStringLiteral("Hrát do výchozího"), m_banner);
    m_playDefault->setObjectName(QStringLiteral("PlayDefault"));
    m_playDefault->setFocusPolicy(Qt::NoFocus); // keys stay with the show
    bannerRow->addWidget(m_playDefault);
    connect(m_playDefault, &QPushButton::clicked, this, [this] {
        m_fallback = true;
        m_engine.setOutputDevice(std::string());
        m_banner->hide();
        refresh();
    });
    m_banner->hide();
    m_bannerTimer.setSingleShot(true);
    m_bannerTimer.setInterval(4000);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        // A banner with a way out stays until it is taken or the sound is back.
        if (m_playDefault->isHidden()) m_banner->hide();
    });

    m_stored = m_settings.ReadString(keys::Application, keys::AudioDevice, QString());
    m_engine.setOutputDevice(m_stored.toStdString());
    const std::optional<audio::LatencyLevel> latency = audio::latencyFromStored(
        m_settings.ReadString(keys::Application, keys::AudioLatency, QString()).toStdString());
    m_latency->setCurrentIndex(latency ? int(*latency) + 1 : 0);
    m_engine.setLatency(latency);
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &TOutputSelector::refresh);
    m_poll.start();
    refresh();
}

void TOutputSelector::addAtStart(QWidget* widget)
{
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, widget);
}

void TOutputSelector::refresh()
{
    const QStringList names = devices();
    // The list: the default, every device reported, and the chosen one while it is away (so
    // the choice stays visible and is taken up again when the device is back).
    QStringList items{kDefault};
    items << names;
    const QString current = m_stored;
    if (!current.isEmpty() && !names.contains(current) && (m_checkedStored || names.isEmpty()))
        items << current;
    QStringList shown;
    for (int i = 0; i < m_combo->count(); ++i)
        shown << m_combo->itemText(i);
    if (shown != items) {
        const QSignalBlocker quiet(m_combo);
        m_combo->clear();
        m_combo->addItems(items);
    }
    m_combo->setCurrentIndex(current.isEmpty() ? 0 : std::max(0, int(items.indexOf(current))));
    if (!names.isEmpty() && !m_checkedStored) applyStored();
    if (m_fallback && (current.isEmpty() || names.contains(current))) {
        // The chosen device is back: it plays there again.
        m_fallback = false;
        m_engine.setOutputDevice(current.toStdString());
    }

    const bool open = deviceOpen();
    const QString name = m_fallback ? QStringLiteral("%1 (místo \"%2\")").arg(kDefault, current)
                         : current.isEmpty() ? kDefault
                                             : current;
    const QString server = open ? describe(status()) : QString();
    m_light->setText(!open              ? QStringLiteral("● Bez zvuku")
                     : server.isEmpty() ? QStringLiteral("● %1").arg(name)
                                        : QStringLiteral("● %1 · %2").arg(name, server));
    // Restyled only when the state turns: this runs every second.
    if (m_light->property("open") != QVariant(open)) {
        m_light->setStyleSheet(open ? QStringLiteral("color: #3DDC5A; font-weight: bold;")
                                    : QStringLiteral("color: #FF6B5E; font-weight: bold;"));
        m_light->setProperty("open", open);
    }
    if (open) m_banner->hide();
}

void TOutputSelector::applyStored()
{
    // The first list of devices: a stored device that is not there falls back to the default,
    // and the operator is told (the stored name stays until another choice is made).
    m_checkedStored = true;
    if (m_stored.isEmpty() || devices().contains(m_stored)) return;
    const QString missing = m_stored;
    m_stored.clear();
    m_engine.setOutputDevice(std::string());
    refresh();
    m_reportError(QStringLiteral("Zvukové zařízení \"%1\" není k dispozici, hraje se na výchozím.")
                      .arg(missing));
}

void TOutputSelector::chosen(int index)
{
    const QString name = index <= 0 ? QString() : m_combo->itemText(index);
    m_checkedStored = true;
    if (name == m_stored) return;
    m_stored = name;
    m_fallback = false;
    if (name.isEmpty())
        m_settings.DeleteKey(keys::Application, keys::AudioDevice);
    else
        m_settings.WriteString(keys::Application, keys::AudioDevice, name);
    m_saveSettings();
    m_engine.setOutputDevice(name.toStdString());
    refresh();
}

const QStringList& TOutputSelector::latencyNames()
{
    static const QStringList names{QStringLiteral("Automatická"), QStringLiteral("Nízká"),
                                   QStringLiteral("Střední"), QStringLiteral("Bezpečná")};
    return names;
}

QString TOutputSelector::describe(const audio::AudioEngine::OutputStatus& status)
{
    if (status.server.empty()) return {};
    QString text = QString::fromStdString(status.server);
    if (status.latencyMs > 0)
        text += QStringLiteral(" %1 ms").arg(QLocale().toString(status.latencyMs, 'f', 1));
    if (status.realtime) text += QStringLiteral(" RT");
    return text;
}

void TOutputSelector::latencyChosen(int index)
{
    const std::optional<audio::LatencyLevel> level =
        index <= 0 ? std::nullopt : std::optional(audio::LatencyLevel(index - 1));
    if (level)
        m_settings.WriteString(keys::Application, keys::AudioLatency,
                               QString::fromLatin1(audio::storedLatency(*level)));
    else
        m_settings.DeleteKey(keys::Application, keys::AudioLatency);
    m_saveSettings();
    m_engine.setLatency(level);
    refresh();
}

bool TOutputSelector::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never changes the output or the latency: a notch while the pointer rests here
    // would cut every playing sound.
    if (event->type() == QEvent::Wheel && (watched == m_combo || watched == m_latency)) return true;
    return QWidget::eventFilter(watched, event);
}

void TOutputSelector::soundStarted()
{
    if (deviceOpen()) return;
    // Say what is true: the chosen device is gone while others are there, or there is none.
    const QStringList names = devices();
    const bool chosenGone =
        !m_stored.isEmpty() && !m_fallback && !names.isEmpty() && !names.contains(m_stored);
    m_bannerText->setText(chosenGone ? QStringLiteral("Výstup \"%1\" odpojen").arg(m_stored)
                                     : QStringLiteral("Bez zvuku: žádné výstupní zařízení "
                                                      "nelze otevřít"));
    m_playDefault->setVisible(chosenGone);
    m_banner->show();
    m_bannerTimer.start();
}

} // namespace ozv
