// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "BlockingPool.h"

#include <pthread.h>

#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace ozv {

namespace {
std::atomic<int> g_leftBehind{0};
using Clock = std::chrono::steady_clock;
} // namespace

struct BlockingPool::State
{
    explicit State(Options o) : options(o) {}
    const Options options;

    struct Member
    {
        bool busy = false;
        bool leftBehind = false; // counted in g_leftBehind
        Clock::time_point busySince;
    };

    mutable std::mutex lock;
    std::condition_variable wake;      // members: a job or the end
    std::condition_variable done;      // owner: a job finished
    std::condition_variable supervise; // the supervisor: jobs wait behind busy members
    std::array<std::deque<std::function<void()>>, kLanes> queues;
    std::list<Member> members; // stable addresses; each member removes its own entry
    int idle = 0;
    bool stopping = false;
    bool supervisorRuns = false;

    std::size_t queued() const
    {
        std::size_t n = 0;
        for (const auto& q : queues)
            n += q.size();
        return n;
    }
    bool isStuck(const Member& m, Clock::time_point now) const
    {
        return m.busy && now - m.busySince >= options.stuckAfter;
    }
    int working(Clock::time_point now) const
    {
        int n = 0;
        for (const Member& m : members)
            n += m.busy && !isStuck(m, now);
        return n;
    }

    // With `lock` held: starts members for the jobs that no idle member will take, while
    // fewer than `parallel` are working or about to (stuck ones not counted); and the
    // supervisor while jobs wait behind working members that may yet get stuck.
    void grow(const std::shared_ptr<State>& self)
    {
        if (stopping) return;
        const auto now = Clock::now();
        while (int(queued()) > idle && working(now) + idle < options.parallel &&
               int(members.size()) < options.maxThreads)
            startMember(self);
        if (int(queued()) > idle && int(members.size()) < options.maxThreads) {
            if (!supervisorRuns) {
                supervisorRuns = true;
                std::thread([self] { self->superviseLoop(self); }).detach();
            } else {
                supervise.notify_one();
            }
        }
    }

    void startMember(const std::shared_ptr<State>& self)
    {
        members.emplace_back();
        Member* me = &members.back();
        ++idle; // until it takes its first job
        std::thread([self, me] { self->work(me); }).detach();
    }

    void work(Member* me)
    {
        if (options.background) makeThisThreadBackground();
        pthread_setname_np(pthread_self(), options.name);
        std::unique_lock guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stopping || queued() > 0; });
            if (stopping) break;
            std::function<void()> job;
            for (auto& q : queues)
                if (!q.empty()) {
                    job = std::move(q.front());
                    q.pop_front();
                    break;
                }
            --idle;
            me->busy = true;
            me->busySince = Clock::now();
            guard.unlock();
            try {
                job();
            } catch (...) {
                // A job reports its own failures; one that escapes must not end the program.
            }
            job = nullptr; // what it captured is freed before the job counts as done
            guard.lock();
            me->busy = false;
            if (me->leftBehind) g_leftBehind.fetch_sub(1);
            me->leftBehind = false;
            ++idle;
            done.notify_all();
        }
        --idle;
        members.remove_if([me](const Member& m) { return &m == me; });
        done.notify_all();
    }

    void superviseLoop(const std::shared_ptr<State>& self)
    {
        std::unique_lock guard(lock);
        while (!stopping) {
            const bool waiting = int(queued()) > idle;
            if (!waiting) {
                supervise.wait(guard);
                continue;
            }
            // A working member becomes stuck `stuckAfter` after it began its job: look then.
            auto next = Clock::time_point::max();
            for (const Member& m : members)
                if (m.busy && !isStuck(m, Clock::now()))
                    next = std::min(next, m.busySince + options.stuckAfter);
            if (int(members.size()) >= options.maxThreads)
                supervise.wait(guard); // at the cap: a member that returns takes the job
            else if (next == Clock::time_point::max())
                supervise.wait_for(guard, options.stuckAfter); // a new member is starting
            else
                supervise.wait_until(guard, next + std::chrono::milliseconds(1));
            grow(self);
        }
        supervisorRuns = false;
    }
};

BlockingPool::BlockingPool(Options options) : m_state(std::make_shared<State>(options))
{
    std::lock_guard guard(m_state->lock);
    for (int i = 0; i < options.warm && i < options.maxThreads; ++i)
        m_state->startMember(m_state);
}

BlockingPool::~BlockingPool()
{
    shutdown(std::chrono::seconds(1));
}

void BlockingPool::shutdown(std::chrono::milliseconds grace)
{
    std::array<std::deque<std::function<void()>>, kLanes> dropped;
    {
        std::unique_lock guard(m_state->lock);
        if (m_state->stopping) return;
        m_state->stopping = true;
        dropped.swap(m_state->queues);
        m_state->wake.notify_all();
        m_state->supervise.notify_all();
        // Members that are working get a moment to return; stuck ones are not waited for.
        m_state->done.wait_for(guard, grace,
                               [this] { return m_state->working(Clock::now()) == 0; });
        for (State::Member& m : m_state->members)
            if (m.busy && !m.leftBehind) {
                m.leftBehind = true;
                g_leftBehind.fetch_add(1);
            }
    }
    // `dropped` goes here, outside the lock: what the jobs captured may take a while to free.
}

void BlockingPool::submit(std::function<void()> job, int lane)
{
    std::lock_guard guard(m_state->lock);
    if (m_state->stopping) return;
    m_state->queues[std::size_t(std::clamp(lane, 0, kLanes - 1))].push_back(std::move(job));
    m_state->wake.notify_one();
    m_state->grow(m_state);
}

std::size_t BlockingPool::clear()
{
    std::array<std::deque<std::function<void()>>, kLanes> dropped;
    std::size_t count = 0;
    {
        std::lock_guard guard(m_state->lock);
        dropped.swap(m_state->queues);
        m_state->done.notify_all();
    }
    for (const auto& q : dropped)
        count += q.size();
    return count;
}

bool BlockingPool::waitForDone(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(m_state->lock);
    const auto deadline = Clock::now() + timeout;
    // A job becomes stuck without anything being signalled: look again now and then.
    while (!(m_state->queued() == 0 && m_state->working(Clock::now()) == 0)) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        m_state->done.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    return true;
}

int BlockingPool::threads() const
{
    std::lock_guard guard(m_state->lock);
    return int(m_state->members.size());
}

int BlockingPool::stuck() const
{
    std::lock_guard guard(m_state->lock);
    const auto now = Clock::now();
    int n = 0;
    for (const State::Member& m : m_state->members)
        n += m_state->isStuck(m, now);
    return n;
}

int BlockingPool::leftBehind()
{
    return g_leftBehind.load();
}

} // namespace ozv
