// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "LoudnessCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace ozv {

namespace {
QString number(double value)
{
    return std::isfinite(value) ? QString::number(value, 'f', 2) : QStringLiteral("-inf");
}

std::optional<double> parseNumber(QStringView text)
{
    if (text == u"-inf") return -INFINITY;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

QString czechNumber(double value)
{
    return QString::number(value, 'f', 1).replace(u'.', u',');
}
} // namespace

LoudnessCache::LoudnessCache(QString file) : m_file(file.isEmpty() ? defaultPath() : file) {}

QString LoudnessCache::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/ozvenka/loudness.tsv");
}

void LoudnessCache::loadLocked()
{
    if (m_loaded) return;
    m_loaded = true;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly)) return;
    // size, time, LUFS, dBTP, then the path (which may hold tabs: the rest of the line).
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QList<QStringView> parts = QStringView(line).split(u'\t');
        if (parts.size() < 5) continue;
        bool okSize = false, okTime = false;
        LoudnessEntry e;
        e.size = parts[0].toLongLong(&okSize);
        e.modifiedMs = parts[1].toLongLong(&okTime);
        const auto lufs = parseNumber(parts[2]), peak = parseNumber(parts[3]);
        const qsizetype pathStart =
            parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 4;
        const QString path = line.mid(pathStart);
        if (!okSize || !okTime || !lufs || !peak || path.isEmpty()) continue;
        e.integratedLufs = *lufs;
        e.truePeakDb = *peak;
        m_entries.insert(path, e);
    }
}

std::optional<LoudnessEntry> LoudnessCache::find(const QString& path, qint64 size,
                                                 qint64 modifiedMs)
{
    std::lock_guard guard(m_lock);
    loadLocked();
    const auto it = m_entries.constFind(path);
    if (it == m_entries.cend() || it->size != size || it->modifiedMs != modifiedMs)
        return std::nullopt;
    return *it;
}

void LoudnessCache::insert(const QString& path, const LoudnessEntry& entry)
{
    std::lock_guard guard(m_lock);
    loadLocked();
    m_entries.insert(path, entry);
    m_dirty = true;
}

bool LoudnessCache::save()
{
    std::lock_guard guard(m_lock);
    if (!m_dirty) return true;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray out;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key().contains(u'\n')) continue; // cannot be kept on one line
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                   .arg(it->size)
                   .arg(it->modifiedMs)
                   .arg(number(it->integratedLufs), number(it->truePeakDb), it.key())
                   .toUtf8();
    }
    f.write(out);
    if (!f.commit()) return false;
    m_dirty = false;
    return true;
}

QString loudnessText(double integratedLufs, double truePeakDb)
{
    if (!std::isfinite(integratedLufs)) return QStringLiteral("ticho");
    return czechNumber(integratedLufs) + QStringLiteral(" LUFS, ") + czechNumber(truePeakDb) +
           QStringLiteral(" dBTP");
}

} // namespace ozv
