// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// What the number-row keys type on the keyboard layout in use. On X11 it is read from the
// server's keyboard map (the layout the operator switched to, not the system language) and
// read again whenever the map or the active layout group changes; elsewhere the input
// method's language stands in for it (a Czech one types the Czech characters). GUI thread.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

struct xcb_connection_t;

namespace ozv {

class TKeyboardLayout : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit TKeyboardLayout(QObject* parent = nullptr);
    ~TKeyboardLayout() override;

    /// What the keys 1, 2, ..., 9, 0 type without Shift: ten characters, a null one where a
    /// key types no character.
    QString numberRow() const { return m_numberRow; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed(const QString& numberRow);

private:
    void readLayout();
    QString readServerLayout();

    QString m_numberRow;
    xcb_connection_t* m_connection = nullptr;
    int m_xkbEvent = -1; // the first event code of the keyboard extension, -1 without it
    int m_group = -1;    // the active layout group last seen
    bool m_queued = false;
};

} // namespace ozv
