// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// A key that acts on the whole show, whatever on the main window has the focus: the Space bar
// stops every sound (it never presses a focused button or ticks a "Fade" box there), the Pause
// key pauses and resumes them. Dialogs keep their own keys. GUI thread only.

#include <QObject>
#include <QWidget>
#include <functional>

namespace ozv {

class TWindowKey : public QObject
{
    Q_OBJECT
public:
    /// Watches the keys of `window` (its parent); `action` is called once per press of `key`
    /// (without modifiers).
    TWindowKey(QWidget* window, Qt::Key key, std::function<void()> action)
        : QObject(window), m_key(key), m_action(std::move(action))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const Qt::Key m_key;
    std::function<void()> m_action;
};

} // namespace ozv
