// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Calls from worker threads, run on the thread of the object that owns the mailbox (the GUI
// thread). The calls are handed over under a lock of ours, so that ThreadSanitizer sees the
// hand-over (Qt's event queue, which only wakes the receiver, is not instrumented); calls
// posted after the owner is gone are dropped. Workers keep a Sender, never the mailbox.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ozv {

class Mailbox : public QObject
{
    Q_OBJECT
    struct State
    {
        std::mutex lock;
        Mailbox* target = nullptr; // cleared when the mailbox goes
        std::vector<std::function<void()>> calls;
    };

public:
    explicit Mailbox(QObject* parent = nullptr);
    ~Mailbox() override;

    class Sender
    {
    public:
        /// Queues `call` to run on the mailbox's thread (any thread; dropped once it is gone).
        void post(std::function<void()> call) const;

    private:
        friend class Mailbox;
        std::shared_ptr<State> m_state;
    };
    Sender sender() const;

    /// Runs the calls that wait now (the event loop calls it; tests may too).
    Q_INVOKABLE void deliver();

private:
    std::shared_ptr<State> m_state;
};

} // namespace ozv
