// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// "N souborů nelze přehrát" in the sound strip: the show's sound files that got no button
// (another format, damaged, empty, not answering), with each name and reason in its tooltip.
// Hidden when there are none. GUI thread only.

#include <QHash>
#include <QLabel>

namespace ozv {

class TUnplayableNote : public QLabel
{
    Q_OBJECT
public:
    explicit TUnplayableNote(QWidget* parent = nullptr);
    /// The files of the board that got no button, each with why.
    void setFiles(const QHash<QString, QString>& reasons);
};

} // namespace ozv
