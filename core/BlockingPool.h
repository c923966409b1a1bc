// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Threads for work that may block in the kernel: reading show files from a USB stick or a
// network share, where one read can hang for seconds or for good and no thread blocked in a
// read can be cancelled. A member that has been in one job longer than `stuckAfter` no longer
// counts as working: when jobs wait, another member is started beside it (up to
// `maxThreads`), so a hung file holds up only its own job. The members are detached and share
// the pool's state, so the owner never waits for a hung one: destroying the pool drops the
// queued jobs, gives the running ones a moment to return, and leaves the rest behind to end
// whenever the kernel lets them. Jobs must therefore own (or share) everything they touch.
//
// Idle members sleep until a job comes; nothing here wakes on a clock except while jobs wait
// behind members that may be stuck.

#include <chrono>
#include <functional>
#include <memory>

namespace ozv {

class BlockingPool
{
public:
    struct Options
    {
        /// Jobs run at once while none is stuck.
        int parallel = 1;
        /// A member in one job longer than this is taken to be stuck.
        std::chrono::milliseconds stuckAfter{1000};
        /// Members in all, stuck ones included.
        int maxThreads = 16;
        /// Members started at once (so the first jobs do not wait for a thread to start).
        int warm = 0;
        /// Members run as background work (WorkerPool.h).
        bool background = false;
        /// The members' thread name, as tools show it (15 characters at most).
        const char* name = "ozv-pool";
    };
    /// Queues in the order they are served: every job of a lane before any of the next.
    static constexpr int kLanes = 3;

    explicit BlockingPool(Options options);
    /// Drops the queued jobs, waits up to `grace` (given to shutdown(), else a second) for the
    /// running ones that are not stuck, and leaves the others behind.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    /// Queues `job` at the end of `lane` (0 first). A job that throws ends quietly.
    void submit(std::function<void()> job, int lane = 0);
    /// Drops the jobs that have not started; returns how many.
    std::size_t clear();
    /// Waits until no job is queued and every running one is done or stuck; false on timeout.
    bool waitForDone(std::chrono::milliseconds timeout);
    /// Ends the pool now: what destruction does, with its own patience.
    void shutdown(std::chrono::milliseconds grace);

    int threads() const;
    /// Members in a job longer than `stuckAfter` now.
    int stuck() const;

    /// Members of every pool of the process that were left behind in a job and have not
    /// returned from it yet: the process cannot end normally while they run (it must _exit).
    static int leftBehind();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ozv
