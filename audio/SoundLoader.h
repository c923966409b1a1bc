// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Gets every opened sound ready in the background: first its head is decoded (so a press
// starts it at once), then its whole file is read into memory while the memory budget allows
// (smallest files first, so the budget holds as many sounds as it can), so that a stick pulled
// or a share gone later silences nothing; last, the length of a file whose header may be wrong
// is counted. The reads run on a BlockingPool: a file that hangs holds up only itself.

#include "SoundSource.h"

#include "BlockingPool.h"

#include <chrono>
#include <memory>

namespace ozv::audio {

class SoundLoader
{
public:
    /// `memoryBudget`: bytes of sound files held in memory at most (negative: a quarter of
    /// the machine's memory).
    explicit SoundLoader(std::int64_t memoryBudget = -1);
    ~SoundLoader();
    SoundLoader(const SoundLoader&) = delete;
    SoundLoader& operator=(const SoundLoader&) = delete;

    /// Queues the work on `source` (any thread). Work on a source abandoned meanwhile is
    /// skipped.
    void load(const std::shared_ptr<SoundSource>& source);
    /// Waits until every queued job is done (or stuck in a file that does not answer).
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    /// Ends the work now; reads that hang are left behind.
    void shutdown();
    /// Bytes of sound files in memory now.
    std::int64_t bytesHeld() const;
    std::int64_t budget() const;

    /// A quarter of physical memory, or OZV_SOUND_MEMORY_MB when set.
    static std::int64_t defaultBudget();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    BlockingPool m_pool;
};

} // namespace ozv::audio
