// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Mailbox.h"

namespace ozv {

Mailbox::Mailbox(QObject* parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->target = this;
}

Mailbox::~Mailbox()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard guard(m_state->lock);
        m_state->target = nullptr;
        dropped.swap(m_state->calls);
    }
}

Mailbox::Sender Mailbox::sender() const
{
    Sender s;
    s.m_state = m_state;
    return s;
}

void Mailbox::Sender::post(std::function<void()> call) const
{
    std::lock_guard guard(m_state->lock);
    if (!m_state->target) return;
    m_state->calls.push_back(std::move(call));
    // One wake-up for the calls that wait together.
    if (m_state->calls.size() == 1)
        QMetaObject::invokeMethod(m_state->target, "deliver", Qt::QueuedConnection);
}

void Mailbox::deliver()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard guard(m_state->lock);
        calls.swap(m_state->calls);
    }
    for (auto& call : calls)
        call();
}

} // namespace ozv
