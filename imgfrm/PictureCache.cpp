// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "PictureCache.h"

#include "FileAccess.h"
#include "Thumbnail.h"

#include <QMetaObject>

namespace ozv {

TPictureCache::TPictureCache()
    : m_shared(std::make_shared<Shared>()),
      // The picture the operator chose is decoded at normal priority (the audience waits for
      // it); the neighbours prepared ahead, in the background.
      m_chosenPool(BlockingPool::Options{.parallel = 1,
                                         .stuckAfter = std::chrono::milliseconds(2000),
                                         .maxThreads = 4,
                                         .name = "ozv-picture"}),
      m_pool(BlockingPool::Options{.parallel = 2,
                                   .stuckAfter = std::chrono::milliseconds(2000),
                                   .maxThreads = 8,
                                   .background = true,
                                   .name = "ozv-pictures"})
{}

TPictureCache::~TPictureCache()
{
    m_pool.shutdown(std::chrono::milliseconds(0));
    m_chosenPool.shutdown(std::chrono::milliseconds(0));
}

void TPictureCache::prefetch(const QStringList& paths, QSize size, const QString& keep)
{
    std::map<Key, std::shared_ptr<Prepared>> kept;
    auto keepEntry = [&](const Key& k) {
        auto it = m_entries.find(k);
        if (it != m_entries.end()) kept.insert(m_entries.extract(it));
    };
    if (!keep.isEmpty()) keepEntry(key(keep, size));
    for (const QString& path : paths) {
        const Key k = key(path, size);
        keepEntry(k);
        if (kept.count(k)) continue;
        auto entry = std::make_shared<Prepared>();
        kept.emplace(k, entry);
        decode(path, size, entry, false);
    }
    m_entries.swap(kept); // what is left in `kept` now is dropped
}

void TPictureCache::decode(const QString& path, QSize size, const std::shared_ptr<Prepared>& entry,
                           bool first)
{
    // A picture dropped before its turn is not decoded at all; one dropped while decoding
    // finishes unused.
    auto job = [shared = m_shared, mail = m_mail.sender(), self = this, path, size,
                weak = std::weak_ptr<Prepared>(entry)] {
        const std::shared_ptr<Prepared> p = weak.lock();
        if (!p) return;
        QString error;
        QImage image;
        const bool missing = fileKind(path) == FileKind::Missing;
        if (!missing) try {
                image = decodeFitted(path, size, &error);
            } catch (...) {
                error = QStringLiteral("Obrázek \"%1\" nelze načíst: nedostatek paměti.")
                            .arg(readableName(path));
            }
        std::vector<Ready> waiters;
        {
            std::lock_guard lock(p->lock);
            p->image = std::move(image);
            p->error = std::move(error);
            p->missing = missing;
            p->done = true;
            waiters.swap(p->waiters);
        }
        if (waiters.empty()) return;
        {
            std::lock_guard lock(shared->lock);
            shared->delivered.emplace_back(p, std::move(waiters));
        }
        mail.post([self] { self->deliver(); });
    };
    if (first)
        m_chosenPool.submit(std::move(job));
    else
        m_pool.submit(std::move(job));
}

void TPictureCache::whenReady(const QString& path, QSize size, Ready ready)
{
    const Key k = key(path, size);
    auto it = m_entries.find(k);
    if (it == m_entries.end()) {
        it = m_entries.emplace(k, std::make_shared<Prepared>()).first;
        decode(path, size, it->second, true);
    }
    Prepared& p = *it->second;
    {
        std::lock_guard lock(p.lock);
        if (!p.done) {
            p.waiters.push_back(std::move(ready));
            return;
        }
    }
    ready(p.image, p.error);
}

void TPictureCache::deliver()
{
    std::vector<std::pair<std::shared_ptr<Prepared>, std::vector<Ready>>> delivered;
    {
        std::lock_guard lock(m_shared->lock);
        delivered.swap(m_shared->delivered);
    }
    for (auto& [entry, waiters] : delivered)
        for (Ready& ready : waiters)
            ready(entry->image, entry->error);
}

bool TPictureCache::contains(const QString& path, QSize size) const
{
    return m_entries.count(key(path, size)) > 0;
}

} // namespace ozv
