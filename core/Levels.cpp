// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Levels.h"

#include <algorithm>
#include <cmath>

namespace ozv {

double gainOfDb(double db)
{
    if (!(db > kMasterFloorDb)) return 0.0;
    return std::pow(10.0, db / 20.0);
}

double masterLevelFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("-inf"), Qt::CaseInsensitive) == 0) return kMasterFloorDb;
    bool ok = false;
    const double db = QString(t).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(db)) return 0.0;
    return std::clamp(db, kMasterFloorDb, kMasterTopDb);
}

QString decibelText(double db)
{
    if (!(db > kMasterFloorDb)) return QStringLiteral("-∞ dB");
    QString number = QString::number(std::fabs(db), 'f', 1).replace(u'.', u',');
    const bool zero = std::fabs(db) < 0.05;
    return (zero     ? QString()
            : db > 0 ? QStringLiteral("+")
                     : QStringLiteral("-")) +
           number + QStringLiteral(" dB");
}

double matchedGainDb(double integratedLufs, double truePeakDb, double targetLufs)
{
    if (!std::isfinite(integratedLufs) || !std::isfinite(targetLufs)) return 0.0;
    double gain = targetLufs - integratedLufs;
    if (std::isfinite(truePeakDb)) gain = std::min(gain, kMatchedPeakCeilingDb - truePeakDb);
    return gain;
}

} // namespace ozv
