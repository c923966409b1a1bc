// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SoundLoader.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace ozv::audio {

namespace {
enum Lane { HeadLane = 0, MemoryLane = 1, CountLane = 2 };
} // namespace

// What the jobs share with the loader; it outlives a loader whose jobs were left behind.
struct SoundLoader::Shared
{
    std::int64_t budget = 0;
    std::atomic<std::int64_t> held{0};
    std::mutex lock;
    // Sources whose head is decoded, waiting to be read into memory, the smallest first; and
    // the reads owed to sources whose head came after the job meant for them had run.
    std::multimap<std::int64_t, std::weak_ptr<SoundSource>> waiting;
    int owed = 0;

    // Takes the smallest waiting source, or owes a read when none waits.
    std::shared_ptr<SoundSource> nextToRead()
    {
        std::lock_guard guard(lock);
        while (!waiting.empty()) {
            auto it = waiting.begin();
            std::shared_ptr<SoundSource> source = it->second.lock();
            waiting.erase(it);
            if (source && !source->abandoned.load()) return source;
        }
        ++owed;
        return nullptr;
    }
    static void readNext(const std::shared_ptr<Shared>& self)
    {
        if (std::shared_ptr<SoundSource> next = self->nextToRead()) {
            readIntoMemory(self, *next);
            next->loadDone.store(true, std::memory_order_release);
        }
    }
    // A head is done: its source may now be read into memory (at once, when a read is owed).
    static void headDecoded(const std::shared_ptr<Shared>& self,
                            const std::shared_ptr<SoundSource>& source)
    {
        bool now = false;
        {
            std::lock_guard guard(self->lock);
            self->waiting.emplace(source->fileBytes, source);
            if (self->owed > 0) {
                --self->owed;
                now = true;
            }
        }
        if (now) readNext(self);
    }

    static void decodeHead(SoundSource& source)
    {
        if (source.abandoned.load()) return;
        Decoder decoder;
        if (!decoder.open(source.path, source.memory(), &source.watch)) return;
        std::vector<float> buffer(std::size_t(kHeadFrames * kMixChannels));
        std::int64_t got = 0;
        while (got < kHeadFrames) {
            const std::int64_t n = decoder.read(buffer.data() + 2 * got, kHeadFrames - got);
            if (n == 0) break;
            got += n;
        }
        if (got == 0) return;
        float more[kMixChannels];
        source.headIsWhole = !decoder.failed() && (got < kHeadFrames || decoder.read(more, 1) == 0);
        source.head.reset(new float[std::size_t(got * kMixChannels)]);
        std::copy(buffer.begin(), buffer.begin() + got * kMixChannels, source.head.get());
        source.headFrames.store(got, std::memory_order_release);
    }

    static void readIntoMemory(const std::shared_ptr<Shared>& self, SoundSource& source)
    {
        // A whole head needs no more; a file beyond what is left of the budget streams.
        const std::int64_t size = source.fileBytes;
        if (source.headIsWhole || size <= 0) return;
        if (self->held.fetch_add(size) + size > self->budget) {
            self->held.fetch_sub(size);
            return;
        }
        std::shared_ptr<const FileBytes> bytes = readWholeFile(source.path, size, &source.watch);
        if (!bytes) {
            self->held.fetch_sub(size);
            return;
        }
        const std::int64_t kept = std::int64_t(bytes->size());
        self->held.fetch_sub(size - kept);
        // The budget is given back when the last player lets the bytes go.
        const FileBytes* raw = bytes.get();
        source.bytes = std::shared_ptr<const FileBytes>(
            raw, [self, kept, hold = std::move(bytes)](const FileBytes*) mutable {
                self->held.fetch_sub(kept);
                hold.reset();
            });
    }
};

std::int64_t SoundLoader::defaultBudget()
{
    // OZV_SOUND_MEMORY_MB: the operator's own figure (0: every file streams from the disk).
    if (const char* env = std::getenv("OZV_SOUND_MEMORY_MB"); env && *env) {
        char* end = nullptr;
        const long long mb = std::strtoll(env, &end, 10);
        if (end && *end == '\0' && mb >= 0 && mb < (1LL << 40)) return std::int64_t(mb) << 20;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::int64_t(512) << 20;
    return std::int64_t(pages) * pageSize / 4;
}

SoundLoader::SoundLoader(std::int64_t memoryBudget)
    : m_shared(std::make_shared<Shared>()),
      // One file at a time, as the disk likes it; another beside any that does not answer.
      m_pool(BlockingPool::Options{.parallel = 1,
                                   .stuckAfter = std::chrono::milliseconds(1000),
                                   .maxThreads = 16,
                                   .warm = 1,
                                   .name = "ozv-load"})
{
    m_shared->budget = memoryBudget < 0 ? defaultBudget() : memoryBudget;
}

SoundLoader::~SoundLoader()
{
    shutdown();
}

void SoundLoader::shutdown()
{
    m_pool.shutdown(std::chrono::milliseconds(200));
}

void SoundLoader::load(const std::shared_ptr<SoundSource>& source)
{
    m_pool.submit(
        [source, shared = m_shared] {
            Shared::decodeHead(*source);
            source->headDone.store(true, std::memory_order_release);
            Shared::headDecoded(shared, source);
        },
        HeadLane);
    // The next file to read is the smallest still waiting, whichever job takes it.
    m_pool.submit([shared = m_shared] { Shared::readNext(shared); }, MemoryLane);
    if (source->info.lengthIsEstimate)
        m_pool.submit(
            [source] {
                if (source->abandoned.load()) return;
                const std::optional<std::int64_t> frames =
                    countSourceFrames(source->path, source->memory());
                source->countedFrames.store(frames ? *frames : source->info.sourceFrames,
                                            std::memory_order_release);
            },
            CountLane);
}

bool SoundLoader::waitUntilIdle(std::chrono::milliseconds timeout)
{
    return m_pool.waitForDone(timeout);
}

std::int64_t SoundLoader::bytesHeld() const
{
    return m_shared->held.load();
}

std::int64_t SoundLoader::budget() const
{
    return m_shared->budget;
}

} // namespace ozv::audio
