// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "WindowKey.h"

#include <QApplication>

#include <QKeyEvent>

namespace ozv {

bool TWindowKey::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease &&
        e->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* k = static_cast<QKeyEvent*>(e);
    if (!widget || k->key() != m_key || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, e);
    // A popup of the window (the easing menu, the output list) takes the keys while it is
    // open: the key closes it and acts, as from anywhere else. Dialogs keep their own keys.
    QWidget* window = widget->window();
    bool inPopup = false;
    while (window && window != parent() && window->windowType() == Qt::Popup) {
        inPopup = true;
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    }
    if (window != parent()) return QObject::eventFilter(watched, e);
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept(); // ours, not a shortcut's
        return true;
    }
    if (e->type() == QEvent::KeyPress && !k->isAutoRepeat()) {
        if (inPopup)
            while (QWidget* popup = QApplication::activePopupWidget())
                if (!popup->close()) break;
        m_action();
    }
    return true; // neither press nor release reaches the focused widget
}

} // namespace ozv
