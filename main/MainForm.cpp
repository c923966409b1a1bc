// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "MainForm.h"

#include "AudioEngine.h"
#include "Displays.h"
#include "FileAccess.h"
#include "FolderDialog.h"
#include "FolderScanner.h"
#include "FolderWatch.h"
#include "ImageForm.h"
#include "KeyRepeatFilter.h"
#include "KeyboardControl.h"
#include "KeyboardLayout.h"
#include "LoudnessMatch.h"
#include "MasterStrip.h"
#include "MediaPlayer.h"
#include "MediaScan.h"
#include "MonitorList.h"
#include "NowPlayingBand.h"
#include "OutputSelector.h"
#include "Phrases.h"
#include "PictureBoard.h"
#include "PictureButton.h"
#include "PicturePanel.h"
#include "ReadyCounter.h"
#include "RemoteControl.h"
#include "RemoteDialog.h"
#include "ScrollBox.h"
#include "SettingsKeys.h"
#include "SettingsSaver.h"
#include "SoundBoard.h"
#include "SoundButton.h"
#include "SplitRules.h"
#include "SplitterHandle.h"
#include "UnplayableNote.h"
#include "WindowKey.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace ozv {

namespace {

QPixmap ellipsisIcon()
{
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QApplication::palette().color(QPalette::Text));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(8.0 + 6 * i, 14.0), 1.8, 1.8);
    return pm;
}

} // namespace

TMainForm::TMainForm(audio::AudioEngine& engine, const DisplaySource& displays,
                     const QString& settingsPath, const QString& startFolder, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_displays(displays), m_startFolder(startFolder)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    resize(816, 487);

    // Creation: the settings store, the picture window (opened when the picture panel first
    // shows), the layout, the display under the window, the effect menu.
    FSettings = std::make_unique<IniStore>(settingsPath);
    m_saver = std::make_unique<TSettingsSaver>(
        *FSettings, [this](const QString& m) { reportSettingsError(m); });
    auto keyDown = [this](QObject* sender, KeyArgs& args) { FormKeyDown(sender, args); };
    auto save = [this] { SaveSettings(); };
    m_imageForm = std::make_unique<TImageForm>(*FSettings, m_displays, this);
    connect(m_imageForm.get(), &TImageForm::stageChanged, this, &TMainForm::updateStage);
    buildLayout();
    m_sounds = new TSoundBoard(SoundsFlowLayout, *FSettings, m_engine, save, keyDown, this);
    auto* layout = new TKeyboardLayout(this);
    m_sounds->setNumberRow(layout->numberRow());
    connect(layout, &TKeyboardLayout::changed, m_sounds, &TSoundBoard::setNumberRow);
    m_monitors = new TMonitorList(
        PanelImages->cbMonitor, *FSettings, m_displays, [this] { return frameGeometry(); },
        *m_imageForm, save, this);
    m_pictures =
        new TPictureBoard(PanelImages->ImagesScrollBox, *m_monitors, *m_imageForm, keyDown, this);
    connect(m_pictures, &TPictureBoard::failed, this, &TMainForm::reportError);
    m_nowPlaying = new TNowPlayingBand(*m_sounds, PanelSounds);
    static_cast<QVBoxLayout*>(PanelSounds->layout())->insertWidget(1, m_nowPlaying);
    connect(StopAllBtn, &QPushButton::clicked, m_sounds, &TSoundBoard::StopAllPressed);
    connect(m_pauseAll, &QPushButton::clicked, m_sounds, &TSoundBoard::PauseAllPressed);
    m_output = new TOutputSelector(
        m_engine, *FSettings, save, [this](const QString& m) { reportError(m); }, SoundsScrollBox);
    PanelSounds->layout()->addWidget(m_output);
    // The banner of a press not heard: a row above the board, over none of it.
    {
        auto* column = static_cast<QVBoxLayout*>(PanelSounds->layout());
        column->insertWidget(column->indexOf(SoundsScrollBox), m_output->banner());
    }
    connect(m_sounds, &TSoundBoard::started, m_output, &TOutputSelector::soundStarted);
    m_ready = new TReadyCounter([this] {
        const auto [soundsReady, sounds] = m_sounds->readiness();
        const auto [picturesReady, pictures] = m_pictures->readiness();
        return std::pair{soundsReady + picturesReady, sounds + pictures};
    });
    m_output->addAtStart(m_ready);
    m_unplayable = new TUnplayableNote;
    m_output->addAtStart(m_unplayable);
    connect(m_sounds, &TSoundBoard::rebuilt, this,
            [this] { m_unplayable->setFiles(m_sounds->unplayable()); });
    connect(PanelImages->cbMonitor, &QComboBox::currentIndexChanged, this, &TMainForm::updateStage);
    connect(m_monitors, &TMonitorList::placed, this, &TMainForm::updateStage);
    m_keys = std::make_unique<TKeyboardControl>(*m_sounds, *m_pictures,
                                                [this](const QString& m) { reportError(m); });
    m_remote = new TRemoteControl(
        *m_sounds, *m_pictures, *FSettings, [this](const QString& m) { reportError(m); }, this);
    m_remoteStatus = new TRemoteStatus(*m_remote, *FSettings, save);
    m_output->addAtStart(m_remoteStatus);
    wireShowTools(save);
    PanelImages->CreateEffectMenu();
    m_monitors->DisplayChanged.start();
    watchDisplays();
    // The repeat filter, installed last, sees every key first: a held Space stops once.
    qApp->installEventFilter(
        new TWindowKey(this, Qt::Key_Space, [this] { m_sounds->StopAllPressed(); }));
    qApp->installEventFilter(
        new TWindowKey(this, Qt::Key_Pause, [this] { m_sounds->PauseAllPressed(); }));
    qApp->installEventFilter(new TKeyRepeatFilter(this)); // a held key counts once

    confirm = [this](const QString& question) {
        QMessageBox box(QMessageBox::Question, windowTitle(), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        // Enter and Escape keep the show going.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    // The session ends (logout, shutdown): the window goes without a question.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_quitConfirmed = true; });
    confirmReset = [this] {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        QStringLiteral("Obnovit hlasitost u všech souborů?"),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        // Enter must not erase every stored volume: an operator presses it for the next
        // picture. The answer that changes nothing is the default.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        return answer == QMessageBox::Ok || answer == QMessageBox::Yes ||
               answer == QMessageBox::YesToAll;
    };
}

void TMainForm::wireShowTools(const std::function<void()>& save)
{
    // The master level in a row of its own above the output's.
    m_master = new TMasterStrip(m_engine, *FSettings, save, PanelSounds);
    auto* column = static_cast<QVBoxLayout*>(PanelSounds->layout());
    column->insertWidget(column->indexOf(m_output), m_master);
    connect(m_sounds, &TSoundBoard::playingChanged, m_master,
            [this] { m_master->setPlaying(!m_sounds->playing().isEmpty()); });
    m_sounds->setDoublePressGuard(m_master->doublePressGuard());
    connect(m_master, &TMasterStrip::doublePressGuardChanged, m_sounds,
            &TSoundBoard::setDoublePressGuard);
    connect(m_remote, &TRemoteControl::masterLevelAsked, m_master, &TMasterStrip::setLevelDb);
    m_loudness = new TLoudnessMatch(*m_sounds, std::make_shared<LoudnessCache>(), this);
    m_loudness->setTarget(
        FSettings->ReadFloat(keys::Application, keys::LoudnessTarget, keys::LoudnessTargetDefault));
    m_loudness->setEnabled(m_master->matchLoudness());
    connect(m_master, &TMasterStrip::matchLoudnessChanged, m_loudness, &TLoudnessMatch::setEnabled);
    // Measured once every cue is ready: never in the way of the heads' decoding.
    connect(m_ready, &TReadyCounter::allReady, m_loudness, &TLoudnessMatch::analyse);
}

TMainForm::~TMainForm()
{
    // Stop the show before anything is freed, then write the settings once more.
    m_sounds->StopAllSounds();
    SoundsFlowLayout->clearChildren();
    PanelImages->ImagesFlowLayout->clearChildren();
    m_imageForm.reset();
    QString error;
    if (!writeSettingsNow(&error)) {
        std::fprintf(stderr, "ozvenka: %s\n", qUtf8Printable(error));
        if (finalWriteFailed) finalWriteFailed();
    }
}

namespace {
// A button of the sound strip: 160 wide, as tall as the folder box, never taking the focus
// (the keys belong to the show); `fill`/`pressed`: a bold white caption on that colour.
QPushButton* stripButton(const QString& text, const QString& name, int height, QWidget* parent,
                         const char* fill = nullptr, const char* pressed = nullptr)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(160, height);
    if (fill)
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: "
                                        "bold; font-size: 12pt; border: 1px solid white; "
                                        "border-radius: 3px; } QPushButton:pressed { background: "
                                        "%2; }")
                             .arg(QLatin1String(fill), QLatin1String(pressed)));
    return b;
}
} // namespace

void TMainForm::buildLayout()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(split::kMinClientWidth, split::kMinWindowHeight);
    buildSoundPanel(root);
    PanelImages = new TPicturePanel(
        *FSettings, *m_imageForm, [this] { SaveSettings(); }, this);
    connect(PanelImages->ImagesScrollBox, &TScrollBox::resized, this,
            &TMainForm::UpdateImagesHeight);
    root->addWidget(PanelImages->ImagesSplitter);
    root->addWidget(PanelImages);

    m_soundScan = new TFolderScanner(TFolderScanner::Kind::Sounds, this);
    m_pictureScan = new TFolderScanner(TFolderScanner::Kind::Pictures, this);
    connect(m_soundScan, &TFolderScanner::scanned, this, &TMainForm::soundsScanned);
    connect(m_pictureScan, &TFolderScanner::scanned, this, &TMainForm::picturesScanned);
    connect(m_soundScan, &TFolderScanner::slow, this, &TMainForm::folderSlow);
    connect(m_pictureScan, &TFolderScanner::slow, this, &TMainForm::folderSlow);
    m_folderWatch = new TFolderWatch(this);
    connect(m_folderWatch, &TFolderWatch::appeared, this, [this](const QString& folder) {
        UpdateSoundButtons(folder);
        UpdateImageList(folder);
    });

    FolderDlg = new TFolderDialog(this);
    FolderDlg->setObjectName(QStringLiteral("FolderDlg"));
    FolderDlg->setCaption(QStringLiteral("Zvukové soubory"));
    FolderDlg->setTitle(
        QStringLiteral("Vyberte základní složku se zvukovými soubory. Podsložky vytvoří skupiny."));
    FolderDlg->setOptions(optionBit(fdoNewDialogStyle));
    FolderDlg->setDialogX(0);
    FolderDlg->setDialogY(0);
}

void TMainForm::buildSoundPanel(QHBoxLayout* root)
{
    PanelSounds = new QWidget(this);
    PanelSounds->setObjectName(QStringLiteral("PanelSounds"));
    auto* soundsLayout = new QVBoxLayout(PanelSounds);
    soundsLayout->setContentsMargins(0, 0, 0, 0);
    soundsLayout->setSpacing(0);

    PanelSoundControls = new QWidget(PanelSounds);
    PanelSoundControls->setObjectName(QStringLiteral("PanelSoundControls"));
    PanelSoundControls->setFixedHeight(48);
    auto* strip = new QHBoxLayout(PanelSoundControls);
    strip->setContentsMargins(8, 8, 8, 8);
    strip->setSpacing(8);
    FolderEdit = new QLineEdit(PanelSoundControls);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    FolderEdit->setReadOnly(true);
    FolderEdit->setFocusPolicy(Qt::NoFocus);
    FolderEdit->setFixedHeight(32);
    FolderEdit->setPlaceholderText(
        QStringLiteral("Stiskněte tlačítko pro výběr složky zvukových souborů"));
    // Trailing actions stand right to left in the order they are added: "…" at the right end,
    // the clear button before it.
    EllipsesEditButton = FolderEdit->addAction(QIcon(ellipsisIcon()), QLineEdit::TrailingPosition);
    EllipsesEditButton->setObjectName(QStringLiteral("EllipsesEditButton"));
    ClearEditButton = FolderEdit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                            QLineEdit::TrailingPosition);
    ClearEditButton->setObjectName(QStringLiteral("ClearEditButton"));
    ClearEditButton->setVisible(false);
    connect(ClearEditButton, &QAction::triggered, this, &TMainForm::ClearEditButtonClick);
    connect(EllipsesEditButton, &QAction::triggered, this, &TMainForm::EllipsesEditButtonClick);
    strip->addWidget(FolderEdit, 1);
    // Silences the show at once (Space does the same from anywhere in the window); the
    // folder and the board stay.
    StopAllBtn = stripButton(QStringLiteral("Zastavit vše"), QStringLiteral("StopAllBtn"),
                             FolderEdit->height(), PanelSoundControls, "#B3261E", "#7A1A14");
    strip->addWidget(StopAllBtn);
    // Holds every playing sound where it is (the Pause key does the same); a second press
    // takes them up again.
    m_pauseAll = stripButton(QStringLiteral("Pozastavit vše"), QStringLiteral("PauseAllBtn"),
                             FolderEdit->height(), PanelSoundControls, "#4A2370", "#2F1648");
    strip->addWidget(m_pauseAll);
    VolumesResetBtn =
        stripButton(QStringLiteral("Obnovit hlasitost"), QStringLiteral("VolumesResetBtn"),
                    FolderEdit->height(), PanelSoundControls);
    connect(VolumesResetBtn, &QPushButton::clicked, this, &TMainForm::VolumesResetBtnClick);
    strip->addWidget(VolumesResetBtn);
    soundsLayout->addWidget(PanelSoundControls);

    SoundsScrollBox = new TScrollBox(PanelSounds);
    SoundsScrollBox->setObjectName(QStringLiteral("SoundsScrollBox"));
    SoundsFlowLayout = SoundsScrollBox->board();
    SoundsFlowLayout->setObjectName(QStringLiteral("SoundsFlowLayout"));
    connect(SoundsScrollBox, &TScrollBox::resized, this, &TMainForm::UpdateSoundsHeight);
    soundsLayout->addWidget(SoundsScrollBox, 1);
    root->addWidget(PanelSounds, 1);
}

void TMainForm::SaveSettings()
{
    m_saver->SaveSettings();
}

bool TMainForm::writeSettingsNow(QString* error)
{
    return m_saver->writeNow(error);
}

void TMainForm::reportError(const QString& message)
{
    showErrorBox(message, nullptr);
}

void TMainForm::reportSettingsError(const QString& message)
{
    // However long the file cannot be written, the operator has one box about it.
    showErrorBox(message, &m_settingsErrorBox);
}

void TMainForm::showErrorBox(const QString& message, QPointer<QMessageBox>* reuse)
{
    m_lastError = message;
    if (QApplication::platformName() == u"offscreen" &&
        qEnvironmentVariableIsSet("OZV_QUIET_ERRORS"))
        return;
    if (reuse && *reuse) {
        (*reuse)->setText(message);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText); // file names are shown as they are, never as markup
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating); // the keys stay with the show
    box->setWindowModality(Qt::NonModal);
    box->show();
    if (reuse) *reuse = box;
}

// ---- Start-up -----------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    PanelImages->startSplit();
    // The folders are looked at in the background (a share that hangs freezes nothing); what
    // happens when one is not there is decided when the answer comes (folderMissing).
    const QString stored = FSettings->ReadString(keys::Application, keys::Folder, QString());
    m_storedFolder = stored;
    if (!m_startFolder.isEmpty())
        openShow(m_startFolder, Missing::StartFolder);
    else
        openStoredShow();
    m_remote->applySettings(); // control from outside, when it is set up
    FInitialized = true;
}

void TMainForm::openStoredShow()
{
    if (m_storedFolder.isEmpty())
        openShow(QDir::currentPath(), Missing::Clear); // nothing stored: the working folder
    else
        openShow(m_storedFolder, Missing::StoredFolder);
}

void TMainForm::openShow(const QString& folder, Missing missing)
{
    UpdateSoundButtons(folder);
    UpdateImageList(folder);
    m_missing = missing;
}

void TMainForm::folderMissing(const QString& folder, Missing missing)
{
    if (missing == Missing::StartFolder) {
        // A mistyped folder must not replace the show that was stored.
        const QString message =
            QStringLiteral("Složka \"%1\" neexistuje. Otevírám naposledy použitou složku.")
                .arg(readableName(folder));
        std::fprintf(stderr, "ozvenka: %s\n", qUtf8Printable(message));
        reportError(message);
        openStoredShow();
        return;
    }
    // The show's stick is not plugged in or its share not mounted yet: the stored folder is
    // kept (never replaced by another) and opens by itself once it is there.
    const QString message =
        QStringLiteral("Složka show \"%1\" není dostupná. Otevře se sama, jakmile bude "
                       "k dispozici.")
            .arg(readableName(folder));
    std::fprintf(stderr, "ozvenka: %s\n", qUtf8Printable(message));
    FolderEdit->setText(folder);
    m_sounds->rebuild(FolderScan{});
    m_pictures->rebuild(FolderScan{});
    m_folderWatch->watch(folder);
    reportError(message);
}

void TMainForm::folderSlow(const QString& folder)
{
    const QString message =
        QStringLiteral("Složka \"%1\" neodpovídá. Dosavadní show zůstává; nová se otevře, "
                       "jakmile složka odpoví.")
            .arg(readableName(folder));
    std::fprintf(stderr, "ozvenka: %s\n", qUtf8Printable(message));
    showErrorBox(message, &m_slowFolderBox);
}

bool TMainForm::scanning() const
{
    return m_soundScan->scanning() || m_pictureScan->scanning();
}

// ---- Boards -------------------------------------------------------------------------------

void TMainForm::UpdateSoundButtons(const QString& AFolder)
{
    m_folderWatch->stop(); // the operator's choice ends a wait for the stored folder
    m_missing = Missing::Clear;
    m_soundScan->scan(AFolder); // the board is rebuilt when the answer comes
}

void TMainForm::soundsScanned(const FolderScan& scan)
{
    if (scan.folder.isEmpty() && !scan.requested.isEmpty() && m_missing != Missing::Clear) {
        folderMissing(scan.requested, std::exchange(m_missing, Missing::Clear));
        return;
    }
    if (m_slowFolderBox) m_slowFolderBox->close();
    const QString& folder = scan.folder;
    if (folder.isEmpty())
        FSettings->DeleteKey(keys::Application, keys::Folder);
    else
        FSettings->WriteString(keys::Application, keys::Folder, folder);
    SaveSettings();
    FolderEdit->setText(folder);
    ClearEditButton->setVisible(!folder.isEmpty());
    m_sounds->rebuild(scan);
    UpdateSoundsHeight();
    m_ready->start();
}

void TMainForm::UpdateImageList(const QString& AFolder)
{
    m_pictureScan->scan(AFolder); // the list is rebuilt when the answer comes
}

void TMainForm::picturesScanned(const FolderScan& scan)
{
    // A folder that is not there is dealt with once, when the sound board's answer comes.
    if (scan.folder.isEmpty() && !scan.requested.isEmpty() && m_missing != Missing::Clear) return;
    m_monitors->UpdateMonitorList();
    m_pictures->rebuild(scan);
    updatePicturePanel();
    m_ready->start();
}

void TMainForm::DisplaysChanged()
{
    // A display connected after the start gets the panel and the picture window; one that
    // goes takes the pictures with it to another display, or parks them.
    m_monitors->DisplaysChanged();
    updatePicturePanel();
    m_monitors->placePictureWindow();
}

void TMainForm::updatePicturePanel()
{
    const bool visible =
        PanelImages->ImagesFlowLayout->childCount() > 0 && m_displays.displays().size() > 1;
    PanelImages->setPanelVisible(visible);
    if (!visible) return;
    if (!m_imageForm->opened()) {
        m_imageForm->open(m_monitors->FDisplay, m_monitors->mainCentre());
        updateStage();
    }
    UpdateImagesHeight();
}

void TMainForm::updateStage()
{
    if (!m_nowPlaying) return;
    TImageForm* form = m_imageForm.get();
    const int display = m_monitors->targetDisplay();
    if (!form->opened() || form->parked() || display < 0) {
        m_nowPlaying->setStage(QImage(), QString()); // no picture monitor
        return;
    }
    const QRect bounds = m_monitors->displayBounds(display);
    const bool black = form->isHidden() || form->showsBlack();
    // The display's own pixels (a scaled display has more than its logical size).
    const QSize pixels = (QSizeF(bounds.size()) * form->devicePixelRatioF()).toSize();
    QString text =
        QStringLiteral("Monitor %1\n%2 × %3").arg(display).arg(pixels.width()).arg(pixels.height());
    if (const QString back = black ? m_pictures->wayBack() : QString(); !back.isEmpty())
        text += u'\n' + back;
    m_nowPlaying->setStage(black ? QImage() : form->targetPicture(), text);
}

void TMainForm::watchDisplays()
{
    m_displaysSettle = new QTimer(this);
    m_displaysSettle->setSingleShot(true);
    m_displaysSettle->setInterval(100);
    connect(m_displaysSettle, &QTimer::timeout, this, [this] {
        if (FInitialized) DisplaysChanged();
    });
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, m_displaysSettle, qOverload<>(&QTimer::start));
        connect(screen, &QScreen::availableGeometryChanged, m_displaysSettle,
                qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        m_displaysSettle->start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, m_displaysSettle, qOverload<>(&QTimer::start));
}

void TMainForm::UpdateSoundsHeight()
{
    SoundsScrollBox->fitBoardHeight();
}
void TMainForm::UpdateImagesHeight()
{
    PanelImages->ImagesScrollBox->fitBoardHeight();
}

void TMainForm::ClearEditButtonClick()
{
    UpdateSoundButtons(QString());
    UpdateImageList(QString());
}

void TMainForm::EllipsesEditButtonClick()
{
    // The chooser opens on the show, so that a stray Enter gives back the show itself.
    if (!FolderEdit->text().isEmpty()) FolderDlg->setDirectory(FolderEdit->text());
    if (!FolderDlg->Execute()) return;
    // Another folder stops every sound: not on one key while the show plays.
    if (const int playing = int(m_sounds->playing().size());
        playing > 0 && !confirm(soundsPlayingText(playing) +
                                QStringLiteral(" Otevřít jinou složku a zastavit je?")))
        return;
    UpdateSoundButtons(FolderDlg->Directory());
    UpdateImageList(FolderDlg->Directory());
}

bool TMainForm::pictureOnStage() const
{
    return m_imageForm->opened() && !m_imageForm->parked() && !m_imageForm->isHidden() &&
           !m_imageForm->showsBlack();
}

void TMainForm::quitWithoutAsking()
{
    m_quitConfirmed = true;
    close();
}

void TMainForm::VolumesResetBtnClick()
{
    m_sounds->VolumesResetBtnClick(confirmReset);
}

// ---- Size and split -----------------------------------------------------------------------

void TMainForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, std::max(AWidth, split::kMinWindowWidth),
                std::max(AHeight, split::kMinWindowHeight));
}

void TMainForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PanelImages->windowResized();
}

// ---- Keys and closing ---------------------------------------------------------------------

void TMainForm::FormKeyDown(QObject* sender, KeyArgs& args)
{
    m_keys->FormKeyDown(sender, args);
}

void TMainForm::keyPressEvent(QKeyEvent* e)
{
    KeyArgs args = keyArgsFrom(*e);
    FormKeyDown(this, args);
    if (args.consumed())
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

bool TMainForm::FormCloseQuery() const
{
    // A decode that hangs in a file that does not answer is not waited for.
    return m_pictures->threads() <= m_pictures->loader().stuck();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // The title bar's X or Alt+F4 in the middle of a cue ends the show only when confirmed;
    // signals and the session's end do not ask.
    if (!m_quitConfirmed) {
        const int playing = int(m_sounds->playing().size());
        const bool stage = pictureOnStage();
        if (playing > 0 || stage) {
            const QString what = playing > 0 ? soundsPlayingText(playing)
                                             : QStringLiteral("Na projektoru je obrázek.");
            if (!confirm(QStringLiteral("Opravdu ukončit? ") + what)) {
                e->ignore();
                return;
            }
            m_quitConfirmed = true; // a close put off for a thumbnail does not ask again
        }
    }
    // Thumbnails not yet begun are not waited for; one being decoded is (it takes a moment),
    // and then the window closes as asked, without being asked again.
    m_pictures->loader().cancelPending();
    m_pictures->loader().applyNow(); // what is decoded is not waited for either
    if (!FormCloseQuery()) {
        if (!m_closeWhenIdle) {
            m_closeWhenIdle = new QTimer(this);
            m_closeWhenIdle->setInterval(250);
            const auto retry = [this] {
                if (m_closeWhenIdle->isActive() && FormCloseQuery()) close();
            };
            connect(m_closeWhenIdle, &QTimer::timeout, this, retry);
            connect(&m_pictures->loader(), &TThumbnailLoader::applied, m_closeWhenIdle, retry);
        }
        m_closeWhenIdle->start();
        e->ignore();
        return;
    }
    if (m_closeWhenIdle) m_closeWhenIdle->stop();
    m_imageForm->hide();
    e->accept();
    emit closed();
}

} // namespace ozv
