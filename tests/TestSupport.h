// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// A temporary show folder for tests, with helpers to fill it.

#include "MediaFixtures.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

/// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ozv::test {

/// A QString from UTF-8 source text (the tests' Czech names).
inline QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// The largest jump between two frames in a row of the left channel of interleaved stereo:
/// what a click would be.
inline float maxStep(const std::vector<float>& stereo)
{
    float m = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        m = std::max(m, std::abs(stereo[i] - stereo[i - 2]));
    return m;
}

/// A QStringList from UTF-8 source texts.
inline QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

class TempFolder
{
public:
    TempFolder();
    /// Absolute path of `relative` inside the folder (created folders included).
    QString path(const QString& relative = QString()) const;
    /// Creates the parent folders of `relative` and returns its path.
    QString prepare(const QString& relative) const;
    /// An empty file (the name is all that matters).
    QString touch(const QString& relative) const;
    QString tone(const QString& relative, double seconds = 0.3, int rate = 48000) const;
    QString picture(const QString& relative, QSize size = QSize(64, 48),
                    const char* format = nullptr) const;

private:
    QTemporaryDir m_dir;
};

/// The bytes of a file.
QByteArray readAll(const QString& path);

} // namespace ozv::test
