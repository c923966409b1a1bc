// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// MIDI in and out (RtMidi, over the ALSA sequencer and JACK): every MIDI input port of the
// machine is opened and followed as devices come and go (looked at every second on a thread of
// its own, "ozv-midi"); a note-on with a velocity above 0 is reported on the GUI thread, with
// the device it came from. Pads light up: the velocity of each note is sent to every output of
// a device that has sent us something, and sent again in full when such an output appears.
// A machine without any MIDI system is a quiet state: no ports, nothing said.
#include "Mailbox.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ozv::remote {

class MidiLink : public QObject
{
    Q_OBJECT
public:
    explicit MidiLink(QObject* parent = nullptr);
    ~MidiLink() override;

    /// Starts following the ports (once; the first look is made at once).
    void start();
    /// The velocity `note` is to show (-1: none; the pad is left as it is). Sent on change.
    void setPad(int note, int velocity);
    /// The devices whose input is open, by name ("Launchpad Mini").
    QStringList devices() const;
    /// Looks at the ports now and waits until that is done (tests).
    void rescanNow();
    /// Delivers the notes that wait now (the event loop does it; tests may too).
    void deliverNow() { m_mail.deliver(); }
    quint64 notesReceived() const { return m_notes.load(); }

signals:
    /// On the GUI thread.
    void noteOn(int note, const QString& device);
    void devicesChanged();

private:
    struct Port;
    friend struct MidiCallbacks;
    void run();
    /// `asked`: a look asked for (rescanNow, a new device talking), not the one every second.
    void scan(bool asked);
    /// Closes the ports of `api` (an RtMidi::Api) that `which` picks (inputs and outputs); the
    /// inputs closed.
    std::size_t closePorts(int api, const std::function<bool(const Port&)>& which);
    /// A port of `api` to open: a JACK one whose port was closed, or a new one.
    std::unique_ptr<Port> takePort(int api, bool input);
    /// The port called `name` of `api` (of `device`) opened, an input or an output; null when
    /// it is not there (any more).
    std::unique_ptr<Port> openPort(int api, const std::string& name, const std::string& device,
                                   bool input);
    /// A JACK port of a lost server, let go unclosed.
    static void letGo(std::unique_ptr<Port> port);
    /// Done with `port`: an ALSA one is closed; a JACK one keeps its client for a later port,
    /// or is let go unclosed when the server is lost.
    void retire(std::unique_ptr<Port> port);
    /// The JACK server our lister is a client of has not said it went away.
    bool jackAnswers() const;
    /// The JACK server is lost: every client of ours is let go unclosed; the inputs let go.
    std::size_t abandonJack();
    void sendPending();
    void received(const std::string& device, int note);

    Mailbox m_mail;
    mutable std::mutex m_lock;
    std::condition_variable m_wake, m_scanned;
    bool m_stop = false;              // under m_lock
    bool m_rescan = false;            // under m_lock
    quint64 m_scans = 0;              // under m_lock
    std::map<int, int> m_pads;        // note -> velocity, under m_lock
    std::map<int, int> m_padsChanged; // under m_lock
    std::set<std::string> m_talkers;  // devices that sent us something, under m_lock
    QStringList m_devices;            // under m_lock
    std::vector<std::unique_ptr<Port>> m_inputs, m_outputs; // the MIDI thread's own
    std::vector<std::unique_ptr<Port>> m_spares; // JACK clients kept for the next port, ditto
    struct Probe;
    std::map<int, Probe> m_probes;                          // by API, the MIDI thread's own
    std::chrono::steady_clock::time_point m_nextJackLook{}; // the MIDI thread's own
    std::atomic<quint64> m_notes{0};
    std::thread m_thread;
};

} // namespace ozv::remote
