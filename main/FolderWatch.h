// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Waits for a folder that is not there yet (the show's stick not plugged in, its share not
// mounted): looks every two seconds, in the background (a share that hangs holds up no one),
// and says on the GUI thread when it has appeared. GUI thread only.

#include "BlockingPool.h"
#include "Mailbox.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace ozv {

class TFolderWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;
    explicit TFolderWatch(QObject* parent = nullptr);
    ~TFolderWatch() override;

    /// Starts waiting for `folder` (a wait already under way is given up).
    void watch(const QString& folder);
    /// Gives up waiting.
    void stop();
    QString folder() const { return m_folder; }
    bool watching() const { return !m_folder.isEmpty(); }

signals:
    /// The folder is there now (once; the watch has stopped).
    void appeared(const QString& folder);

private:
    void look();

    QString m_folder;
    bool m_looking = false; // a look is under way in the background
    QTimer m_timer;
    Mailbox m_mail; // the looks' answers, to the GUI thread
    BlockingPool m_pool;
};

} // namespace ozv
