// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Keeps the ring of every streaming voice filled: each ring has a reader of its own (a member
// of a BlockingPool, started when none is free), so a file that hangs or fails holds up only
// its own sound. A reader decodes from the file's bytes in memory when the loader has them,
// else from the disk; it sleeps while its ring is full enough and wakes when the ring will be
// half empty (or at once when the voice is cancelled). When the file fails or stops answering,
// its voice waits in silence (the ring's watch says why) and the reader tries again every
// second from the frame it reached, so the sound goes on when the file answers again.

#include "SoundSource.h"
#include "StreamBuffer.h"

#include "BlockingPool.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace ozv::audio {

struct PlayerShared;

class StreamFeeder
{
public:
    /// `realTime`: the mixer is driven by a device (readers sleep until their ring needs
    /// them); otherwise by render() calls as fast as they come (readers look every few ms).
    explicit StreamFeeder(bool realTime);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    /// Starts filling `ring` with `source` from the ring's first frame (any thread). While
    /// `player` asks for a loop, the file's end is followed by its start.
    void feed(std::shared_ptr<StreamBuffer> ring, std::shared_ptr<SoundSource> source,
              std::shared_ptr<const PlayerShared> player = nullptr);
    /// Wakes every reader and waits until each ring is full, finished, cancelled or waiting for
    /// a file that fails or does not answer; false on timeout (offline use and tests).
    bool waitUntilFilled(std::chrono::milliseconds timeout);
    /// Ends the readers now; those in a read that hangs are left behind.
    void shutdown();
    /// Readers in all, busy or idle (tests).
    int readers() const { return m_pool.threads(); }

    /// Frames per read, and the least room worth a read.
    static constexpr std::int64_t kChunkFrames = 4096, kMinWrite = 1024;

private:
    const bool m_realTime;
    std::mutex m_lock;
    std::vector<std::weak_ptr<StreamBuffer>> m_rings; // for waitUntilFilled
    BlockingPool m_pool;
};

} // namespace ozv::audio
