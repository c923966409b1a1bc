// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SoundBoard.h"

#include "AudioEngine.h"

#include "BoardGroup.h"
#include "CueMenu.h"
#include "FileAccess.h"
#include "HotKeys.h"
#include "IniStore.h"
#include "MediaPlayer.h"
#include "MediaScan.h"
#include "SettingsKeys.h"
#include "ThreadRole.h"

#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ozv {

using audio::TMediaPlayer;

TSoundBoard::TSoundBoard(TFlowLayout* board, IniStore& settings, audio::AudioEngine& engine,
                         std::function<void()> saveSettings, KeyDownHandler keyDown,
                         QObject* parent)
    : QObject(parent), m_board(board), m_settings(settings), m_engine(engine),
      m_saveSettings(std::move(saveSettings)), m_keyDown(std::move(keyDown))
{
    m_clock.start();
    Playback.setObjectName(QStringLiteral("Playback"));
    Playback.setInterval(kPlaybackInterval);
    connect(&Playback, &QTimer::timeout, this, &TSoundBoard::PlaybackTimer);
}

void TSoundBoard::rebuild(const FolderScan& scan)
{
    OZV_GUI_THREAD_ONLY();
    StopAllSounds();
    int counter = 0;
    const TFlowLayout::Update update(m_board);
    m_board->clearChildren();
    m_lastPress.clear();
    m_unplayable = scan.unplayable;
    for (const MediaGroup& group : scan.groups)
        createGroup(group, scan, counter);
    emit rebuilt();
}

void TSoundBoard::createGroup(const MediaGroup& group, const FolderScan& scan, int& counter)
{
    addGroupHeader(m_board, captionOf(group.name));
    for (const QString& file : group.files) {
        // A file the player cannot open gets no button and uses no hot-key.
        const auto probed = scan.probed.constFind(file);
        if (probed == scan.probed.cend()) continue;
        const QString section = folderSectionOf(file);
        const QString key = fileKeyOf(file);
        const bool fade = m_settings.ReadBool(section, key + keys::FadeSuffix, keys::FadeDefault);
        const int volume = m_settings.ReadInteger(section, key, keys::VolumeDefault);
        auto* button =
            new TSoundButton(m_engine, file, *probed, captionOf(baseNameOf(file)), volume, fade);
        button->setKeyDownHandler(m_keyDown);
        applyCueOptions(button, readCueOptions(m_settings, file));
        if (counter < kHotKeyCount) {
            button->setHotKey(kHotKeyAlphabet.at(counter), typedHint(counter));
            AddShortCut(counter, button);
            ++counter;
        }
        // Change handlers are attached after the initial values, so building writes nothing.
        connect(button->CheckBox(), &QCheckBox::toggled, this,
                [this, button] { FadeChange(button); });
        connect(button->TrackBar(), &QSlider::valueChanged, this,
                [this, button] { VolumeChange(button); });
        connect(button, &QPushButton::clicked, this, [this, button] { SoundButtonClick(button); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, button](QPoint at) {
            cueMenu(*this, button, button)->popup(button->mapToGlobal(at));
        });
        m_board->addChild(button, QMargins(0, 0, button->sliderThickness() + 4, 0));
    }
}

QChar TSoundBoard::typedHint(int index) const
{
    return index >= 26 && index < kHotKeyCount ? m_numberRowHints.at(index - 26) : QChar();
}

void TSoundBoard::setNumberRow(const QString& typed)
{
    const QString hints = numberRowHints(typed);
    if (hints == m_numberRowHints) return;
    m_numberRowHints = hints;
    for (auto it = FShortCuts.cbegin(); it != FShortCuts.cend(); ++it)
        if (it.value()) it.value()->setTypedKey(typedHint(it.key()));
}

void TSoundBoard::AddShortCut(int index, TSoundButton* button)
{
    FShortCuts.insert(index, button);
}

TSoundButton* TSoundBoard::shortCut(int index) const
{
    auto it = FShortCuts.constFind(index);
    return it == FShortCuts.cend() ? nullptr : it->data();
}

QList<TSoundButton*> TSoundBoard::buttons() const
{
    QList<TSoundButton*> out;
    for (int i = 0; i < m_board->childCount(); ++i)
        if (auto* b = qobject_cast<TSoundButton*>(m_board->childAt(i))) out << b;
    return out;
}

std::pair<int, int> TSoundBoard::readiness() const
{
    int ready = 0, all = 0;
    for (TSoundButton* b : buttons()) {
        ++all;
        ready += b->MediaPlayer()->ready() ? 1 : 0;
    }
    return {ready, all};
}

TSoundButton* TSoundBoard::soundNumber(int n) const
{
    return m_board->nthOf<TSoundButton>(n);
}

int TSoundBoard::numberOf(const TSoundButton* button) const
{
    return m_board->numberAmong<TSoundButton>(button);
}

TSoundButton* TSoundBoard::buttonOf(const TMediaPlayer* player)
{
    return qobject_cast<TSoundButton*>(player->parent());
}

float TSoundBoard::volumeOf(const TSoundButton* button)
{
    const long double value = button->TrackBar()->value();
    const long double maximum = button->TrackBar()->maximum();
    return float(value * button->Tag / maximum / kFadeSteps);
}

bool TSoundBoard::guarded(const TSoundButton* button)
{
    if (m_guardMs <= 0) return false;
    const qint64 now = m_clock.elapsed();
    const auto last = m_lastPress.constFind(button);
    if (last != m_lastPress.cend() && now - *last < m_guardMs) return true;
    m_lastPress.insert(button, now);
    return false;
}

void TSoundBoard::press(TSoundButton* button)
{
    button->setChecked(!button->isChecked());
    button->runClickHandler();
}

void TSoundBoard::SoundButtonClick(TSoundButton* button)
{
    OZV_GUI_THREAD_ONLY();
    if (guarded(button)) {
        // A nervous second press: the button goes back as it was, nothing else happens.
        const QSignalBlocker quiet(button);
        button->setChecked(!button->isChecked());
        button->updateFace();
        return;
    }
    emit operated(button, button->isChecked());
    TMediaPlayer* player = button->MediaPlayer();
    if (!button->isChecked()) {
        // Stopping and fading are the timer's work; a paused sound is silent already and ends
        // at once.
        if (player->paused() && FPlaying.contains(player)) {
            release(int(FPlaying.indexOf(player)));
            emit playingChanged();
        }
        return;
    }
    button->Tag = kFadeSteps;
    player->setVolume(float(button->TrackBar()->value()) / float(button->TrackBar()->maximum()));
    // One start per press: a sound still playing (fading out) starts again from the beginning
    // through the position alone.
    const bool playing = player->State() == TMediaPlayer::TMediaState::Playing;
    player->setCurrentTime(0);
    if (!playing) player->Play();
    button->ProgressBar()->setValue(0);
    button->ProgressBar()->show();
    if (!FPlaying.contains(player)) FPlaying.append(player);
    Playback.start();
    emit playingChanged();
    emit started();
}

void TSoundBoard::PlaybackTimer()
{
    m_engine.service(); // frees what the mixer has finished with since the last command
    for (int i = 0; i < FPlaying.size();) {
        TMediaPlayer* player = FPlaying.at(i);
        TSoundButton* button = buttonOf(player);
        const qint64 duration = player->Duration();
        const qint64 position = player->CurrentTime();
        // A sound the stop-all fades out goes on until the engine ends it.
        // A looping sound's clock goes round: its end is the engine's to say.
        const bool goesOn = player->State() == TMediaPlayer::TMediaState::Playing &&
                            (position < duration || player->loop()) &&
                            (button->isChecked() || player->fadingOut() ||
                             (button->CheckBox()->isChecked() && button->Tag > 0));
        if (goesOn) {
            // A paused sound's "Fade" steps wait with it.
            if (!button->isChecked() && !player->fadingOut() && !player->paused()) {
                // The level of each of the 20 steps is reached over the step's 200 ms: the
                // mixer ramps between them, so the fade is one smooth slope.
                button->Tag -= 1;
                player->setVolume(volumeOf(button), kPlaybackInterval);
            }
            button->ProgressBar()->setValue(
                int(position * button->ProgressBar()->maximum() / duration));
            if (const QString trouble = player->trouble(); trouble != button->trouble()) {
                // Said on stderr too, for the show's log.
                if (!trouble.isEmpty())
                    std::fprintf(stderr, "ozvenka: \"%s\": %s\n",
                                 qUtf8Printable(readableName(player->fileName())),
                                 qUtf8Printable(trouble));
                button->setTrouble(trouble);
            }
            ++i;
            continue;
        }
        release(i);
    }
    if (FPlaying.isEmpty())
        Playback.stop();
    else if (!Playback.isActive())
        Playback.start();
    emit playingChanged();
}

void TSoundBoard::release(int i)
{
    TMediaPlayer* player = FPlaying.at(i);
    TSoundButton* button = buttonOf(player);
    button->ProgressBar()->hide();
    button->setTrouble({});
    player->Stop();
    player->setCurrentTime(0);
    button->setChecked(false); // releasing from the program runs no click handler
    button->updateFace();      // no longer fading either
    FPlaying.removeAt(i);
}

void TSoundBoard::StopAllPressed()
{
    emit stoppedAll();
    const bool fadingAlready = std::any_of(FPlaying.cbegin(), FPlaying.cend(),
                                           [](const TMediaPlayer* p) { return p->fadingOut(); });
    if (fadingAlready) { // the second press: cut what still sounds
        while (!FPlaying.isEmpty())
            release(0);
        Playback.stop();
        emit playingChanged();
        return;
    }
    for (int i = 0; i < FPlaying.size();) {
        TMediaPlayer* player = FPlaying.at(i);
        if (player->paused()) { // silent already: it ends now
            release(i);
            continue;
        }
        player->FadeOut(kStopAllFadeMs);
        buttonOf(player)->setChecked(false); // up, as a fading sound's button is
        ++i;
    }
    emit playingChanged();
}

void TSoundBoard::PauseAllPressed()
{
    OZV_GUI_THREAD_ONLY();
    emit pausedAll();
    const auto pausable = [](const TMediaPlayer* p) {
        return p->State() == TMediaPlayer::TMediaState::Playing && !p->paused() && !p->fadingOut();
    };
    const bool pause = std::any_of(FPlaying.cbegin(), FPlaying.cend(), pausable);
    for (TMediaPlayer* player : std::as_const(FPlaying)) {
        if (pause && pausable(player))
            player->Pause();
        else if (!pause)
            player->Resume();
        buttonOf(player)->updateFace();
    }
    emit playingChanged();
}

void TSoundBoard::togglePause(TSoundButton* button)
{
    OZV_GUI_THREAD_ONLY();
    TMediaPlayer* player = button->MediaPlayer();
    if (!FPlaying.contains(player)) return;
    emit pauseToggled(button);
    if (player->paused())
        player->Resume();
    else
        player->Pause();
    button->updateFace();
    emit playingChanged();
}

void TSoundBoard::applyCueOptions(TSoundButton* button, const CueOptions& options)
{
    button->MediaPlayer()->setLoop(options.loop);
    button->MediaPlayer()->setFadeIn(options.fadeInMs);
    button->setCueOptions(options);
}

void TSoundBoard::setCueOptions(TSoundButton* button, const CueOptions& options)
{
    applyCueOptions(button, options);
    writeCueOptions(m_settings, button->TagString, options);
    m_saveSettings();
}

void TSoundBoard::StopAllSounds()
{
    OZV_GUI_THREAD_ONLY();
    Playback.stop();
    for (TMediaPlayer* player : std::as_const(FPlaying))
        player->Stop();
    FPlaying.clear();
    FShortCuts.clear();
    emit playingChanged();
}

void TSoundBoard::VolumeChange(TSoundButton* button)
{
    if (TMediaPlayer* player = button->MediaPlayer()) player->setVolume(volumeOf(button));
    const double value = button->TrackBar()->value();
    m_settings.WriteInteger(folderSectionOf(button->TagString), fileKeyOf(button->TagString),
                            qint32(std::nearbyint(value)));
    m_saveSettings();
}

void TSoundBoard::FadeChange(TSoundButton* button)
{
    m_settings.WriteBool(folderSectionOf(button->TagString),
                         fileKeyOf(button->TagString) + keys::FadeSuffix,
                         button->CheckBox()->isChecked());
    m_saveSettings();
}

void TSoundBoard::VolumesResetBtnClick(const std::function<bool()>& confirm)
{
    if (!confirm()) return;
    for (TSoundButton* button : buttons()) {
        QSlider* slider = button->TrackBar();
        if (slider->value() != slider->maximum()) slider->setValue(slider->maximum());
        if (TMediaPlayer* player = button->MediaPlayer()) player->setVolume(volumeOf(button));
        m_settings.EraseSection(folderSectionOf(button->TagString));
        m_saveSettings();
    }
}

} // namespace ozv
