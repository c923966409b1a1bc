// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Thumbnails decoded in the background on a bounded pool, at reduced size where the format
// allows. Each request carries its asker's id and is reported by `decoded` with that id on the
// GUI thread; the asker applies it (the loader knows no buttons). Each request is counted from
// the moment it is made until it has been reported (the window does not close while any is
// counted, unless all that are left hang in a file that does not answer). The pool is a
// BlockingPool: a picture on a share that hangs holds up only itself, and the loader's end
// never waits for it.

#include "BlockingPool.h"
#include "Mailbox.h"

#include <memory>

#include <QImage>
#include <QObject>
#include <atomic>
#include <mutex>
#include <vector>

namespace ozv {

class TThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit TThumbnailLoader(std::atomic<int>& counter, QObject* parent = nullptr);
    ~TThumbnailLoader() override;

    /// Decodes the thumbnail of the picture at `path` to fit `fit`; reported by `decoded`.
    void load(quint64 id, const QString& path, QSize fit);
    /// Drops every decode that has not started (the list is rebuilt, or the window closes):
    /// they are no longer counted, and what comes next starts at once.
    void cancelPending();
    int workerCount() const { return m_pool.threads(); }
    /// Decodes hanging in a file that does not answer (the window need not wait for them).
    int stuck() const { return m_pool.stuck(); }
    /// Reports the thumbnails that are finished and wait for the event loop.
    void applyNow() { m_mail.deliver(); }
    /// Waits for every queued decode (tests, shutdown).
    void waitForDone();

signals:
    /// Request `id` is done: its thumbnail, or a null image when the picture cannot be decoded.
    void decoded(quint64 id, const QImage& thumbnail);
    /// Thumbnails were reported (one signal after all that arrived together).
    void applied();

private:
    struct Finished
    {
        quint64 id;
        QImage thumbnail;
    };
    // What the workers share with the loader; it outlives a loader whose decodes hang.
    struct Results
    {
        std::mutex lock;
        std::vector<Finished> finished;
    };
    /// Reports every finished thumbnail (GUI thread; the workers post a call to it).
    void applyFinished();

    std::atomic<int>& FThreads;
    std::shared_ptr<Results> m_results;
    Mailbox m_mail; // "thumbnails finished", to the GUI thread
    BlockingPool m_pool;
};

} // namespace ozv
