// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "FolderWatch.h"

#include "FileAccess.h"

#include <QCoreApplication>

namespace ozv {

TFolderWatch::TFolderWatch(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()),
      m_pool(BlockingPool::Options{.parallel = 1,
                                   .stuckAfter = std::chrono::seconds(5),
                                   .maxThreads = 2,
                                   .name = "ozv-folder"})
{
    m_shared->owner = this;
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TFolderWatch::look);
}

TFolderWatch::~TFolderWatch()
{
    m_shared->owner = nullptr;
    m_pool.shutdown(std::chrono::milliseconds(0));
}

void TFolderWatch::watch(const QString& folder)
{
    m_folder = folder;
    m_timer.start();
}

void TFolderWatch::stop()
{
    m_folder.clear();
    m_timer.stop();
}

void TFolderWatch::look()
{
    if (m_looking || m_folder.isEmpty()) return; // the last look has not come back
    m_looking = true;
    m_pool.submit([shared = m_shared, folder = m_folder] {
        const bool there = fileKind(folder) == FileKind::Directory;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [shared, folder, there] {
                    TFolderWatch* self = shared->owner;
                    if (!self) return;
                    self->m_looking = false;
                    if (!there || folder != self->m_folder) return;
                    self->stop();
                    emit self->appeared(folder);
                },
                Qt::QueuedConnection);
    });
}

} // namespace ozv
