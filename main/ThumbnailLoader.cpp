// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "ThumbnailLoader.h"

#include "ThumbnailCache.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace ozv {

TThumbnailLoader::TThumbnailLoader(std::atomic<int>& counter, QObject* parent)
    : QObject(parent), FThreads(counter), m_results(std::make_shared<Results>()),
      m_pool(BlockingPool::Options{.parallel = std::max(2, QThread::idealThreadCount()),
                                   .stuckAfter = std::chrono::seconds(3),
                                   .maxThreads = 16,
                                   .background = true,
                                   .name = "ozv-thumbs"})
{
    // Qt splits a large scale across its own pool; started from a background thread its
    // helpers would inherit the idle policy, and the GUI thread's paints wait on them.
    QThreadPool::globalInstance()->setThreadPriority(QThread::NormalPriority);
}

TThumbnailLoader::~TThumbnailLoader()
{
    m_pool.shutdown(std::chrono::milliseconds(500));
}

void TThumbnailLoader::load(quint64 id, const QString& path, QSize fit)
{
    FThreads.fetch_add(1);
    m_pool.submit([results = m_results, mail = m_mail.sender(), self = this, id, path, fit] {
        Finished done{id, QImage()};
        try {
            done.thumbnail = cachedThumbnail(path, fit);
        } catch (...) {
            // out of memory while decoding: the picture counts as undecodable
        }
        {
            std::lock_guard lock(results->lock);
            results->finished.push_back(std::move(done));
        }
        // Delivered on the GUI thread, to the loader if it is still there.
        mail.post([self] { self->applyFinished(); });
    });
}

void TThumbnailLoader::applyFinished()
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(m_results->lock);
        finished.swap(m_results->finished);
    }
    for (Finished& f : finished) {
        emit decoded(f.id, f.thumbnail);
        FThreads.fetch_sub(1);
    }
    if (!finished.empty()) emit applied();
}

void TThumbnailLoader::cancelPending()
{
    FThreads.fetch_sub(int(m_pool.clear()));
}

void TThumbnailLoader::waitForDone()
{
    m_pool.waitForDone(std::chrono::seconds(30));
    m_mail.deliver();
}

} // namespace ozv
