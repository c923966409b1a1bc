// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "UnplayableNote.h"

#include "FileAccess.h"
#include "MediaScan.h"
#include "Phrases.h"

#include <algorithm>

namespace ozv {

TUnplayableNote::TUnplayableNote(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("UnplayableNote"));
    setStyleSheet(QStringLiteral("color: #FFB4A9; font-weight: bold;"));
    setTextFormat(Qt::PlainText);
    hide();
}

void TUnplayableNote::setFiles(const QHash<QString, QString>& reasons)
{
    if (reasons.isEmpty()) {
        hide();
        return;
    }
    QStringList paths = reasons.keys();
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return CompareMediaFiles(a, b) < 0; });
    QStringList lines;
    for (const QString& path : paths)
        lines << readableName(lastComponent(path)) + QStringLiteral(": ") + reasons.value(path);
    setText(unplayableFilesText(int(paths.size())));
    // Plain text in the tooltip too: a file name is never markup.
    setToolTip(lines.join(u'\n').toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    show();
}

} // namespace ozv
