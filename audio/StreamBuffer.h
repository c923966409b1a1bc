// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The ring of decoded frames that the streaming thread keeps filled for one playing voice.
// Producer: the ring's reader (StreamFeeder). Consumer: the mixer, which takes no lock and
// allocates nothing. The reader sleeps on the ring's own lock while it is full enough; the
// owner wakes it to cancel it, and tests to fill it at once.

#include "AudioFile.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace ozv::audio {

class StreamBuffer
{
public:
    StreamBuffer(QString path, std::int64_t firstFrame, std::int64_t capacityFrames)
        : m_path(std::move(path)), m_firstFrame(firstFrame), m_capacity(capacityFrames),
          m_data(new float[std::size_t(capacityFrames * 2)])
    {}

    const QString& path() const { return m_path; }
    std::int64_t capacity() const { return m_capacity; }
    /// The frame of the file (at the mixer's rate) that the ring starts with.
    std::int64_t firstFrame() const { return m_firstFrame; }

    // Producer side.
    std::int64_t writable() const
    {
        return m_capacity -
               (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
    }
    /// Where the producer may write now, in place: the free frames up to the ring's end (the
    /// rest of writable() follows from its start), interleaved stereo. The decoder writes
    /// straight into them; commit() then makes what it wrote readable.
    struct WriteVector
    {
        float* frames = nullptr;
        std::int64_t count = 0;
    };
    WriteVector writeVector()
    {
        const std::int64_t slot = m_written.load(std::memory_order_relaxed) % m_capacity;
        return {m_data.get() + 2 * slot, std::min(writable(), m_capacity - slot)};
    }
    void commit(std::int64_t count)
    {
        m_written.store(m_written.load(std::memory_order_relaxed) + count,
                        std::memory_order_release);
    }
    /// Copies `count` frames in (at most writable()).
    void write(const float* frames, std::int64_t count)
    {
        while (count > 0) {
            const WriteVector v = writeVector();
            const std::int64_t n = std::min(count, v.count);
            if (n <= 0) return;
            std::memcpy(v.frames, frames, sizeof(float) * 2 * std::size_t(n));
            commit(n);
            frames += 2 * n;
            count -= n;
        }
    }
    void markFinished() { m_finished.store(true, std::memory_order_release); }
    /// The reader reached the end of the file for the first time: one pass of the sound is
    /// `frames` frames (at the mixer's rate). Published before any frame of a next pass.
    void setPassFrames(std::int64_t frames)
    {
        m_passFrames.store(frames, std::memory_order_release);
    }

    // Consumer side.
    std::int64_t readable() const
    {
        return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
    }
    /// Copies up to `count` frames into `out`; returns how many.
    std::int64_t read(float* out, std::int64_t count)
    {
        const std::int64_t n = std::min(count, readable());
        const std::int64_t r = m_read.load(std::memory_order_relaxed);
        const std::int64_t slot = r % m_capacity;
        const std::int64_t first = std::min(n, m_capacity - slot);
        std::memcpy(out, m_data.get() + 2 * slot, sizeof(float) * 2 * std::size_t(first));
        std::memcpy(out + 2 * first, m_data.get(), sizeof(float) * 2 * std::size_t(n - first));
        m_read.store(r + n, std::memory_order_release);
        return n;
    }
    /// Frames of one pass of the sound, once the reader has reached its end (0 before).
    std::int64_t passFrames() const { return m_passFrames.load(std::memory_order_acquire); }
    /// True once the producer has written the last frame of the file.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    /// Frames written since the ring began (the reader resumes the file from here).
    std::int64_t written() const { return m_written.load(std::memory_order_relaxed); }

    /// Set by the owner when no voice needs the ring any more; the producer then stops.
    std::atomic<bool> cancelled{false};
    void cancel()
    {
        cancelled = true;
        poke();
    }
    /// Wakes the reader now (it fills the ring and sleeps again).
    void poke()
    {
        {
            std::lock_guard lock(m_sleepLock);
            m_poked = true;
        }
        m_sleep.notify_all();
    }
    /// The reader: sleeps up to `time`, or until cancelled or poked.
    void sleep(std::chrono::microseconds time)
    {
        std::unique_lock lock(m_sleepLock);
        m_sleep.wait_for(lock, time, [this] { return m_poked || cancelled.load(); });
        m_poked = false;
    }

    /// How the reader's calls into the file go: one that hangs or fails is seen here.
    ReadWatch watch;
    /// The reader has returned and closed the file.
    std::atomic<bool> readerGone{false};

private:
    const QString m_path;
    const std::int64_t m_firstFrame;
    const std::int64_t m_capacity;
    std::unique_ptr<float[]> m_data;
    alignas(64) std::atomic<std::int64_t> m_written{0};
    alignas(64) std::atomic<std::int64_t> m_read{0};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_passFrames{0};
    std::mutex m_sleepLock;
    std::condition_variable m_sleep;
    bool m_poked = false;
};

} // namespace ozv::audio
