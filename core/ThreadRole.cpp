// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "ThreadRole.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace ozv {

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void wrongThread(const char* function)
{
    std::fprintf(stderr, "ozvenka: %s runs on the GUI thread only\n", function);
    std::fflush(stderr);
    std::abort();
}

} // namespace ozv
