// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Pictures prepared at the picture window's size on a background pool: ahead of time, so that
// stepping to a neighbouring picture starts its cross-fade at once, and on demand, so that the
// GUI thread never decodes. The decodes run on a BlockingPool: a picture on a share that
// hangs holds up only itself, and closing never waits for it. GUI thread API.

#include "BlockingPool.h"
#include "Mailbox.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ozv {

class TPictureCache : public QObject
{
    Q_OBJECT
public:
    TPictureCache();
    ~TPictureCache() override;

    /// Starts preparing `paths` at `size` in the background; drops every other prepared picture
    /// except `keep`.
    void prefetch(const QStringList& paths, QSize size, const QString& keep = QString());
    using Ready = std::function<void(const QImage& picture, const QString& error)>;
    /// Calls `ready` with the picture (null, with the error, when it cannot be decoded; null
    /// with no error when the file is not there): at once when it is prepared, else on this
    /// thread once it is, its decode going before every prepared-ahead one.
    void whenReady(const QString& path, QSize size, Ready ready);
    /// Whether `path` at `size` is prepared or being prepared.
    bool contains(const QString& path, QSize size) const;

private:
    /// One picture being prepared: filled in by a worker, handed to its waiters on the GUI
    /// thread (which never waits for it).
    struct Prepared
    {
        std::mutex lock;
        bool done = false;
        QImage image;
        QString error;
        bool missing = false;       // the file is not there (no error is said for it)
        std::vector<Ready> waiters; // called on the GUI thread once done
    };
    /// What the decodes share with the cache; it outlives a cache whose decodes were left
    /// behind in a read that hangs.
    struct Shared
    {
        // Decoded pictures with waiters, from the workers to the GUI thread under this lock,
        // so the hand-over is ours to see (and ThreadSanitizer's), not only inside Qt's event
        // queue.
        std::mutex lock;
        std::vector<std::pair<std::shared_ptr<Prepared>, std::vector<Ready>>> delivered;
    };
    /// Hands decoded pictures to their waiters (GUI thread; a worker posts a call to it).
    void deliver();
    void decode(const QString& path, QSize size, const std::shared_ptr<Prepared>& entry,
                bool first);
    using Key = std::pair<QString, std::pair<int, int>>;
    static Key key(const QString& path, QSize size)
    {
        return {path, {size.width(), size.height()}};
    }
    std::map<Key, std::shared_ptr<Prepared>> m_entries;
    std::shared_ptr<Shared> m_shared;
    Mailbox m_mail;            // "pictures decoded", to the GUI thread
    BlockingPool m_chosenPool; // the chosen picture's decode
    BlockingPool m_pool;       // the neighbours'; last: it ends first
};

} // namespace ozv
