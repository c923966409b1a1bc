// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Methods that belong to the GUI thread say so with OZV_GUI_THREAD_ONLY(). Builds that check
// (Debug, and the sanitizer builds the suite runs under) end the program with the method's
// name when one is called from another thread, instead of letting it race; other builds
// compile it to nothing.

namespace ozv {

/// True on the thread of the application object, or when there is none (tools, fuzzing).
bool onGuiThread();
/// Says on stderr which method was called from the wrong thread, and aborts.
[[noreturn]] void wrongThread(const char* function);

} // namespace ozv

#ifdef OZV_CHECK_THREADS
#define OZV_GUI_THREAD_ONLY()                                                                      \
    (::ozv::onGuiThread() ? void() : ::ozv::wrongThread(__PRETTY_FUNCTION__))
#else
#define OZV_GUI_THREAD_ONLY() void()
#endif
