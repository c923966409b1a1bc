// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "ReadyCounter.h"

#include <cstdio>

namespace ozv {

TReadyCounter::TReadyCounter(std::function<std::pair<int, int>()> count, QWidget* parent)
    : QLabel(parent), m_count(std::move(count))
{
    setObjectName(QStringLiteral("ReadyCounter"));
    setStyleSheet(QStringLiteral("color: #FFD27A; font-weight: bold;"));
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &TReadyCounter::refresh);
    hide();
}

void TReadyCounter::start()
{
    if (!m_tick.isActive()) m_since.start();
    m_tick.start();
    refresh();
}

void TReadyCounter::refresh()
{
    const auto [ready, all] = m_count();
    if (ready >= all) {
        // Said on stderr too, for the show's log (and the benchmarks).
        const bool counting = m_tick.isActive();
        if (counting && all > 0)
            std::fprintf(stderr, "ozvenka: Připraveno %d/%d za %.1f s\n", ready, all,
                         double(m_since.elapsed()) / 1000.0);
        m_tick.stop();
        hide();
        if (counting) emit allReady();
        return;
    }
    setText(QStringLiteral("Připraveno %1/%2").arg(ready).arg(all));
    show();
}

} // namespace ozv
