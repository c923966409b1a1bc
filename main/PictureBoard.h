// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The picture list: one thumbnail button per picture file, grouped like the sounds, with F-key
// badges on the first picture of the first 12 groups; showing a picture on the picture monitor
// (ShowPicture), and the glide that brings the chosen button into view. GUI thread only.

#include "FolderScanner.h"
#include "PictureButton.h"
#include "ScrollBox.h"
#include "ThumbnailLoader.h"

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <unordered_map>

namespace ozv {
class TImageForm;
class TMonitorList;

class TPictureBoard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFKeyCount = 12;

    TPictureBoard(TScrollBox* box, TMonitorList& monitors, TImageForm& imageForm,
                  KeyDownHandler keyDown, QObject* parent = nullptr);

    /// Rebuilds the list from `scan` (read in the background); stepping starts afresh.
    void rebuild(const FolderScan& scan);

    /// Shows the picture of `button` (pressed) or blanks the picture monitor, without waiting
    /// for a decode: FActiveImage is the chosen picture at once, the pressed button is the one
    /// on the monitor. A picture that cannot be decoded is reported by `failed`.
    void ShowPicture(TPictureButton* button, bool pressed);
    /// While the monitor is black after a picture was on it (stepped off a group's end, or
    /// Escape), how the operator gets back: "Zpět: F2" for the group of the picture shown
    /// last, "Zpět: klepnutím na obrázek" for a group without an F-key; empty otherwise.
    /// The stepping keys do nothing from black; this says what does.
    QString wayBack() const;
    void ImageButtonClick(TPictureButton* button);
    /// Picture button `n` (from 1, in board order), or null; and the number of a button.
    TPictureButton* pictureNumber(int n) const;
    int numberOf(const TPictureButton* button) const;
    /// Steps to the next (or previous) picture of the chosen one's group, as the stepping keys
    /// do; from black it does nothing.
    void step(bool forward);
    /// F1..F12 (`fkey` 1..12): the picture that carries the key's badge, the first of that
    /// group; the monitor goes black when it is shown already, or when the group has none (its
    /// pictures could not be decoded). The index moves even without a picture window.
    void showFKey(int fkey);
    void ImagesScrollTimer();

    TFlowLayout* board() const { return m_box->board(); }
    TScrollBox* scrollBox() const { return m_box; }
    TThumbnailLoader& loader() { return m_loader; }
    int threads() const { return FThreads.load(); }
    /// Pictures whose thumbnail is made (those whose decode is still under way are not), and
    /// all pictures of the board.
    std::pair<int, int> readiness() const;
    double scrollTarget() const { return m_scrollTarget; }
    QTimer* scrollTimer() { return &ImagesScroll; }

    int FActiveImage = -1;
    bool FPictureShowing = false;

signals:
    /// A picture could not be shown; the message is for the operator.
    void failed(const QString& message);
    /// Picture `number` (from 1) was chosen for the monitor, or (0) the monitor was blanked.
    void chosen(int number);

private:
    void createGroup(const QString& groupName, const QStringList& files, int& counter);
    void requestThumbnail(TPictureButton* button);
    void thumbnailDecoded(quint64 id, const QImage& thumbnail);
    void scrollIntoView();
    void prefetchNeighbours();
    void pressOnly(QAbstractButton* shown);
    int pressedIndex() const;

    TScrollBox* m_box;
    TMonitorList& m_monitors;
    TImageForm& m_imageForm;
    KeyDownHandler m_keyDown;
    std::atomic<int> FThreads{0};
    TThumbnailLoader m_loader;
    QTimer ImagesScroll;
    double m_scrollTarget = 0;
    QPointer<TPictureButton> m_lastShown; // the picture that was on the monitor last
    std::unordered_map<quint64, QPointer<TPictureButton>> m_requests; // thumbnails asked for
    quint64 m_lastRequest = 0;
};

} // namespace ozv
