// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <unistd.h>

namespace ozv {

TSingleInstance::TSingleInstance(const QString& settingsPath, QObject* parent) : QObject(parent)
{
    // The same file however it was named (relative, through a link).
    const QFileInfo info(settingsPath);
    const QString canonical = info.canonicalFilePath();
    const QString file = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    m_name = QStringLiteral("ozvenka-%1-%2")
                 .arg(::getuid())
                 .arg(QString::fromLatin1(
                     QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Md5).toHex()));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            s->disconnectFromServer();
            if (raise) raise();
        }
    });
}

bool TSingleInstance::otherRunning()
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.disconnectFromServer();
        return true;
    }
    // Nobody answers: a socket left by a program that crashed is taken over.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_name);
    return false;
}

} // namespace ozv
