// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// TMainForm: the operator's window. It lays out the folder strip and the sound board beside the
// picture panel, opens and saves the settings, and wires the parts together: the sound board,
// the picture panel and list, the monitor list, the picture window, the keyboard control and
// the folder chooser. GUI thread only.

#include "FlowLayout.h"
#include "IniStore.h"
#include "KeyMapping.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QMessageBox;
class QTimer;
class QPushButton;

namespace ozv {
namespace audio {
class AudioEngine;
}
class DisplaySource;
class TFolderDialog;
class TFolderScanner;
class TFolderWatch;
struct FolderScan;
class TImageForm;
class TKeyboardControl;
class TLoudnessMatch;
class TMasterStrip;
class TMonitorList;
class TNowPlayingBand;
class TOutputSelector;
class TReadyCounter;
class TRemoteControl;
class TRemoteStatus;
class TUnplayableNote;
class TPictureBoard;
class TPicturePanel;
class TScrollBox;
class TSettingsSaver;
class TSoundBoard;

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Ozvenka (1.0.3)");

    /// Opens the settings file at `settingsPath`; throws IniLoadError when it cannot be read.
    /// `startFolder`, when given, is opened instead of the stored folder.
    TMainForm(audio::AudioEngine& engine, const DisplaySource& displays,
              const QString& settingsPath, const QString& startFolder = QString(),
              QWidget* parent = nullptr);
    ~TMainForm() override;

    // Components of the layout.
    QWidget* PanelSounds;
    QWidget* PanelSoundControls;
    QLineEdit* FolderEdit;
    QAction* ClearEditButton;
    QAction* EllipsesEditButton;
    QPushButton* VolumesResetBtn;
    QPushButton* StopAllBtn;
    QPushButton* m_pauseAll = nullptr; // "Pozastavit vše"
    TScrollBox* SoundsScrollBox;
    TFlowLayout* SoundsFlowLayout;
    /// The picture side: the monitor list, the effect icon and menu, the picture list and the
    /// split's handle (`ImagesSplitter`) are its components.
    TPicturePanel* PanelImages;
    TFolderDialog* FolderDlg;

    IniStore& settings() { return *FSettings; }
    TSoundBoard& sounds() { return *m_sounds; }
    TPictureBoard& pictures() { return *m_pictures; }
    TMonitorList& monitors() { return *m_monitors; }
    TSettingsSaver& saver() { return *m_saver; }
    /// The picture window: made with the main window, opened the first time the picture panel
    /// shows (until then it is not on any display and takes no picture).
    TImageForm* imageForm() const { return m_imageForm.get(); } // never null
    TNowPlayingBand& nowPlaying() { return *m_nowPlaying; }
    TOutputSelector& output() { return *m_output; }
    TReadyCounter& readyCounter() { return *m_ready; }
    TUnplayableNote& unplayableNote() { return *m_unplayable; }
    TRemoteControl& remote() { return *m_remote; }
    TRemoteStatus& remoteStatus() { return *m_remoteStatus; }
    TMasterStrip& master() { return *m_master; }
    TLoudnessMatch& loudness() { return *m_loudness; }
    /// Waits for the stored show folder while it is not there.
    TFolderWatch& folderWatch() { return *m_folderWatch; }
    bool initialized() const { return FInitialized; }

    void SaveSettings();
    /// Writes the settings file at once, after a write under way; false with `error` set when
    /// it fails.
    bool writeSettingsNow(QString* error);
    /// Read `AFolder` in the background and rebuild the board, or the picture list, when it
    /// has answered (the old one stays until then).
    void UpdateSoundButtons(const QString& AFolder);
    void UpdateImageList(const QString& AFolder);
    /// A board's folder is being read.
    bool scanning() const;
    TFolderScanner& soundScanner() { return *m_soundScan; }
    TFolderScanner& pictureScanner() { return *m_pictureScan; }
    /// Follows displays being connected, disconnected, moved or resized.
    void DisplaysChanged();
    void UpdateSoundsHeight();
    void UpdateImagesHeight();
    void ClearEditButtonClick();
    void EllipsesEditButtonClick();
    void VolumesResetBtnClick();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    void FormKeyDown(QObject* sender, KeyArgs& args);
    /// Whether the window may close now (no thumbnail is being loaded).
    bool FormCloseQuery() const;

    /// Asks the operator before the volume reset; replaceable (tests answer it themselves).
    std::function<bool()> confirmReset;
    /// Asks the operator a yes/no question whose safe answer is no (the default): before
    /// quitting mid-cue and before another folder stops what plays. Replaceable (tests).
    std::function<bool(const QString& question)> confirm;
    /// Closes the window without asking (signals).
    void quitWithoutAsking();
    /// Called when the write of the settings as the window is destroyed fails (the error is
    /// on stderr then).
    std::function<void()> finalWriteFailed;
    /// Shows an error to the operator without stopping the show.
    void reportError(const QString& message);
    /// The same for a settings file that cannot be written: one box, its text kept current.
    void reportSettingsError(const QString& message);
    QString lastError() const { return m_lastError; }

signals:
    /// The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildLayout();
    void FormShow();
    void updatePicturePanel();
    /// Shows in the band what the picture monitor shows now.
    void updateStage();
    void watchDisplays();
    void showErrorBox(const QString& message, QPointer<QMessageBox>* reuse);
    bool pictureOnStage() const;
    // What is done when the folder asked for at start-up is not there.
    enum class Missing { Clear, StartFolder, StoredFolder };
    void openShow(const QString& folder, Missing missing);
    void openStoredShow();
    void folderMissing(const QString& folder, Missing missing);
    void folderSlow(const QString& folder);
    void soundsScanned(const FolderScan& scan);
    void picturesScanned(const FolderScan& scan);

    audio::AudioEngine& m_engine;
    const DisplaySource& m_displays;
    std::unique_ptr<IniStore> FSettings;
    std::unique_ptr<TSettingsSaver> m_saver;
    TSoundBoard* m_sounds = nullptr;
    TMonitorList* m_monitors = nullptr;
    TPictureBoard* m_pictures = nullptr;
    TNowPlayingBand* m_nowPlaying = nullptr;
    TOutputSelector* m_output = nullptr;
    TReadyCounter* m_ready = nullptr;
    TUnplayableNote* m_unplayable = nullptr;
    TRemoteControl* m_remote = nullptr;
    TRemoteStatus* m_remoteStatus = nullptr;
    void buildSoundPanel(QHBoxLayout* root);
    /// The master strip, matched loudness and the double-press guard, wired to the boards.
    void wireShowTools(const std::function<void()>& save);
    TMasterStrip* m_master = nullptr;
    TLoudnessMatch* m_loudness = nullptr;
    TFolderWatch* m_folderWatch = nullptr;
    TFolderScanner* m_soundScan = nullptr;
    TFolderScanner* m_pictureScan = nullptr;
    Missing m_missing = Missing::Clear;
    QString m_storedFolder;
    std::unique_ptr<TKeyboardControl> m_keys;
    std::unique_ptr<TImageForm> m_imageForm;
    QString m_startFolder;
    bool FInitialized = false;
    bool m_shown = false;
    // A close put off for thumbnails being decoded: it is tried again when one is reported and
    // every quarter second (a decode that comes to hang in its file counts as stuck only after a
    // while, and nothing signals that).
    QTimer* m_closeWhenIdle = nullptr;
    bool m_quitConfirmed = false; // the close was confirmed, or comes from a signal
    QString m_lastError;
    QPointer<QMessageBox> m_settingsErrorBox;
    QPointer<QMessageBox> m_slowFolderBox;
    QTimer* m_displaysSettle = nullptr; // one refresh for a burst of display events
};

} // namespace ozv
