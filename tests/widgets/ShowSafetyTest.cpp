// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// Traps for an operator in the middle of a show: keys and the wheel that would change what
// was not meant, names that would be read as markup, error boxes that pile up.

#include "BoardButton.h"
#include "FolderDialog.h"
#include "MonitorList.h"
#include "PicturePanel.h"
#include "ReadyCounter.h"
#include "SettingsSaver.h"
#include "SoundBoard.h"
#include "WidgetFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace ozv;
using namespace ozv::test;

namespace {

using ozv::test::S;

// Builds a wheel event at the widget's centre with an angle delta of 120 per step, one notch each,
// positive steps scrolling up, and sends it straight to `target`, so no pointer position or
// hit-testing decides who gets it.
void wheel(QWidget* target, int steps)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

// Only visible boxes count, so a box closed earlier but not yet deleted is left out of the result.
QList<QMessageBox*> openBoxes()
{
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out << box;
    return out;
}

} // namespace

using ShowSafety = WidgetTest;

TEST_F(ShowSafety, EnterAtTheResetQuestionKeepsTheVolumes)
{
    show.tone(S("a.wav"));
    open();
    form->sounds().buttons()[0]->TrackBar()->setValue(30);
    // The window's own question, answered by the key an operator presses for the next picture.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
    });
    // Return must not mean yes here: `confirmReset` gives false, so the default button is the
    // refusing one.
    EXPECT_FALSE(form->confirmReset());
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
    });
    // The same answer through the reset button's handler leaves the volume set above at 30
    // untouched.
    form->VolumesResetBtnClick();
    EXPECT_EQ(form->sounds().buttons()[0]->TrackBar()->value(), 30);
    // Escape is no too.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(form->confirmReset());
}

TEST_F(ShowSafety, TheWheelChangesOnlyWhatTheOperatorChose)
{
    show.tone(S("a.wav"));
    show.tone(S("b.wav"));
    show.picture(S("p.png"));
    displays.list = threeDisplays(); // two displays to choose from for the pictures
    open();
    QSlider* slider = form->sounds().buttons()[0]->TrackBar();
    slider->setValue(50);
    // With the store timer stopped first, its being active afterwards would show that the wheel
    // changed something worth saving.
    form->saver().timer()->stop();
    // The slider has no focus, so a wheel passing over it while the board scrolls must not move
    // it.
    wheel(slider, 3); // scrolling the board past it
    EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(form->saver().timer()->isActive()); // nothing to store
    // Focus is only granted inside the active window; without this `hasFocus` below would fail.
    QApplication::setActiveWindow(form.get());
    slider->setFocus(); // chosen by a click
    ASSERT_TRUE(slider->hasFocus());
    wheel(slider, 3);
    EXPECT_NE(slider->value(), 50);

    QComboBox* monitors = form->PanelImages->cbMonitor;
    ASSERT_GE(monitors->count(), 2);
    const int chosen = monitors->currentIndex();
    // A combo box steps to the next item on a downward wheel, so from the first item it scrolls
    // down and otherwise up: either way there is another display to land on.
    wheel(monitors, chosen == 0 ? -1 : 1); // towards another display
    EXPECT_EQ(monitors->currentIndex(), chosen);
}

TEST_F(ShowSafety, NamesAreShownAsTheyAreNeverAsMarkup)
{
    // The folder and file carry leading numbers and tags; the expectations below show the numbers
    // dropped and the tags kept as literal text.
    show.tone(S("3 Akt <i>druhý/01 <b>Tón.wav"));
    open();
    QLabel* header = nullptr;
    for (QLabel* l : form->SoundsFlowLayout->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->text().contains(S("druhý"))) header = l;
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), S("Akt <i>druhý"));
    EXPECT_EQ(header->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->sounds().buttons()[0]->text(), S("<b>Tón"));

    // The variable is cleared so this one report really opens a box, and set again at once so
    // later code stays quiet.
    qunsetenv("OZV_QUIET_ERRORS");
    form->reportError(S("Cannot decode the picture \"<i>x</i>.png\""));
    qputenv("OZV_QUIET_ERRORS", "1");
    const auto boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    // Closing and processing events keeps this box out of the tests that follow.
    boxes[0]->close();
    QApplication::processEvents();
}

TEST_F(ShowSafety, ASettingsFileThatCannotBeWrittenKeepsOneBox)
{
    open();
    qunsetenv("OZV_QUIET_ERRORS");
    // Six failures of the same kind, one per simulated minute: the expectation below shows a
    // single box remaining, carrying the latest text "(5)".
    for (int minute = 0; minute < 6; ++minute)
        form->reportSettingsError(S("Cannot create file \"x\". Disk full (%1)").arg(minute));
    form->reportError(S("another error")); // a different error gets a box of its own
    qputenv("OZV_QUIET_ERRORS", "1");
    const auto boxes = openBoxes();
    QStringList texts;
    for (QMessageBox* b : boxes)
        texts << b->text();
    texts.sort();
    EXPECT_EQ(texts,
              QStringList({S("Cannot create file \"x\". Disk full (5)"), S("another error")}));
    for (QMessageBox* b : boxes)
        b->close();
    QApplication::processEvents();
}

TEST_F(ShowSafety, LongNamesKeepTheEndThatTellsThemApart)
{
    // The first two names differ only in their last characters, and the third has no space to
    // break at, so captions must be elided from the middle and not from the end.
    const char* names[] = {
        "door_slam_heavy_wooden_interior_01", "door_slam_heavy_wooden_interior_02",
        "a_very_long_name_without_any_space_that_needs_more_lines_than_fit_07", "Gong"};
    for (const char* n : names) {
        show.tone(QString::fromUtf8(n) + S(".wav"));
        show.picture(QString::fromUtf8(n) + S(".png"));
    }
    open();
    loadThumbnails();
    QList<TBoardButton*> all;
    for (TBoardButton* b : form->sounds().buttons())
        all << b;
    for (int i = 0; i < form->PanelImages->ImagesFlowLayout->childCount(); ++i)
        if (auto* b = qobject_cast<TBoardButton*>(form->PanelImages->ImagesFlowLayout->childAt(i)))
            all << b;
    ASSERT_EQ(all.size(), 8);
    QSet<QString> seen;
    for (TBoardButton* b : all) {
        const QStringList lines = b->captionLines();
        const QString drawn = lines.join(u' ');
        const QString name = b->text();
        // Every line fits the button, and the lines fit its height.
        for (const QString& line : lines)
            EXPECT_LE(b->fontMetrics().horizontalAdvance(line), b->width()) << line.toStdString();
        EXPECT_LE(lines.size() * b->fontMetrics().lineSpacing(), b->height())
            << drawn.toStdString();
        // Both ends stay; what is left out is marked.
        EXPECT_TRUE(lines.last().endsWith(name.right(2))) << drawn.toStdString();
        EXPECT_TRUE(lines.first().startsWith(name.left(2))) << drawn.toStdString();
        // Names here have no spaces, so taking the joining spaces out again gives back the full
        // name unless something was cut, and a cut must show an ellipsis.
        if (QString(drawn).remove(u' ') != name) {
            EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
        }
        // Each name is used for both a sound and a picture, so the key carries "s" or "p" to let
        // the pair with the same caption through.
        EXPECT_FALSE(
            seen.contains(drawn + (b->parentWidget() == form->SoundsFlowLayout ? S("s") : S("p"))))
            << drawn.toStdString();
        seen << drawn + (b->parentWidget() == form->SoundsFlowLayout ? S("s") : S("p"));
    }
    EXPECT_EQ(form->sounds().buttons().last()->captionLines(), QStringList{S("Gong")});
}

TEST_F(ShowSafety, QuittingMidCueAsksFirstAndNoKeepsTheShowGoing)
{
    show.tone(S("a.wav"), 5);
    show.tone(S("b.wav"), 5);
    open();
    // Nothing plays, nothing on stage: the window closes as before, without a question.
    {
        TMainForm& idle = *form;
        EXPECT_TRUE(idle.close());
        EXPECT_TRUE(questions.isEmpty());
        idle.show();
    }
    form->sounds().buttons()[0]->click();
    form->sounds().buttons()[1]->click();
    // `answer` is what the fixture replies to the next question asked; false means the operator
    // refused to quit.
    answer = false;
    EXPECT_FALSE(form->close()); // the title bar's X, answered no
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], S("Opravdu ukončit? Hrají 2 zvuky."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->sounds().playing().size(), 2);
    // A signal ends it without asking.
    form->quitWithoutAsking();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(ShowSafety, TheChooserOpensOnTheShowAndAnotherFolderAsksWhileSoundsPlay)
{
    show.tone(S("a.wav"), 5);
    TempFolder other;
    other.tone(S("b.wav"), 1);
    open();
    QString openedOn;
    // Runs when the chooser appears: it records the folder the chooser started in, then picks the
    // other folder and accepts, as an operator would.
    form->FolderDlg->onShown = [&](QDialog* d) {
        openedOn = form->FolderDlg->Directory();
        static_cast<TFolderChooser*>(d)->selectFolder(other.path());
        d->accept();
    };
    form->sounds().buttons()[0]->click();
    answer = false;
    // The first attempt is refused at the question, so the old show and its playing sound must
    // remain.
    form->EllipsesEditButtonClick();
    waitForBoards();
    // The chooser starts in the current show's folder, given with a trailing slash.
    EXPECT_EQ(openedOn, show.path() + u'/');
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], S("Hraje 1 zvuk. Otevřít jinou složku a zastavit je?"));
    EXPECT_EQ(form->sounds().buttons()[0]->text(), S("a")); // kept, still playing
    EXPECT_EQ(form->sounds().playing().size(), 1);
    answer = true;
    form->EllipsesEditButtonClick();
    waitForBoards();
    EXPECT_EQ(form->sounds().buttons()[0]->text(), S("b"));
    EXPECT_TRUE(form->sounds().playing().isEmpty());
}

TEST_F(ShowSafety, TheOutputListStaysWhereItIsWhenTheReadyCountGoes)
{
    show.tone(S("a.wav"));
    open();
    QWidget* combo = form->findChild<QWidget*>(S("AudioDevice"));
    ASSERT_NE(combo, nullptr);
    QLabel& ready = form->readyCounter();
    // A long ready text makes the counter wide, so if the counter took room from the row, hiding
    // it would shift the output list sideways.
    ready.setText(S("Připraveno 12/300"));
    ready.show();
    QApplication::processEvents();
    const int before = combo->mapTo(form.get(), QPoint(0, 0)).x();
    ready.hide();
    QApplication::processEvents();
    EXPECT_EQ(combo->mapTo(form.get(), QPoint(0, 0)).x(), before);
}
