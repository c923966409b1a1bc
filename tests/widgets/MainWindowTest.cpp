// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The main window: its layout and texts, the split and size rules, rebuilding the boards, the
// settings it stores and writes.

#include "FolderDialog.h"
#include "FolderWatch.h"
#include "ImageForm.h"
#include "MonitorList.h"
#include "PictureBoard.h"
#include "PicturePanel.h"
#include "ScrollBox.h"
#include "SettingsSaver.h"
#include "SoundBoard.h"
#include "SplitterHandle.h"
#include "WidgetFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ozv;
using namespace ozv::test;

namespace {
using ozv::test::S;

// What a board holds, as text: "|" for a line break, "[caption]" for a header, a button's text.
QStringList boardText(TFlowLayout* board)
{
    // Walks the board's direct children in their layout order, so the list also checks where each
    // line break and header falls.
    QStringList out;
    for (int i = 0; i < board->childCount(); ++i) {
        QWidget* w = board->childAt(i);
        // Line breaks are checked before labels and buttons; a child of none of the three kinds
        // adds nothing to the list.
        if (qobject_cast<TLineBreak*>(w))
            out << S("|");
        else if (auto* l = qobject_cast<QLabel*>(w))
            out << u'[' + l->text() + u']';
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
    }
    return out;
}
} // namespace

using MainWindow = WidgetTest;

// Checks the window as it opens from the fixture, with fixed pixel sizes and the easing menu's
// eleven entries, of which the first starts checked.
TEST_F(MainWindow, LayoutAndTexts)
{
    TMainForm& f = open();
    EXPECT_EQ(f.windowTitle(), S("Ozvenka (1.0.3)"));
    EXPECT_EQ(f.FolderEdit->placeholderText(),
              S("Stiskněte tlačítko pro výběr složky zvukových souborů"));
    EXPECT_TRUE(f.FolderEdit->isReadOnly());
    EXPECT_EQ(f.FolderEdit->height(), 32);
    EXPECT_EQ(f.VolumesResetBtn->text(), S("Obnovit hlasitost"));
    EXPECT_EQ(f.VolumesResetBtn->size(), QSize(160, 32));
    EXPECT_EQ(f.VolumesResetBtn->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(f.PanelSoundControls->height(), 48);
    EXPECT_EQ(f.PanelImages->PanelImageControls->height(), 48);
    EXPECT_EQ(f.PanelImages->EffectImg->size(), QSize(32, 32));
    EXPECT_EQ(f.PanelImages->ImagesSplitter->width(), 8);
    QStringList effects;
    for (QAction* a : f.PanelImages->EffectPopupMenu->actions())
        effects << a->text();
    EXPECT_EQ(effects, QStringList({S("Linear"), S("Quadratic"), S("Cubic"), S("Quartic"),
                                    S("Quintic"), S("Sinusoidal"), S("Exponential"), S("Circular"),
                                    S("Elastic"), S("Back"), S("Bounce")}));
    EXPECT_TRUE(f.PanelImages->EffectPopupMenu->actions()[0]->isChecked());
    EXPECT_EQ(f.FolderDlg->Caption(), S("Zvukové soubory"));
    EXPECT_EQ(f.FolderDlg->Title(),
              S("Vyberte základní složku se zvukovými soubory. Podsložky vytvoří skupiny."));
    EXPECT_EQ(f.FolderDlg->flags(), 0x40u);
    EXPECT_EQ(f.FolderDlg->Version(), S("1.1.4.0"));
    // The display poll runs from start-up with a 200 ms interval, while the playback timer stays
    // idle until a sound plays.
    EXPECT_EQ(f.monitors().DisplayChanged.interval(), 200);
    EXPECT_TRUE(f.monitors().DisplayChanged.isActive());
    EXPECT_FALSE(f.sounds().playbackTimer()->isActive());
    // With no children, the board's height is only the 16-pixel bottom margin that a filled board
    // also gets below its last row.
    EXPECT_EQ(f.SoundsFlowLayout->height(), 16); // an empty board
}

TEST_F(MainWindow, BuildsBothBoardsFromTheFolder)
{
    // The files are created out of order on purpose, so the boards must sort them by their leading
    // number.
    show.tone(S("2 Entrance.wav"));
    show.tone(S("1. Overture.mp3"));
    show.tone(S("03 Act two/1 Storm.wav"));
    show.picture(S("03 Act two/1 Forest.jpg"));
    show.tone(S("1 Act one/Bell.wav"));
    // A folder that holds no sound or picture should add no header to either board.
    show.touch(S("Empty/readme.txt"));
    TMainForm& f = open();
    EXPECT_EQ(f.FolderEdit->text(), show.path() + u'/');
    EXPECT_TRUE(f.ClearEditButton->isVisible());
    // Files of the chosen folder itself come first, under their own header, followed by subfolders
    // in number order. "1. Overture" sorts before "2 Entrance", and "1 Act one" before "03 Act
    // two". Leading numbers and extensions are dropped from captions.
    EXPECT_EQ(boardText(f.SoundsFlowLayout),
              QStringList({S("[(vybraná složka)]"), S("|"), S("Overture"), S("Entrance"), S("|"),
                           S("[Act one]"), S("|"), S("Bell"), S("|"), S("[Act two]"), S("|"),
                           S("Storm")}));
    // Only the subfolder that holds a picture gets a header on the picture board.
    EXPECT_EQ(boardText(f.PanelImages->ImagesFlowLayout),
              QStringList({S("[Act two]"), S("|"), S("Forest")}));
    // The board is fitted to its content: 16 below the last row.
    QWidget* last = f.SoundsFlowLayout->childAt(f.SoundsFlowLayout->childCount() - 1);
    EXPECT_EQ(f.SoundsFlowLayout->height(), last->y() + last->height() + 16);
    // The rebuild stores the folder in the same form as the edit box, with a trailing slash.
    EXPECT_EQ(f.settings().ReadString(S("Application"), S("Folder"), S("")), show.path() + u'/');
}

TEST_F(MainWindow, ClearingAndAVanishedFolder)
{
    show.tone(S("a.wav"));
    show.picture(S("p.png"));
    TMainForm& f = open();
    ASSERT_EQ(f.sounds().buttons().size(), 1);
    // Clearing rebuilds the boards asynchronously, so the checks wait for that rebuild first.
    f.ClearEditButtonClick();
    waitForBoards();
    EXPECT_EQ(f.SoundsFlowLayout->childCount(), 0);
    EXPECT_EQ(f.PanelImages->ImagesFlowLayout->childCount(), 0);
    EXPECT_FALSE(f.ClearEditButton->isVisible());
    EXPECT_TRUE(f.FolderEdit->text().isEmpty());
    EXPECT_FALSE(f.settings().ValueExists(S("Application"), S("Folder")));
    // With no pictures, the picture panel is hidden.
    EXPECT_FALSE(f.PanelImages->isVisible());

    // A folder that does not exist empties the boards and is not stored.
    f.UpdateSoundButtons(show.path(S("gone")));
    waitForBoards();
    EXPECT_EQ(f.SoundsFlowLayout->childCount(), 0);
    EXPECT_FALSE(f.settings().ValueExists(S("Application"), S("Folder")));
}

TEST_F(MainWindow, SplitFollowsTheStoredRatio)
{
    show.picture(S("p.png"));
    fixtures::writeText(settingsPath(), "[Application]\r\nSplit=0.25\r\n");
    TMainForm& f = open();
    f.resize(1200, 700);
    QApplication::processEvents();
    // The picture panel's width comes from the window width less 738 (the minimum window width),
    // times the stored share, plus 236 (the panel's minimum width).
    EXPECT_EQ(f.PanelImages->width(), 352); // (1200 - 738) * 0.25 + 236 = 351.5
    // The sound side gets what is left after the 8-pixel splitter: 1200 - 8 - 352 = 840.
    EXPECT_EQ(f.PanelSounds->width(), 1200 - 8 - 352);
    f.resize(1600, 700); // widening keeps the share
    QApplication::processEvents();
    // At 1600 wide: (1600 - 738) * 0.25 + 236 = 451.5, so the panel is 452 pixels wide.
    EXPECT_EQ(f.PanelImages->width(), int(std::lround((1600 - 738) * 0.25 + 236)));
    EXPECT_EQ(f.settings().ReadString(S("Application"), S("Split"), S("")),
              S("0.25")); // nothing stored
}

TEST_F(MainWindow, SplitterDragAndRelease)
{
    show.picture(S("p.png"));
    TMainForm& f = open();
    f.resize(1200, 700);
    QApplication::processEvents();
    ASSERT_TRUE(f.PanelImages->isVisible());
    // Dragged far to the left: the sound side stops at 494; released there the share is 1.
    emit f.PanelImages->ImagesSplitter->dragged(-5000);
    // The picture panel grows to 698, so the sound side keeps its minimum of 494. That width is a
    // share of (698 - 236) / (1200 - 738) = 1.
    EXPECT_EQ(f.PanelImages->width(), 1200 - 8 - 494);
    // Only a left-button release stores the share.
    f.PanelImages->ImagesSplitterMouseUp(Qt::RightButton);
    EXPECT_FALSE(f.settings().ValueExists(S("Application"), S("Split")));
    f.PanelImages->ImagesSplitterMouseUp(Qt::LeftButton);
    EXPECT_EQ(f.settings().ReadFloat(S("Application"), S("Split"), -1), 1.0);
    // Storing the share also starts the delayed save.
    EXPECT_TRUE(f.saver().timer()->isActive());
    // Dragged far to the right: the picture panel stops at its minimum.
    emit f.PanelImages->ImagesSplitter->dragged(5000);
    // A width of 236 is the share's lower end, (236 - 236) / 462 = 0.
    EXPECT_EQ(f.PanelImages->width(), 236);
    f.PanelImages->ImagesSplitterMouseUp(Qt::LeftButton);
    EXPECT_EQ(f.settings().ReadFloat(S("Application"), S("Split"), -1), 0.0);
}

TEST_F(MainWindow, MinimumSizes)
{
    TMainForm& f = open();
    // Bounds below the minimum are clamped to 738 by 200.
    f.SetBounds(10, 10, 300, 150);
    QApplication::processEvents();
    EXPECT_EQ(f.width(), 738);
    EXPECT_EQ(f.height(), 200);
}

TEST_F(MainWindow, WritesTheSettingsAtTheEndEvenWithoutChanges)
{
    // The leading bytes, the unknown section and the comment line test what a rewrite keeps and
    // drops.
    fixtures::writeText(settingsPath(), "\xEF\xBB\xBF[Images]\r\nEffect=4\r\n; a comment\r\n");
    open();
    closeWindow();
    const QByteArray written = readAll(settingsPath());
    EXPECT_TRUE(
        written.startsWith("\xEF\xBB\xBF[Images]\r\nEffect=4\r\n\r\n[Application]\r\nFolder="));
    EXPECT_FALSE(written.contains("comment"));
}

TEST_F(MainWindow, DelayedSaveIsScheduledAtStartUp)
{
    TMainForm& f = open();
    // At start-up, storing the folder arms a save timer with 1000 ms ticks and a countdown of 5.
    EXPECT_TRUE(f.saver().timer()->isActive()); // the rebuild stored the folder
    EXPECT_EQ(f.saver().timer()->interval(), 1000);
    EXPECT_EQ(f.saver().state().countdown(), 5);
    for (int i = 0; i < 5; ++i)
        f.saver().SettingSaverTimer();
    // The first five ticks only count down, so no file exists yet.
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
    f.saver().SettingSaverTimer(); // the sixth tick writes, off the GUI thread
    // The write runs off the GUI thread, so the test waits for it before looking at the file.
    f.saver().waitForWrite();
    EXPECT_TRUE(QFileInfo::exists(settingsPath()));
    EXPECT_FALSE(f.saver().timer()->isActive());
}

TEST_F(MainWindow, AFailingWriteIsReportedAndRetried)
{
    // The settings file sits in a directory that does not exist, so the write must fail.
    form = std::make_unique<TMainForm>(*engine, displays, config.path(S("no/such/dir/s.ini")),
                                       show.path());
    form->show();
    QApplication::processEvents();
    waitForBoards();
    for (int i = 0; i < 6; ++i)
        form->saver().SettingSaverTimer();
    form->saver().waitForWrite();
    EXPECT_TRUE(form->lastError().startsWith(S("Soubor \"")));
    // After a failed write the timer keeps running, so a later tick tries again.
    EXPECT_TRUE(form->saver().timer()->isActive()); // tried again on the next tick
    form.reset();
}

TEST_F(MainWindow, AnUnreadableSettingsFileStopsTheStart)
{
    fixtures::writeText(settingsPath(), "[Application]\r\nFolder=\xFF\xFE\r\n");
    // Settings that cannot be read make the constructor throw, and the file is left exactly as it
    // was.
    EXPECT_THROW(TMainForm(*engine, displays, settingsPath()), IniLoadError);
    EXPECT_EQ(readAll(settingsPath()), QByteArray("[Application]\r\nFolder=\xFF\xFE\r\n"));
}

TEST_F(MainWindow, TheRealScreensAreRead)
{
    // The offscreen platform of this test run has two screens.
    const auto screens = ScreenDisplays().displays();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].bounds, QRect(1280, 0, 1920, 1080));
}

TEST_F(MainWindow, AStoredShowThatIsNotThereIsKeptSaidAndOpensWhenItComes)
{
    // The show's stick is not plugged in at start-up.
    const QString stored = show.path(S("Stick/"));
    fixtures::writeText(settingsPath(),
                        (S("[Application]\r\nFolder=") + stored + S("\r\n")).toUtf8());
    // With no folder argument, the form uses the stored folder, which does not exist yet.
    form = std::make_unique<TMainForm>(*engine, displays, settingsPath()); // no folder given
    form->show();
    QApplication::processEvents();
    waitForBoards();
    EXPECT_TRUE(form->lastError().contains(S("není dostupná")) &&
                form->lastError().contains(stored))
        << form->lastError().toStdString();
    // A missing stored folder leaves the board empty rather than falling back to the working
    // directory.
    EXPECT_TRUE(form->sounds().buttons().isEmpty()); // not the working directory's files
    // The form watches for the missing folder to appear.
    EXPECT_TRUE(form->folderWatch().watching());
    form->SaveSettings();
    form->saver().SettingSaverTimer();
    form->saver().waitForWrite();
    // The stored folder survives a save even while it is absent.
    EXPECT_TRUE(readAll(settingsPath()).contains((S("Folder=") + stored).toUtf8()));

    // Plugged in: the show opens by itself.
    show.tone(S("Stick/1 a.wav"));
    QElapsedTimer waited;
    waited.start();
    // The folder watch opens the show asynchronously, so the test polls for up to ten seconds.
    while (form->sounds().buttons().isEmpty() && waited.elapsed() < 10000)
        QTest::qWait(50);
    ASSERT_EQ(form->sounds().buttons().size(), 1);
    EXPECT_EQ(form->FolderEdit->text(), stored);
    // Once the folder has opened, the watch stops.
    EXPECT_FALSE(form->folderWatch().watching());
    closeWindow();
    EXPECT_TRUE(readAll(settingsPath()).contains((S("Folder=") + stored).toUtf8()));
}

TEST_F(MainWindow, AFolderFromTheCommandLineIsKeptAbsoluteAndAMissingOneChangesNothing)
{
    const QString stored = show.path() + u'/';
    show.tone(S("1 a.wav"));
    show.tone(S("Jinde/1 b.wav"));
    fixtures::writeText(settingsPath(),
                        (S("[Application]\r\nFolder=") + stored + S("\r\n")).toUtf8());

    // A mistyped folder: said, and the stored show opens as if none had been given.
    open(S("/no/such/show"));
    EXPECT_TRUE(form->lastError().contains(S("/no/such/show"))) << form->lastError().toStdString();
    EXPECT_EQ(form->FolderEdit->text(), stored);
    closeWindow();
    EXPECT_TRUE(readAll(settingsPath()).contains((S("Folder=") + stored).toUtf8()));

    // A relative folder is the folder it names from here, and is kept so.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(show.path()));
    // The relative path is resolved against the current directory and normalised, so it is stored
    // as an absolute path with a trailing slash.
    open(S("./Jinde/../Jinde"));
    // The working directory is restored before any check, so a failing check does not leave it
    // changed for later tests.
    QDir::setCurrent(before);
    EXPECT_EQ(form->FolderEdit->text(), show.path(S("Jinde/")));
    ASSERT_EQ(form->sounds().buttons().size(), 1);
    // Changing a volume makes the written file hold a section named by the folder path without the
    // slash.
    form->sounds().buttons()[0]->TrackBar()->setValue(20);
    closeWindow();
    const QByteArray written = readAll(settingsPath());
    EXPECT_TRUE(written.contains((S("Folder=") + show.path(S("Jinde/"))).toUtf8()))
        << written.data();
    EXPECT_TRUE(written.contains((u'[' + show.path(S("Jinde")) + u']').toUtf8())) << written.data();
}
