// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "OscSender.h"

#include <lo/lo.h>
#include <map>
#include <memory>
#include <pthread.h>

namespace ozv::remote {

OscSender::OscSender() : m_thread([this] { run(); }) {}

OscSender::~OscSender()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void OscSender::send(Message message)
{
    std::vector<Message> one;
    one.push_back(std::move(message));
    send(std::move(one));
}

void OscSender::send(std::vector<Message> messages)
{
    if (messages.empty()) return;
    {
        std::lock_guard lock(m_lock);
        for (Message& m : messages) {
            if (m_queue.size() >= kQueueBound) {
                m_queue.pop_front();
                m_dropped.fetch_add(1, std::memory_order_relaxed);
            }
            m_queue.push_back(std::move(m));
        }
    }
    m_wake.notify_one();
}

void OscSender::flush()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void OscSender::run()
{
    pthread_setname_np(pthread_self(), "ozv-osc-send");
    struct AddressFree
    {
        void operator()(lo_address a) const { lo_address_free(a); }
    };
    std::map<std::pair<std::string, int>,
             std::unique_ptr<std::remove_pointer_t<lo_address>, AddressFree>>
        addresses;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_busy = false;
        m_idle.notify_all();
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        Message m = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();

        auto& address = addresses[{m.to.host, m.to.port}];
        if (!address)
            address.reset(lo_address_new(m.to.host.c_str(), std::to_string(m.to.port).c_str()));
        lo_message message = lo_message_new();
        for (const OscArgument& a : m.arguments) {
            if (a.kind == OscArgument::Kind::Text)
                lo_message_add_string(message, a.text.c_str());
            else
                lo_message_add_float(message, float(a.number));
        }
        const bool ok = address && lo_send_message(address.get(), m.address.c_str(), message) >= 0;
        lo_message_free(message);
        (ok ? m_sent : m_failed).fetch_add(1, std::memory_order_relaxed);

        lock.lock();
    }
}

} // namespace ozv::remote
