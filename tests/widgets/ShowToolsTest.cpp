// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The operator's show tools on the main window: pause (the key, the button and a sound's own
// menu), a sound's loop and fade-in kept across a reset and a restart, the guard against
// double presses, the master fader, and matched loudness.

#include "CueMenu.h"
#include "IniStore.h"
#include "LoudnessMatch.h"
#include "MasterStrip.h"
#include "MediaPlayer.h"
#include "NowPlayingBand.h"
#include "SettingsKeys.h"
#include "SoundBoard.h"
#include "SoundButton.h"
#include "WidgetFixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cmath>

using namespace ozv;
using namespace ozv::test;

class ShowTools : public WidgetTest
{
protected:
    TSoundBoard& board() { return form->sounds(); }
    TSoundButton* button(int i) { return board().buttons().value(i); }
    audio::TMediaPlayer* player(int i) { return button(i)->MediaPlayer(); }
    void pauseKey()
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Pause, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Pause, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &up);
    }
    QPushButton* pauseAll() { return form->findChild<QPushButton*>(QStringLiteral("PauseAllBtn")); }
    /// Chooses `action` in `button`'s context menu.
    void choose(TSoundButton* b, const char* action)
    {
        QMenu* menu = cueMenu(board(), b, b);
        auto* a = menu->findChild<QAction*>(QString::fromUtf8(action));
        ASSERT_TRUE(a) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
        delete menu;
    }
};

TEST_F(ShowTools, ThePauseKeyAndButtonHoldEverySoundWhereItStandsAndTakeItUpAgain)
{
    show.tone(S("a.wav"), 5);
    show.tone(S("b.wav"), 5);
    show.tone(S("c.wav"), 5);
    open();
    engine->waitUntilIdle();
    button(0)->click();
    button(1)->click();
    ASSERT_GT(render(4800), 0.1f);
    board().PlaybackTimer();

    pauseKey();
    EXPECT_TRUE(player(0)->paused());
    EXPECT_TRUE(player(1)->paused());
    EXPECT_TRUE(button(0)->isChecked()); // still down: still its cue
    EXPECT_TRUE(button(0)->paused());
    render(1200); // the 20 ms ramp
    const qint64 heldAt = player(0)->CurrentTime();
    EXPECT_EQ(render(9600), 0.0f);
    board().PlaybackTimer();
    EXPECT_EQ(player(0)->CurrentTime(), heldAt); // the clock stands
    const auto& entries = form->nowPlaying().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].paused);
    EXPECT_FALSE(entries[0].ending);

    // A sound started meanwhile plays; the next press pauses it too, and the one after takes
    // all three up again where they stood.
    button(2)->click();
    EXPECT_GT(render(4800), 0.1f);
    pauseAll()->click();
    EXPECT_TRUE(player(2)->paused());
    render(1200);
    EXPECT_EQ(render(4800), 0.0f);
    pauseAll()->click();
    EXPECT_FALSE(player(0)->paused());
    EXPECT_GT(render(4800), 0.1f);
    EXPECT_GT(player(0)->CurrentTime(), heldAt);
    EXPECT_LT(player(0)->CurrentTime(), heldAt + 2'000'000); // from its place, not the start
}

TEST_F(ShowTools, APausedSoundStopsAtOnceByItsButtonOrTheStopAll)
{
    show.tone(S("a.wav"), 5);
    show.tone(S("b.wav"), 5);
    open();
    engine->waitUntilIdle();
    button(0)->CheckBox()->setChecked(true); // a "Fade" sound: from playing it would fade
    button(0)->click();
    button(1)->click();
    choose(button(0), "PauseAction"); // its own menu: this one alone
    EXPECT_TRUE(player(0)->paused());
    EXPECT_FALSE(player(1)->paused());
    button(0)->click();
    EXPECT_EQ(player(0)->State(), audio::TMediaPlayer::TMediaState::Stopped);
    EXPECT_FALSE(board().playing().contains(player(0)));

    pauseKey();
    ASSERT_TRUE(player(1)->paused());
    form->StopAllBtn->click();
    EXPECT_TRUE(board().playing().isEmpty());
    EXPECT_FALSE(button(1)->isChecked());
    // A sound fading out to its end is not paused: the fade goes on.
    button(0)->click();
    form->StopAllBtn->click();
    pauseKey();
    EXPECT_FALSE(player(0)->paused());
    EXPECT_TRUE(player(0)->fadingOut());
}

TEST_F(ShowTools, LoopAndFadeInAreKeptThroughTheVolumesResetAndARestart)
{
    show.tone(S("déšť.wav"), 1);
    show.tone(S("b.wav"), 1);
    open();
    choose(button(0), "LoopAction");
    choose(button(0), "FadeIn2000");
    choose(button(1), "FadeIn500");
    EXPECT_TRUE(player(0)->loop());
    EXPECT_EQ(player(0)->fadeIn(), 2000);
    EXPECT_EQ(player(1)->fadeIn(), 500);
    EXPECT_FALSE(player(1)->loop());
    auto mark = [this](int i) {
        auto* label = button(i)->findChild<QLabel*>(QStringLiteral("CueOptions"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(mark(0), S("↻  ◢ 2 s"));
    EXPECT_EQ(mark(1), S("◢ 0,5 s"));
    EXPECT_TRUE(button(0)->toolTip().contains(S("smyčka, náběh 2 s")));
    button(0)->TrackBar()->setValue(30);

    form->confirmReset = [] { return true; };
    form->VolumesResetBtn->click();
    EXPECT_EQ(button(0)->TrackBar()->value(), 100);
    EXPECT_TRUE(player(0)->loop());
    EXPECT_EQ(mark(0), S("↻  ◢ 2 s"));
    const QString file = button(0)->TagString;
    closeWindow();

    const QString cueSection = S("Cue:") + folderSectionOf(file);
    IniStore stored(settingsPath());
    EXPECT_EQ(stored.ReadString(cueSection, fileKeyOf(file) + S(".Loop"), {}), S("1"));
    EXPECT_EQ(stored.ReadString(cueSection, fileKeyOf(file) + S(".FadeIn"), {}), S("2000"));
    open();
    EXPECT_TRUE(player(0)->loop());
    EXPECT_EQ(player(0)->fadeIn(), 2000);
    EXPECT_EQ(player(1)->fadeIn(), 500);
    EXPECT_EQ(mark(1), S("◢ 0,5 s"));
    // Taken off again: nothing is left in the file.
    choose(button(0), "LoopAction");
    choose(button(0), "FadeIn0");
    choose(button(1), "FadeIn0");
    EXPECT_EQ(mark(0), QString());
    closeWindow();
    EXPECT_FALSE(IniStore(settingsPath()).SectionExists(cueSection));
}

TEST_F(ShowTools, TheDoublePressGuardIgnoresASecondPressWithinItsTime)
{
    show.tone(S("a.wav"), 5);
    open();
    engine->waitUntilIdle();
    // Off (the default): a second press stops the sound, as the toggle does.
    button(0)->click();
    button(0)->click();
    EXPECT_FALSE(button(0)->isChecked());
    board().PlaybackTimer();

    auto* guard = form->master().findChild<QAction*>(QStringLiteral("DoublePressGuard500"));
    ASSERT_TRUE(guard);
    guard->trigger();
    EXPECT_EQ(board().doublePressGuard(), 500);
    QTest::qWait(600);
    button(0)->click();
    ASSERT_TRUE(button(0)->isChecked());
    // The key and a mouse click within the time change nothing.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, S("a"));
    QApplication::sendEvent(form.get(), &a);
    button(0)->click();
    EXPECT_TRUE(button(0)->isChecked());
    EXPECT_EQ(player(0)->State(), audio::TMediaPlayer::TMediaState::Playing);
    QTest::qWait(600);
    button(0)->click(); // past it: the press counts
    EXPECT_FALSE(button(0)->isChecked());
    closeWindow();
    EXPECT_EQ(IniStore(settingsPath()).ReadInteger(keys::Application, keys::DoublePressGuard, 0),
              500);
}

TEST_F(ShowTools, TheMasterFaderSetsTheWholeMixAndIsStored)
{
    ozv::fixtures::writeConstant(show.prepare(S("dc.wav")), 48000, 5, 0.5f, 2);
    open();
    engine->waitUntilIdle();
    button(0)->click();
    EXPECT_NEAR(render(4800), 0.5f, 1e-3);
    TMasterStrip& master = form->master();
    master.look(); // the meter shows the output's peak
    EXPECT_NEAR(master.meter()->level(), 20 * std::log10(0.5), 0.1);
    EXPECT_FALSE(master.meter()->overLit());
    master.fader()->setValue(-12); // -6 dB
    render(1200);                  // its ramp
    engine->takeMeter();
    EXPECT_NEAR(render(4800), 0.5f * 0.501187f, 1e-3);
    EXPECT_NEAR(engine->takeMeter().peak, 0.5f * 0.501187f, 1e-3);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("MasterLevelText"))->text(), S("-6,0 dB"));
    closeWindow();
    EXPECT_EQ(IniStore(settingsPath()).ReadString(keys::Application, keys::MasterLevel, {}),
              S("-6.0"));
    open();
    EXPECT_EQ(form->master().fader()->value(), -12);
    form->master().fader()->setValue(form->master().fader()->minimum());
    engine->waitUntilIdle();
    button(0)->click();
    render(2400);
    EXPECT_EQ(render(4800), 0.0f);
    closeWindow();
    EXPECT_EQ(IniStore(settingsPath()).ReadString(keys::Application, keys::MasterLevel, {}),
              S("-inf"));
}

TEST_F(ShowTools, MatchedLoudnessBringsEverySoundToTheTargetOnceItsCuesAreReady)
{
    // A loud tone and one 20 dB quieter.
    ozv::fixtures::writeTone(show.prepare(S("loud.wav")), ozv::fixtures::AudioFormat::Wav16, 48000,
                             4, 1000, 0.5);
    ozv::fixtures::writeTone(show.prepare(S("quiet.wav")), ozv::fixtures::AudioFormat::Wav16, 48000,
                             4, 1000, 0.05);
    open();
    TLoudnessMatch& loudness = form->loudness();
    loudness.analyse(); // asked again while the first asking may still run: queued once
    EXPECT_LE(loudness.pending(), 2);
    bool allReadyAtEachFigure = true;
    QObject::connect(&loudness, &TLoudnessMatch::measured, [&] {
        for (TSoundButton* b : board().buttons())
            allReadyAtEachFigure = allReadyAtEachFigure && b->MediaPlayer()->ready();
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return loudness.figuresOf(button(0)->TagString) &&
                   loudness.figuresOf(button(1)->TagString);
        },
        10000));
    EXPECT_TRUE(allReadyAtEachFigure);
    const auto loud = *loudness.figuresOf(button(0)->TagString);
    const auto quiet = *loudness.figuresOf(button(1)->TagString);
    EXPECT_NEAR(loud.integratedLufs - quiet.integratedLufs, 20.0, 0.2);
    EXPECT_TRUE(button(1)->toolTip().contains(S("LUFS")));
    EXPECT_EQ(player(0)->trim(), 1.0f); // off by default

    auto* match = form->master().findChild<QAction*>(QStringLiteral("MatchLoudness"));
    match->trigger();
    for (int i = 0; i < 2; ++i) {
        const auto f = *loudness.figuresOf(button(i)->TagString);
        const double gainDb = 20 * std::log10(double(player(i)->trim()));
        EXPECT_NEAR(f.integratedLufs + gainDb, -23.0, 0.05) << i;
        EXPECT_LT(f.truePeakDb + gainDb, -1.0) << i;
    }
    closeWindow();
    EXPECT_TRUE(IniStore(settingsPath()).ReadBool(keys::Application, keys::MatchLoudness, false));

    // The second opening takes the figures from the cache and applies them at once.
    EXPECT_TRUE(QFile::exists(LoudnessCache::defaultPath()));
    open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->loudness().figuresOf(button(1)->TagString).has_value(); }, 10000));
    EXPECT_GT(player(1)->trim(), 1.0f);
}
