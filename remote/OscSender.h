// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Sends OSC messages on a thread of its own ("ozv-osc-send"): a target's host name may take a
// while to look up, or never answer, and the GUI thread never waits for that. Messages are
// sent in the order they were given; beyond a bound (a target that cannot be reached while the
// board changes fast) the oldest are dropped and counted.
#include "RemoteCommands.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ozv::remote {

class OscSender
{
public:
    struct Message
    {
        Target to;
        std::string address;
        std::vector<OscArgument> arguments; // numbers go as floats, text as strings
    };
    static constexpr std::size_t kQueueBound = 4096;

    OscSender();
    ~OscSender();
    OscSender(const OscSender&) = delete;
    OscSender& operator=(const OscSender&) = delete;

    void send(Message message);
    void send(std::vector<Message> messages);
    /// Waits until every message given so far is sent (tests).
    void flush();
    unsigned long long sent() const { return m_sent.load(); }
    unsigned long long failed() const { return m_failed.load(); }
    unsigned long long dropped() const { return m_dropped.load(); }

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::deque<Message> m_queue; // under m_lock
    bool m_busy = false;         // under m_lock
    bool m_stop = false;         // under m_lock
    std::atomic<unsigned long long> m_sent{0}, m_failed{0}, m_dropped{0};
    std::thread m_thread;
};

} // namespace ozv::remote
