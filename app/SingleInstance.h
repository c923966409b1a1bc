// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// One running board per settings file: two would each write the file over the other's changes
// and fight over the projector. The first start listens on a local socket named after the
// file; a second start with the same file asks the first to come to the front and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace ozv {

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& settingsPath, QObject* parent = nullptr);
    /// Whether another start with the same settings file runs (it has been asked to come to
    /// the front); otherwise this one now answers later starts.
    bool otherRunning();
    /// Called when a later start asks this one to come to the front.
    std::function<void()> raise;

private:
    QString m_name;
    QLocalServer m_server;
};

} // namespace ozv
