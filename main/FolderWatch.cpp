// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "FolderWatch.h"

#include "FileAccess.h"

namespace ozv {

TFolderWatch::TFolderWatch(QObject* parent)
    : QObject(parent), m_pool(BlockingPool::Options{.parallel = 1,
                                                    .stuckAfter = std::chrono::seconds(5),
                                                    .maxThreads = 2,
                                                    .name = "ozv-folder"})
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TFolderWatch::look);
}

TFolderWatch::~TFolderWatch()
{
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
    m_pool.submit([mail = m_mail.sender(), self = this, folder = m_folder] {
        const bool there = fileKind(folder) == FileKind::Directory;
        mail.post([self, folder, there] {
            self->m_looking = false;
            if (!there || folder != self->m_folder) return;
            self->stop();
            emit self->appeared(folder);
        });
    });
}

} // namespace ozv
