// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once

namespace ozv {

/// Looks up the C library's error texts once, in the locale of the moment, before any thread
/// of a sound library is made. libjack reports a lost server from its own threads with
/// strerror() and then cancels those threads; the first strerror() of a process loads the
/// message catalogue under a lock, and a thread cancelled inside that load (opening the file is
/// a cancellation point) keeps the lock for ever: every later strerror() in the process, in
/// any thread, then waits for good. Once looked up, the lookup takes neither the lock nor a
/// file. Any thread; cheap after the first call of each locale.
void loadSystemMessages();

} // namespace ozv
