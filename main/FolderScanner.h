// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Reads a board's folder in the background: its listing and, for the sound board, the header
// of every sound file. The GUI thread never touches the disk for it, so a stick or share that
// hangs freezes nothing: the old board stays until the new listing is there, a folder that
// does not answer within a few seconds is said (slow()), and a late answer is still taken
// unless the operator has asked for another folder since. A sound file whose header does not
// come within a few seconds of the others is left off the board with the reason.
// GUI thread only.

#include "AudioFile.h"
#include "BlockingPool.h"
#include "Mailbox.h"
#include "MediaScan.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace ozv {

struct FolderScan
{
    QString requested; // the folder as asked for
    QString folder;    // normalised; empty when nothing was asked or it is not a folder
    std::vector<MediaGroup> groups;
    // Sound boards: the header of every file of `groups` that can be played, and why each of
    // the others cannot.
    QHash<QString, audio::ProbedFile> probed;
    QHash<QString, QString> unplayable;
};

class TFolderScanner : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Sounds, Pictures };
    /// A folder that has not answered in this time is said to be slow; a header that has not
    /// come this long after the last one is given up.
    static constexpr int kPatienceMs = 3000;

    explicit TFolderScanner(Kind kind, QObject* parent = nullptr);
    ~TFolderScanner() override;

    /// Reads `folder` (empty: the empty board); a request made before is given up.
    void scan(const QString& folder);
    /// A scan is under way.
    bool scanning() const { return m_busy; }
    /// Waits until the reads under way have answered (their answers then wait in the event
    /// queue); false on timeout (tests).
    bool waitForReads(std::chrono::milliseconds timeout) { return m_pool.waitForDone(timeout); }
    /// Takes the answers that wait now, without the rest of the event queue (tests).
    void takeAnswers() { m_mail.deliver(); }

signals:
    void scanned(const FolderScan& scan);
    /// The folder asked for has not answered for kPatienceMs (the scan goes on).
    void slow(const QString& folder);

private:
    void listed(quint64 generation, FolderScan scan);
    void probed(quint64 generation, const QString& path, std::optional<audio::ProbedFile> probed,
                const QString& reason);
    void finish();
    void giveUpHeaders();

    const Kind m_kind;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_listed = false;
    FolderScan m_scan;
    int m_headersDue = 0;
    QTimer m_slow;    // the folder's answer is late
    QTimer m_headers; // no header has come for a while
    Mailbox m_mail;   // the answers of the reads, to the GUI thread
    BlockingPool m_pool;
};

} // namespace ozv
