// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Matched loudness: every sound of the board is measured (EBU R128: integrated loudness and
// true peak) in the background once the board's cues are ready, one file at a time on a
// low-priority thread, from the loader's copy in memory where it has one, and through the
// loudness cache so that a show opens fast the second time. The figures go into each button's
// tooltip; while "Vyrovnat hlasitost" is on, each sound gets the gain that brings it to the
// target, limited so that its true peak stays below -1 dBTP (the slider acts on top). A file
// that hangs holds up only its own measuring. GUI thread only.

#include "BlockingPool.h"
#include "LoudnessCache.h"
#include "Mailbox.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <atomic>
#include <memory>

namespace ozv {

class TSoundBoard;
class TSoundButton;

class TLoudnessMatch : public QObject
{
    Q_OBJECT
public:
    TLoudnessMatch(TSoundBoard& sounds, std::shared_ptr<LoudnessCache> cache,
                   QObject* parent = nullptr);
    ~TLoudnessMatch() override;

    /// Measures every sound of the board not measured yet (a new board: the old one's queue
    /// is dropped).
    void analyse();
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    void setTarget(double lufs);
    /// The figures of `path`, once measured (or taken from the cache).
    std::optional<LoudnessEntry> figuresOf(const QString& path) const;
    /// Files queued and not measured yet.
    int pending() const { return int(m_queued.size()); }

signals:
    /// The figures of one more file are in (or its file could not be measured).
    void measured(const QString& path);

private:
    /// A file's figures are in; `current`: it was queued for the board that stands now.
    void take(const QString& path, std::optional<LoudnessEntry> entry, bool current);
    void apply(TSoundButton* button) const;

    TSoundBoard& m_sounds;
    std::shared_ptr<LoudnessCache> m_cache;
    Mailbox m_mailbox;
    BlockingPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QHash<QString, LoudnessEntry> m_figures;
    QSet<QString> m_queued; // of the board that stands, not measured yet
    bool m_enabled = false;
    double m_target = -23.0;
    int m_batch = 0; // files of the batch under way, for its report
    QElapsedTimer m_since;
};

} // namespace ozv
