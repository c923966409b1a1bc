// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SystemMessages.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace ozv {

void loadSystemMessages()
{
    static std::mutex lock;
    static std::set<std::string> loaded; // the locales looked up in
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    std::lock_guard guard(lock);
    if (!loaded.insert(locale ? locale : "").second) return;
    (void)std::strerror(ENOENT); // a known number: its text is the library's own, not a buffer
}

} // namespace ozv
