// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Real-time scheduling for the thread that feeds the sound server: SCHED_FIFO where the process
// may set it itself, else through RealtimeKit on the system bus (how desktop programs without
// privileges get it). The priority stays below what sound servers and JACK use for their own
// threads, and the kernel's real-time throttling keeps a share of every core for the rest, the
// GUI included.

#include <string>

namespace ozv::audio {

/// Any thread but the one raised (the call may wait on D-Bus): puts kernel thread `tid` of
/// this process on real-time scheduling. `how` says what was done or why it failed.
bool makeThreadRealtime(long tid, std::string* how);

} // namespace ozv::audio
