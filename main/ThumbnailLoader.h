// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Thumbnails decoded in the background on a bounded pool, at reduced size where the format
// allows. Each request is counted from the moment it is made until its result has been applied
// on the GUI thread (the window does not close while any is counted, unless all that are left
// hang in a file that does not answer). Results for a button that no longer exists (the list
// was rebuilt) are dropped. The pool is a BlockingPool: a picture on a share that hangs holds
// up only itself, and the loader's end never waits for it.

#include "BlockingPool.h"
#include "Mailbox.h"

#include <memory>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <vector>

namespace ozv {
class TPictureButton;

class TThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit TThumbnailLoader(std::atomic<int>& counter, QObject* parent = nullptr);
    ~TThumbnailLoader() override;

    /// Disables `button` and decodes its picture's thumbnail; when done, the thumbnail is put
    /// into its Image and the button enabled, or the button is freed when decoding failed.
    void load(TPictureButton* button);
    /// Drops every decode that has not started (the list is rebuilt, or the window closes):
    /// they are no longer counted, and what comes next starts at once.
    void cancelPending();
    int workerCount() const { return m_pool.threads(); }
    /// Decodes hanging in a file that does not answer (the window need not wait for them).
    int stuck() const { return m_pool.stuck(); }
    /// Applies the thumbnails that are finished and wait for the event loop.
    void applyNow() { m_mail.deliver(); }
    /// Waits for every queued decode (tests, shutdown).
    void waitForDone();

signals:
    /// Thumbnails were applied (one signal for all that arrived together).
    void applied();

private:
    struct Finished
    {
        QPointer<TPictureButton> button;
        QImage thumbnail;
    };
    // What the workers share with the loader; it outlives a loader whose decodes hang.
    struct Results
    {
        std::mutex lock;
        std::vector<Finished> finished;
    };
    /// Applies every finished thumbnail (GUI thread; the workers post a call to it).
    void applyFinished();

    std::atomic<int>& FThreads;
    std::shared_ptr<Results> m_results;
    Mailbox m_mail; // "thumbnails finished", to the GUI thread
    BlockingPool m_pool;
};

} // namespace ozv
