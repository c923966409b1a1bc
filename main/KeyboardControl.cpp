// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "KeyboardControl.h"

#include "HotKeys.h"
#include "PictureBoard.h"
#include "SoundBoard.h"

namespace ozv {

TKeyboardControl::TKeyboardControl(TSoundBoard& sounds, TPictureBoard& pictures,
                                   std::function<void(const QString&)> reportError)
    : m_sounds(sounds), m_pictures(pictures), m_reportError(std::move(reportError))
{}

void TKeyboardControl::showPicture(TPictureButton* button, bool pressed)
{
    try {
        m_pictures.ShowPicture(button, pressed);
    } catch (const std::exception& e) {
        m_reportError(QString::fromStdString(e.what()));
    }
}

void TKeyboardControl::FormKeyDown(QObject*, KeyArgs& args)
{
    if (args.consumed()) return;

    // Sound hot-keys.
    if (!args.keyChar.isNull()) {
        const int index = hotKeyIndex(args.keyChar);
        TSoundButton* button = index >= 0 ? m_sounds.shortCut(index) : nullptr;
        if (button && m_sounds.board()->indexOf(button) >= 0) {
            args.keyChar = QChar();
            m_sounds.press(button);
        }
    }

    // Escape blanks the picture monitor, whatever is shown.
    if (args.key == vk::Escape) {
        args.key = 0;
        showPicture(nullptr, false);
        return;
    }

    const int key = args.key;
    auto act = [&](const std::function<void()>& what) {
        args.key = 0;
        try {
            what();
        } catch (const std::exception& e) {
            m_reportError(QString::fromStdString(e.what()));
        }
    };

    // Stepping through the shown picture's group.
    if (m_pictures.FActiveImage >= 0 && (key == vk::Return || key == vk::Prior || key == vk::Next ||
                                         key == vk::Left || key == vk::Right)) {
        const bool forward =
            (key == vk::Return && !args.shift) || key == vk::Next || key == vk::Right;
        act([&] { m_pictures.step(forward); });
        return;
    }

    // F1..F12: the first picture of group 1..12.
    if (key >= vk::F1 && key <= vk::F12) act([&] { m_pictures.showFKey(key - vk::F1 + 1); });
}

} // namespace ozv
