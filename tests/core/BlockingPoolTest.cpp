// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The pool for reads that may hang: a job that never returns (a file on a share that stopped
// answering) holds up no other job, the owner is never made to wait for it, and it is counted
// as left behind until it returns; lanes are served in order.

#include "BlockingPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using ozv::BlockingPool;
using namespace std::chrono_literals;

namespace {

/// A read that hangs until the test lets it go (for at most 10 s, so a fault cannot hang
/// the suite).
struct Hang
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    void wait()
    {
        std::unique_lock l(lock);
        changed.wait_for(l, 10s, [this] { return released; });
    }
    void release()
    {
        {
            std::lock_guard l(lock);
            released = true;
        }
        changed.notify_all();
    }
};

BlockingPool::Options serial()
{
    return BlockingPool::Options{.parallel = 1, .stuckAfter = 100ms, .maxThreads = 4};
}

} // namespace

TEST(BlockingPool, AHungJobHoldsUpNoOtherAndTheOwnerDoesNotWaitForIt)
{
    auto hang = std::make_shared<Hang>();
    std::atomic<int> done{0};
    const auto started = std::chrono::steady_clock::now();
    {
        BlockingPool pool(serial());
        pool.submit([hang] { hang->wait(); });
        for (int i = 0; i < 5; ++i)
            pool.submit([&done] { ++done; });
        EXPECT_TRUE(pool.waitForDone(5s)); // done once only the stuck job is left
        EXPECT_EQ(done.load(), 5);
        EXPECT_EQ(pool.stuck(), 1);
        EXPECT_EQ(pool.threads(), 2); // one replacement, not one per job
    }                                 // the destructor returns with the job still hanging
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_EQ(BlockingPool::leftBehind(), 1);
    hang->release();
    for (int i = 0; i < 200 && BlockingPool::leftBehind() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(BlockingPool::leftBehind(), 0);
}

TEST(BlockingPool, NoMoreMembersThanTheCapWhenEveryJobHangs)
{
    auto hang = std::make_shared<Hang>();
    std::atomic<int> done{0};
    BlockingPool pool(serial());
    for (int i = 0; i < 6; ++i)
        pool.submit([hang] { hang->wait(); });
    pool.submit([&done] { ++done; });
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(pool.threads(), 4);
    EXPECT_EQ(done.load(), 0); // waits for a member to come back
    hang->release();
    EXPECT_TRUE(pool.waitForDone(5s));
    EXPECT_EQ(done.load(), 1);
}

TEST(BlockingPool, LanesAreServedInOrderAndParallelMembersRunAtOnce)
{
    std::mutex lock;
    std::vector<int> order;
    {
        BlockingPool pool(serial());
        auto gate = std::make_shared<Hang>();
        pool.submit([gate] { gate->wait(); }); // holds the single member while the rest queue
        for (int lane : {2, 1, 0, 2, 0})
            pool.submit(
                [&, lane] {
                    std::lock_guard l(lock);
                    order.push_back(lane);
                },
                lane);
        gate->release();
        EXPECT_TRUE(pool.waitForDone(5s));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 0, 1, 2, 2}));

    // With room for several, long jobs run side by side at once.
    BlockingPool wide(BlockingPool::Options{.parallel = 8, .stuckAfter = 24h, .maxThreads = 8});
    std::atomic<int> running{0}, peak{0};
    auto gate = std::make_shared<Hang>();
    for (int i = 0; i < 6; ++i)
        wide.submit([&, gate] {
            peak = std::max(peak.load(), ++running);
            gate->wait();
        });
    for (int i = 0; i < 200 && running.load() < 6; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.load(), 6);
    gate->release();
}
