// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "FolderScanner.h"

#include <QCoreApplication>
#include <QStringList>

namespace ozv {

TFolderScanner::TFolderScanner(Kind kind, QObject* parent)
    : QObject(parent), m_kind(kind),
      // A few headers at once (a share answers several reads faster than one after another);
      // one that hangs is left to itself and another member takes the next file.
      m_pool(BlockingPool::Options{.parallel = 4,
                                   .stuckAfter = std::chrono::milliseconds(1000),
                                   .maxThreads = 16,
                                   .background = true,
                                   .name = "ozv-scan"})
{
    m_slow.setSingleShot(true);
    m_slow.setInterval(kPatienceMs);
    connect(&m_slow, &QTimer::timeout, this, [this] { emit slow(m_scan.requested); });
    m_headers.setSingleShot(true);
    m_headers.setInterval(kPatienceMs);
    connect(&m_headers, &QTimer::timeout, this, &TFolderScanner::giveUpHeaders);
}

TFolderScanner::~TFolderScanner()
{
    m_pool.shutdown(std::chrono::milliseconds(0));
}

void TFolderScanner::scan(const QString& folder)
{
    const quint64 generation = ++m_generation;
    m_pool.clear(); // what the last request still had queued
    m_busy = true;
    m_listed = false;
    m_headersDue = 0;
    m_headers.stop();
    m_scan = FolderScan{};
    m_scan.requested = folder;
    m_slow.start();
    const QStringList& extensions = m_kind == Kind::Sounds ? kSoundExtensions : kPictureExtensions;
    const bool sounds = m_kind == Kind::Sounds;
    m_pool.submit([mail = m_mail.sender(), self = this, generation, folder, extensions, sounds] {
        FolderScan scan;
        scan.requested = folder;
        scan.folder = folder.isEmpty() ? QString() : normalizeFolder(folder);
        if (!scan.folder.isEmpty()) scan.groups = scanBoard(scan.folder, extensions);
        if (!scan.folder.isEmpty() && sounds)
            for (const MediaGroup& group : scanBoard(scan.folder, kOtherSoundExtensions))
                for (const QString& path : group.files)
                    scan.unplayable.insert(path,
                                           QStringLiteral("přehrávají se jen soubory WAV a MP3"));
        mail.post([self, generation, scan = std::move(scan)]() mutable {
            self->listed(generation, std::move(scan));
        });
    });
}

void TFolderScanner::listed(quint64 generation, FolderScan scan)
{
    if (generation != m_generation) return; // the operator has asked for another folder
    m_scan = std::move(scan);
    m_listed = true;
    m_slow.stop();
    if (m_kind == Kind::Sounds)
        for (const MediaGroup& group : m_scan.groups)
            for (const QString& path : group.files) {
                ++m_headersDue;
                m_pool.submit([mail = m_mail.sender(), self = this, generation, path] {
                    QString reason;
                    std::optional<audio::ProbedFile> probed = audio::probeSoundFile(path, &reason);
                    mail.post([=] { self->probed(generation, path, probed, reason); });
                });
            }
    if (m_headersDue > 0)
        m_headers.start();
    else
        finish();
}

void TFolderScanner::probed(quint64 generation, const QString& path,
                            std::optional<audio::ProbedFile> probed, const QString& reason)
{
    if (generation != m_generation || !m_busy) return;
    if (probed)
        m_scan.probed.insert(path, *probed);
    else
        m_scan.unplayable.insert(path, reason);
    if (--m_headersDue > 0) {
        m_headers.start(); // a header came: the rest get their time again
        return;
    }
    finish();
}

void TFolderScanner::giveUpHeaders()
{
    // The files still owed do not answer: the board is built without them.
    for (const MediaGroup& group : m_scan.groups)
        for (const QString& path : group.files)
            if (!m_scan.probed.contains(path) && !m_scan.unplayable.contains(path))
                m_scan.unplayable.insert(path, QStringLiteral("Soubor neodpovídá"));
    finish();
}

void TFolderScanner::finish()
{
    m_busy = false;
    m_headersDue = 0;
    m_headers.stop();
    m_slow.stop();
    const FolderScan scan = std::move(m_scan);
    m_scan = FolderScan{};
    m_scan.requested = scan.requested;
    emit scanned(scan);
}

} // namespace ozv
