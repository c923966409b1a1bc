// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "CueMenu.h"

#include "MediaPlayer.h"
#include "SoundBoard.h"

#include <QActionGroup>

namespace ozv {

QMenu* cueMenu(TSoundBoard& sounds, TSoundButton* button, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("CueMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const audio::TMediaPlayer* player = button->MediaPlayer();
    const bool paused = player->paused();
    QAction* pause =
        menu->addAction(paused ? QStringLiteral("&Pokračovat") : QStringLiteral("&Pozastavit"));
    pause->setObjectName(QStringLiteral("PauseAction"));
    pause->setEnabled(button->isChecked() &&
                      player->State() == audio::TMediaPlayer::TMediaState::Playing &&
                      !player->fadingOut());
    QObject::connect(pause, &QAction::triggered, &sounds,
                     [&sounds, button] { sounds.togglePause(button); });
    menu->addSeparator();

    const CueOptions options = button->cueOptions();
    QAction* loop = menu->addAction(QStringLiteral("&Smyčka"));
    loop->setObjectName(QStringLiteral("LoopAction"));
    loop->setCheckable(true);
    loop->setChecked(options.loop);
    QObject::connect(loop, &QAction::toggled, &sounds, [&sounds, button](bool on) {
        CueOptions o = button->cueOptions();
        o.loop = on;
        sounds.setCueOptions(button, o);
    });

    QMenu* fadeIn = menu->addMenu(QStringLiteral("&Náběh"));
    fadeIn->setObjectName(QStringLiteral("FadeInMenu"));
    auto* group = new QActionGroup(fadeIn);
    for (const int ms : kFadeInChoices) {
        QAction* a = fadeIn->addAction(ms == 0 ? QStringLiteral("Bez náběhu") : fadeInText(ms));
        a->setObjectName(QStringLiteral("FadeIn%1").arg(ms));
        a->setCheckable(true);
        a->setChecked(options.fadeInMs == ms);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, &sounds, [&sounds, button, ms] {
            CueOptions o = button->cueOptions();
            o.fadeInMs = ms;
            sounds.setCueOptions(button, o);
        });
    }
    return menu;
}

} // namespace ozv
