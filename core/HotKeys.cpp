// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "HotKeys.h"

namespace ozv {

int hotKeyIndex(QChar typed)
{
    if (typed.isNull()) return -1;
    const qsizetype lower = kLowerHotKeyAlphabet.indexOf(typed.toLower());
    if (lower >= 0) return int(lower);
    return int(kHotKeyAlphabet.indexOf(typed.toUpper()));
}

QString numberRowHints(const QString& numberRow)
{
    QString hints(10, QChar());
    for (int i = 0; i < 10 && i < numberRow.size(); ++i) {
        const QChar typed = numberRow.at(i);
        const int index = 26 + i;
        if (typed != kHotKeyAlphabet.at(index) && hotKeyIndex(typed) == index) hints[i] = typed;
    }
    return hints;
}

} // namespace ozv
