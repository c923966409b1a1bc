// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "RemoteControl.h"

#include "AudioEngine.h"
#include "IniStore.h"
#include "MediaPlayer.h"
#include "Phrases.h"
#include "PictureBoard.h"
#include "SettingsKeys.h"
#include "SoundBoard.h"
#include "ThreadRole.h"

#include <QScopedValueRollback>
#include <chrono>
#include <cstdio>

namespace ozv {

using namespace remote;
using audio::TMediaPlayer;

namespace {
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
constexpr qint64 kTimeLeftEvery = 1000; // ms between the time-left reports of a playing sound
} // namespace

TRemoteControl::TRemoteControl(TSoundBoard& sounds, TPictureBoard& pictures, IniStore& settings,
                               std::function<void(const QString&)> reportError, QObject* parent)
    : QObject(parent), m_sounds(sounds), m_pictures(pictures), m_settings(settings),
      m_reportError(std::move(reportError))
{
    connect(&m_receiver, &OscReceiver::received, this,
            [this](const OscReceiver::Received& r) { apply(r.command, r.host, r.port); });
    connect(&m_sounds, &TSoundBoard::operated, this, &TRemoteControl::soundOperated);
    connect(&m_sounds, &TSoundBoard::stoppedAll, this, [this] { follow({Action::StopAll}); });
    connect(&m_sounds, &TSoundBoard::pausedAll, this, [this] { follow({Action::PauseAll}); });
    connect(&m_sounds, &TSoundBoard::pauseToggled, this, [this](TSoundButton* button) {
        if (const int n = m_sounds.numberOf(button)) follow({Action::SoundPause, n});
    });
    connect(&m_pictures, &TPictureBoard::chosen, this, [this](int n) {
        follow(n > 0 ? Command{Action::PictureShow, n} : Command{Action::PictureBlack});
    });
    connect(&m_sounds, &TSoundBoard::playingChanged, this, [this] { statesChanged(false); });
    connect(&m_sounds, &TSoundBoard::rebuilt, this, [this] { statesChanged(true); });
    connect(&m_midi, &MidiLink::noteOn, this, [this](int note, const QString&) { midiNote(note); });
    connect(&m_midi, &MidiLink::devicesChanged, this, &TRemoteControl::setStatus);
}

TRemoteControl::~TRemoteControl()
{
    // What the OSC port met in this run, for whoever looks after the machine.
    const auto& r = m_receiver;
    if (r.handled() + r.invalid() + r.refused() + r.released() + r.overflowed() > 0)
        std::fprintf(stderr,
                     "ozvenka: OSC: %llu příkazů (%llu mimo panel), %llu uvolnění, %llu "
                     "neplatných, %llu od nepovolených odesílatelů, %llu zahozených pro "
                     "přetížení\n",
                     (unsigned long long)r.handled(), (unsigned long long)m_outOfRange,
                     (unsigned long long)r.released(), (unsigned long long)r.invalid(),
                     (unsigned long long)r.refused(), (unsigned long long)r.overflowed());
}

void TRemoteControl::applySettings()
{
    OZV_GUI_THREAD_ONLY();
    const int port = m_settings.ReadInteger(keys::Remote, keys::OscPort, 0);
    std::vector<std::string> badSenders, badTargets;
    const auto filter = SenderFilter::parse(
        m_settings.ReadString(keys::Remote, keys::OscAllow, QString()).toStdString(), &badSenders);
    m_targets = parseTargets(
        m_settings.ReadString(keys::Remote, keys::FollowTargets, QString()).toStdString(),
        &badTargets);

    auto velocity = [&](const QString& key, int def) {
        return std::clamp(m_settings.ReadInteger(keys::Remote, key, def), 0, 127);
    };
    m_baseNote = velocity(keys::MidiBaseNote, keys::MidiBaseNoteDefault);
    m_velocity[int(SoundState::Idle)] =
        velocity(keys::MidiIdleVelocity, keys::MidiIdleVelocityDefault);
    m_velocity[int(SoundState::Playing)] =
        velocity(keys::MidiPlayingVelocity, keys::MidiPlayingVelocityDefault);
    m_velocity[int(SoundState::Fading)] =
        velocity(keys::MidiFadingVelocity, keys::MidiFadingVelocityDefault);
    m_midi.start(); // every MIDI input of the machine, as they come and go
    updatePads(playingNow());

    QStringList problems;
    m_portError.clear();
    if (port > 0 && port <= 65535) {
        QString error;
        if (!m_receiver.listen(port, filter, &error))
            m_portError = QStringLiteral("OSC port %1 nelze otevřít: %2").arg(port).arg(error);
    } else {
        m_receiver.close();
        if (port != 0) m_portError = QStringLiteral("OSC port %1 není platný").arg(port);
    }
    if (!m_portError.isEmpty()) problems << m_portError;
    auto named = [](const std::vector<std::string>& bad) {
        QStringList out;
        for (const std::string& b : bad)
            out << QString::fromStdString(b);
        return out.join(QStringLiteral(", "));
    };
    if (!badSenders.empty())
        problems << QStringLiteral("Neplatní odesílatelé OSC (nepřijímají se): %1")
                        .arg(named(badSenders));
    if (!badTargets.empty())
        problems << QStringLiteral("Neplatné cíle zálohy: %1").arg(named(badTargets));
    for (const QString& p : problems)
        std::fprintf(stderr, "ozvenka: %s\n", p.toLocal8Bit().constData());
    setStatus();
    if (!problems.isEmpty()) m_reportError(problems.join(u'\n'));
}

void TRemoteControl::setStatus()
{
    QStringList parts;
    if (m_receiver.port() > 0)
        parts << QStringLiteral("OSC %1").arg(m_receiver.port());
    else if (!m_portError.isEmpty())
        parts << m_portError;
    if (const QStringList midi = m_midi.devices(); !midi.isEmpty())
        parts << QStringLiteral("MIDI: ") + midi.join(QStringLiteral(", "));
    if (!m_targets.empty()) parts << followTargetsText(int(m_targets.size()));
    m_failing = !m_portError.isEmpty();
    const QString status = parts.join(QStringLiteral(" · "));
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void TRemoteControl::apply(const Command& command, const std::string& host, int port)
{
    OZV_GUI_THREAD_ONLY();
    QScopedValueRollback<bool> applying(m_applying, true);
    auto sound = [&]() -> TSoundButton* {
        TSoundButton* b = m_sounds.soundNumber(command.index);
        if (!b) ++m_outOfRange;
        return b;
    };
    try {
        switch (command.action) {
        case Action::SoundToggle:
            if (TSoundButton* b = sound()) m_sounds.press(b);
            break;
        case Action::SoundStart:
            if (TSoundButton* b = sound()) { // a playing sound starts again from the beginning
                b->setChecked(true);
                b->runClickHandler();
            }
            break;
        case Action::SoundStop:
            if (TSoundButton* b = sound(); b && b->isChecked()) {
                b->setChecked(false);
                b->runClickHandler();
            }
            break;
        case Action::SoundPause:
            if (TSoundButton* b = sound()) m_sounds.togglePause(b);
            break;
        case Action::StopAll:
            m_sounds.StopAllPressed();
            break;
        case Action::PauseAll:
            m_sounds.PauseAllPressed();
            break;
        case Action::MasterLevel:
            emit masterLevelAsked(command.level);
            break;
        case Action::PictureShow:
            if (TPictureButton* p = m_pictures.pictureNumber(command.index))
                m_pictures.ShowPicture(p, true);
            else
                ++m_outOfRange;
            break;
        case Action::PictureNext:
        case Action::PicturePrevious:
            m_pictures.step(command.action == Action::PictureNext);
            break;
        case Action::PictureBlack:
            m_pictures.ShowPicture(nullptr, false);
            break;
        case Action::Subscribe: {
            const Target to{host, command.port > 0 ? command.port : port};
            if (to.host.empty() || to.port <= 0) break;
            std::erase(m_subscribers, to);
            if (int(m_subscribers.size()) >= kMaxSubscribers)
                m_subscribers.erase(m_subscribers.begin());
            m_subscribers.push_back(to);
            publishStates(playingNow(), true, &m_subscribers.back());
            break;
        }
        }
    } catch (const std::exception& e) {
        m_reportError(QString::fromStdString(e.what()));
    }
}

void TRemoteControl::soundOperated(TSoundButton* button, bool start)
{
    if (m_applying || m_targets.empty()) return;
    if (const int n = m_sounds.numberOf(button))
        follow({start ? Action::SoundStart : Action::SoundStop, n});
}

void TRemoteControl::follow(const Command& command)
{
    if (m_applying || m_targets.empty()) return;
    std::vector<OscSender::Message> out;
    for (const Target& t : m_targets)
        out.push_back({t, addressOf(command), {}});
    m_sender.send(std::move(out));
}

QHash<int, TRemoteControl::Now> TRemoteControl::playingNow() const
{
    QHash<int, Now> current;
    for (const TMediaPlayer* player : m_sounds.playing()) {
        auto* button = qobject_cast<TSoundButton*>(player->parent());
        const int n = button ? m_sounds.numberOf(button) : 0;
        if (n <= 0) continue;
        const bool fading = player->fadingOut() || !button->isChecked();
        const double left =
            double(std::max<qint64>(0, player->Duration() - player->CurrentTime())) / 1e7;
        current.insert(n, {fading ? SoundState::Fading : SoundState::Playing, left});
    }
    return current;
}

void TRemoteControl::statesChanged(bool everything)
{
    const QHash<int, Now> now = playingNow();
    publishStates(now, everything);
    updatePads(now);
}

void TRemoteControl::midiNote(int note)
{
    // As a click on the button: followed by a backup machine, as a key would be.
    if (TSoundButton* b = m_sounds.soundNumber(soundOfNote(note, m_baseNote))) m_sounds.press(b);
}

void TRemoteControl::updatePads(const QHash<int, Now>& now)
{
    const int count = int(m_sounds.buttons().size());
    for (int n = 1; n <= std::max(count, m_padCount); ++n) {
        const int note = noteOfSound(n, m_baseNote);
        if (note < 0) break;
        if (n > count) {
            m_midi.setPad(note, 0); // no sound there any more: dark
            continue;
        }
        const auto it = now.constFind(n);
        m_midi.setPad(note, m_velocity[int(it == now.cend() ? SoundState::Idle : it->state)]);
    }
    m_padCount = count;
}

void TRemoteControl::publishStates(const QHash<int, Now>& current, bool everything,
                                   const Target* only)
{
    if (m_subscribers.empty()) {
        m_sent.clear();
        return;
    }
    const qint64 now = nowMs();
    std::vector<OscSender::Message> out;
    auto say = [&](int n, SoundState state, double left) {
        const auto message = [&](const Target& to) {
            return OscSender::Message{to,
                                      stateAddressOf(n),
                                      {{OscArgument::Kind::Text, 0, stateName(state)},
                                       {OscArgument::Kind::Number, left, {}}}};
        };
        if (only) {
            out.push_back(message(*only));
            return;
        }
        for (const Target& t : m_subscribers)
            out.push_back(message(t));
    };
    if (everything) {
        const int count = int(m_sounds.buttons().size());
        for (int n = 1; n <= count; ++n) {
            const auto it = current.constFind(n);
            if (it == current.cend())
                say(n, SoundState::Idle, 0);
            else
                say(n, it->state, it->left);
        }
        if (!only) m_sent.clear();
    }
    if (!only) {
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            Sent& sent = m_sent[it.key()];
            if (everything || sent.state != it->state || now - sent.at >= kTimeLeftEvery) {
                if (!everything) say(it.key(), it->state, it->left);
                sent = {it->state, now};
            }
        }
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            if (current.contains(it.key())) {
                ++it;
                continue;
            }
            say(it.key(), SoundState::Idle, 0);
            it = m_sent.erase(it);
        }
    }
    m_sender.send(std::move(out));
}

} // namespace ozv
