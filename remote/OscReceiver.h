// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The OSC port: a UDP socket read on a thread of its own (liblo's server thread, "ozv-osc"),
// so that a flood of packets never holds up the GUI thread. Each message is judged there
// (RemoteCommands.h): what is malformed, unknown, of the wrong type or from a sender that is
// not let in is dropped and counted; a release is dropped; commands wait in a bounded queue and
// are reported on the GUI thread, all that arrived together at one wake-up. Commands beyond
// the queue's bound (a flood the GUI cannot take) are dropped and counted too.
#include "Mailbox.h"
#include "RemoteCommands.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ozv::remote {

class OscReceiver : public QObject
{
    Q_OBJECT
public:
    struct Received
    {
        Command command;
        std::string host; // numeric
        int port = 0;
    };
    static constexpr std::size_t kQueueBound = 4096;

    explicit OscReceiver(QObject* parent = nullptr);
    ~OscReceiver() override;

    /// Listens on UDP `port` (any interface) for senders `filter` lets in; false, with the
    /// reason in `error`, when the port cannot be opened. A running port is closed first.
    bool listen(int port, const SenderFilter& filter, QString* error);
    void close();
    /// The port listened on, 0 when closed.
    int port() const { return m_port; }

    /// Commands reported, messages dropped as invalid (malformed packets included), refused
    /// from senders not let in, and commands dropped because the queue was full.
    quint64 handled() const { return m_handled.load(); }
    quint64 invalid() const;
    quint64 refused() const { return m_refused.load(); }
    /// Releases (a first argument equal to 0), which ask for nothing.
    quint64 released() const { return m_released.load(); }
    quint64 overflowed() const { return m_overflowed.load(); }
    /// Delivers the commands that wait now (the event loop does it; tests may too).
    void deliverNow() { m_mail.deliver(); }

signals:
    /// On the GUI thread, in the order they arrived.
    void received(const ozv::remote::OscReceiver::Received& message);

private:
    friend struct OscDispatch;
    void take(Received r);
    void deliver();

    struct Server;
    std::unique_ptr<Server> m_server;
    int m_port = 0;
    SenderFilter m_filter;
    std::mutex m_lock;
    std::vector<Received> m_queue; // under m_lock
    Mailbox m_mail;
    std::atomic<quint64> m_handled{0}, m_invalid{0}, m_refused{0}, m_released{0}, m_overflowed{0};
    quint64 m_malformedAtStart = 0;
};

} // namespace ozv::remote
