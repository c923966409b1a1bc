// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The measured loudness of sound files, kept between runs so that a show opens fast the
// second time: one line per file in $XDG_CACHE_HOME/ozvenka/loudness.tsv (size, modification
// time, integrated LUFS, true peak dBTP, path). A file whose size or time changed is measured
// again. A cache that cannot be read or written only costs the measuring. Safe on any thread.

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

namespace ozv {

struct LoudnessEntry
{
    qint64 size = 0;
    qint64 modifiedMs = 0;
    double integratedLufs = 0; // -infinity: silent
    double truePeakDb = 0;     // -infinity: silent
};

class LoudnessCache
{
public:
    /// `file`: where the cache is kept (empty: defaultPath()).
    explicit LoudnessCache(QString file = {});
    static QString defaultPath();

    /// The figures of `path` if they were measured at this size and time (reads the file the
    /// first time).
    std::optional<LoudnessEntry> find(const QString& path, qint64 size, qint64 modifiedMs);
    void insert(const QString& path, const LoudnessEntry& entry);
    /// Writes the cache if anything was added since it was read (atomically: a cut-off write
    /// leaves the old one). False when it could not be written.
    bool save();

private:
    void loadLocked();

    const QString m_file;
    std::mutex m_lock;
    bool m_loaded = false;
    bool m_dirty = false;
    QHash<QString, LoudnessEntry> m_entries;
};

/// "-18,3 LUFS, -0,4 dBTP" ("ticho" for silence).
QString loudnessText(double integratedLufs, double truePeakDb);

} // namespace ozv
