// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "StreamFeeder.h"

#include "Mixer.h"

#include <thread>

namespace ozv::audio {

using namespace std::chrono_literals;

namespace {

constexpr auto kRetry = 1s;

bool hanging(const ReadWatch& watch)
{
    const std::int64_t since = watch.blockedSince.load();
    return since != 0 && ReadWatch::now() - since > 200'000'000;
}

// The reader of one ring, until its sound is fed to the end or its voice no longer needs it.
// A looping sound's reader goes on from the start of the file at its end, so the ring holds
// the passes one after another without a gap.
void feedRing(StreamBuffer& ring, SoundSource& source, const PlayerShared* player, bool realTime)
{
    Decoder decoder;
    bool open = false;
    // The frame of the file that the ring's frame `passBase` holds: the pass under way began
    // there.
    std::int64_t passFileStart = ring.firstFrame();
    std::int64_t passBase = 0;
    while (!ring.cancelled.load()) {
        if (!open) {
            // From memory when the loader has read the file, else from the disk; after a
            // failure the file is opened again and decoding resumes where the ring ends.
            if (!decoder.open(source.path, source.memory(), &ring.watch)) {
                if (ring.watch.error.load() == 0) ring.watch.error.store(EIO);
                ring.sleep(kRetry);
                continue;
            }
            const std::int64_t from = passFileStart + ring.written() - passBase;
            if (decoder.skip(from) < from && decoder.failed()) {
                ring.sleep(kRetry);
                continue;
            }
            open = true;
        }
        const std::int64_t room = ring.writable();
        if (room < StreamFeeder::kMinWrite) {
            // Full enough: sleep until half the ring has been played.
            const std::int64_t spare = ring.readable() - ring.capacity() / 2;
            const auto time = realTime
                                  ? std::chrono::microseconds(std::max<std::int64_t>(spare, 480) *
                                                              1'000'000 / kMixRate)
                                  : std::chrono::microseconds(2000);
            ring.sleep(time);
            continue;
        }
        // Decoded straight into the ring (up to its end; the part after the wrap next time).
        const StreamBuffer::WriteVector free = ring.writeVector();
        const std::int64_t n =
            decoder.read(free.frames, std::min(free.count, StreamFeeder::kChunkFrames));
        if (n > 0) {
            ring.commit(n);
            continue;
        }
        if (decoder.failed()) {
            open = false;
            ring.sleep(kRetry);
            continue;
        }
        const std::int64_t end = passFileStart + ring.written() - passBase;
        if (ring.passFrames() == 0) ring.setPassFrames(end);
        if (player && player->loop.load(std::memory_order_relaxed) && end > 0 &&
            ring.passFrames() > 0) {
            passFileStart = 0;
            passBase = ring.written();
            open = false; // opened again from its start
            continue;
        }
        ring.markFinished();
        return;
    }
}

} // namespace

StreamFeeder::StreamFeeder(bool realTime)
    : m_realTime(realTime),
      // A reader for every ring that plays: they never wait for one another.
      m_pool(BlockingPool::Options{.parallel = 64,
                                   .stuckAfter = std::chrono::hours(24),
                                   .maxThreads = 64,
                                   .warm = 2,
                                   .name = "ozv-stream"})
{}

StreamFeeder::~StreamFeeder()
{
    shutdown();
}

void StreamFeeder::shutdown()
{
    {
        std::lock_guard guard(m_lock);
        for (const auto& weak : m_rings)
            if (auto ring = weak.lock()) ring->cancel();
    }
    m_pool.shutdown(std::chrono::milliseconds(200));
}

void StreamFeeder::feed(std::shared_ptr<StreamBuffer> ring, std::shared_ptr<SoundSource> source,
                        std::shared_ptr<const PlayerShared> player)
{
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_rings, [](const std::weak_ptr<StreamBuffer>& w) {
            auto r = w.lock();
            return !r || r->readerGone.load();
        });
        m_rings.push_back(ring);
    }
    m_pool.submit([ring = std::move(ring), source = std::move(source), player = std::move(player),
                   realTime = m_realTime] {
        feedRing(*ring, *source, player.get(), realTime);
        ring->readerGone = true;
    });
}

bool StreamFeeder::waitUntilFilled(std::chrono::milliseconds timeout)
{
    std::vector<std::shared_ptr<StreamBuffer>> rings;
    {
        std::lock_guard guard(m_lock);
        for (const auto& weak : m_rings)
            if (auto ring = weak.lock()) rings.push_back(std::move(ring));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& ring : rings) {
        ring->poke();
        // A ring that is cancelled or fed to the end is settled once its reader has closed
        // the file; one that plays, once it is full or its file fails or does not answer.
        const auto settled = [&ring] {
            if (ring->readerGone.load() || hanging(ring->watch)) return true;
            if (ring->cancelled.load() || ring->finished()) return false;
            return ring->writable() < kMinWrite || ring->watch.error.load() != 0;
        };
        while (!settled()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(200us);
        }
    }
    return true;
}

} // namespace ozv::audio
