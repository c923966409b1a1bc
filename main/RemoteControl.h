// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Control from outside, wired to the boards: commands from the OSC port act on the board as the
// operator's own presses do; every action taken on this board (by the operator) is sent on to
// the follow targets, so that a backup machine with the same show does the same; subscribers
// get the sounds' states ("idle", "playing", "fading" and the seconds left) as they change, and
// about once a second while a sound plays. A MIDI note-on of note `MidiBaseNote + N - 1` acts as
// a click on sound button N (and is followed, as a key would be); the pads light up with the
// sounds' states. Settings in section `Remote`. GUI thread only.

#include "MidiLink.h"
#include "OscReceiver.h"
#include "OscSender.h"
#include "RemoteCommands.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ozv {
class IniStore;
class TSoundBoard;
class TPictureBoard;
class TSoundButton;

class TRemoteControl : public QObject
{
    Q_OBJECT
public:
    /// Subscribers kept at once (the oldest goes when one more comes).
    static constexpr int kMaxSubscribers = 16;

    TRemoteControl(TSoundBoard& sounds, TPictureBoard& pictures, IniStore& settings,
                   std::function<void(const QString&)> reportError, QObject* parent = nullptr);
    ~TRemoteControl() override;

    /// Reads section `Remote` and opens, moves or closes the OSC port and takes the senders let
    /// in and the follow targets. A port that cannot be opened is said in the status and
    /// through `reportError`; the rest goes on.
    void applySettings();
    /// What the strip shows: "OSC 9000 · Záloha: 1 cíl"; empty while nothing is on.
    QString status() const { return m_status; }
    bool failing() const { return m_failing; }

    /// Acts on `command` as one from outside (it is not sent on to the follow targets).
    /// `host` and `port` are the sender's (a subscription's states go there).
    void apply(const remote::Command& command, const std::string& host = {}, int port = 0);

    remote::OscReceiver& receiver() { return m_receiver; }
    remote::OscSender& sender() { return m_sender; }
    remote::MidiLink& midi() { return m_midi; }
    const std::vector<remote::Target>& followTargets() const { return m_targets; }
    /// Commands that named a sound or picture the board does not have.
    quint64 outOfRange() const { return m_outOfRange; }

signals:
    void statusChanged();
    /// A remote command set the master level (dB).
    void masterLevelAsked(double db);

private:
    void follow(const remote::Command& command);
    void soundOperated(TSoundButton* button, bool start);
    void midiNote(int note);
    struct Now
    {
        remote::SoundState state;
        double left; // seconds
    };
    /// The sounds that play or fade now, by number.
    QHash<int, Now> playingNow() const;
    /// Every sound's pad shows its state.
    void updatePads(const QHash<int, Now>& now);
    /// Sends what changed (and, every second, the time left of what plays) to the subscribers;
    /// `everything` sends every sound's state (after a rebuild, or to a new subscriber).
    void publishStates(const QHash<int, Now>& current, bool everything,
                       const remote::Target* only = nullptr);
    void statesChanged(bool everything);
    void setStatus();

    TSoundBoard& m_sounds;
    TPictureBoard& m_pictures;
    IniStore& m_settings;
    std::function<void(const QString&)> m_reportError;
    remote::OscReceiver m_receiver;
    remote::OscSender m_sender;
    remote::MidiLink m_midi;
    int m_baseNote = 36;
    int m_velocity[3] = {}; // idle, playing, fading
    int m_padCount = 0;     // sounds whose pads were lit last
    std::vector<remote::Target> m_targets;
    std::vector<remote::Target> m_subscribers;
    struct Sent
    {
        remote::SoundState state = remote::SoundState::Idle;
        qint64 at = 0; // ms of the monotonic clock
    };
    QHash<int, Sent> m_sent; // sounds last said to be playing or fading
    bool m_applying = false; // acting on a command from outside: not followed
    quint64 m_outOfRange = 0;
    QString m_status;
    QString m_portError;
    bool m_failing = false;
};

} // namespace ozv
