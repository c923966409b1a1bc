// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "PictureBoard.h"

#include "BoardGroup.h"
#include "ImageForm.h"
#include "MediaScan.h"
#include "MonitorList.h"
#include "ScrollRules.h"
#include "ThreadRole.h"

#include <QScopedValueRollback>
#include <cmath>

namespace ozv {

TPictureBoard::TPictureBoard(TScrollBox* box, TMonitorList& monitors, TImageForm& imageForm,
                             KeyDownHandler keyDown, QObject* parent)
    : QObject(parent), m_box(box), m_monitors(monitors), m_imageForm(imageForm),
      m_keyDown(std::move(keyDown)), m_loader(FThreads)
{
    ImagesScroll.setObjectName(QStringLiteral("ImagesScroll"));
    ImagesScroll.setInterval(40);
    connect(&ImagesScroll, &QTimer::timeout, this, &TPictureBoard::ImagesScrollTimer);
    connect(&m_loader, &TThumbnailLoader::decoded, this, &TPictureBoard::thumbnailDecoded);
    connect(&m_loader, &TThumbnailLoader::applied, this, [this] { m_box->fitBoardHeight(); });
}

void TPictureBoard::rebuild(const FolderScan& scan)
{
    OZV_GUI_THREAD_ONLY();
    int counter = 0;
    TFlowLayout* flow = board();
    const TFlowLayout::Update update(flow);
    m_loader.cancelPending(); // the old folder's thumbnails are not waited for
    m_requests.clear();
    flow->clearChildren();
    // Stepping starts afresh in the new list (the monitor keeps what it shows until the
    // operator acts).
    FActiveImage = -1;
    for (const MediaGroup& group : scan.groups)
        createGroup(group.name, group.files, counter);
}

void TPictureBoard::createGroup(const QString& groupName, const QStringList& files, int& counter)
{
    TFlowLayout* flow = board();
    addGroupHeader(flow, captionOf(groupName));
    bool first = true;
    for (const QString& file : files) {
        auto* button = new TPictureButton(file, captionOf(baseNameOf(file)));
        button->setKeyDownHandler(m_keyDown);
        connect(button, &QPushButton::clicked, this, [this, button] { ImageButtonClick(button); });
        if (first && counter < kFKeyCount) {
            button->setFKey(counter);
            ++counter;
        }
        first = false;
        flow->addChild(button);
        requestThumbnail(button);
    }
}

void TPictureBoard::requestThumbnail(TPictureButton* button)
{
    // Disabled until its thumbnail is there; a picture that cannot be decoded drops out.
    button->setEnabled(false);
    const quint64 id = ++m_lastRequest;
    m_requests.emplace(id, button);
    m_loader.load(id, button->TagString,
                  QSize(int(std::ceil(double(button->Image()->width()))),
                        int(std::ceil(double(button->Image()->height())))));
}

void TPictureBoard::thumbnailDecoded(quint64 id, const QImage& thumbnail)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end()) return; // asked for by a list rebuilt since
    const QPointer<TPictureButton> button = it->second;
    m_requests.erase(it);
    if (!button) return;
    if (thumbnail.isNull()) {
        delete button.data(); // the picture drops out of the list, with its badge
        return;
    }
    button->Image()->setImage(thumbnail);
    button->setEnabled(true);
}

void TPictureBoard::ImageButtonClick(TPictureButton* button)
{
    try {
        ShowPicture(button, button->isChecked());
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(e.what()));
    }
}

void TPictureBoard::ShowPicture(TPictureButton* button, bool pressed)
{
    OZV_GUI_THREAD_ONLY();
    if (FPictureShowing || !m_imageForm.opened()) return;
    QScopedValueRollback<bool> showing(FPictureShowing, true);

    m_monitors.placePictureWindow();
    TFlowLayout* flow = board();
    emit chosen(button && pressed ? numberOf(button) : 0);
    if (button && pressed) {
        // Stepping goes on from the chosen picture at once; its button is pressed when the
        // picture is on the monitor (at once when it was prepared, else once it is decoded).
        FActiveImage = flow->indexOf(button);
        // A click has pressed the chosen button already: until its picture is there, the
        // pressed one is still what the monitor shows.
        QAbstractButton* onScreen = nullptr;
        for (int i = 0; i < flow->childCount() && !onScreen; ++i)
            if (auto* b = qobject_cast<QAbstractButton*>(flow->childAt(i));
                b && b != button && b->isChecked())
                onScreen = b;
        pressOnly(onScreen);
        prefetchNeighbours();
        m_imageForm.LoadBitmapWhenReady(
            button->TagString,
            [this, shown = QPointer<TPictureButton>(button)](const QString& error) {
                if (!error.isEmpty()) {
                    // The previous picture stays on the monitor, and so does its pressed button.
                    const int chosen = shown ? board()->indexOf(shown) : -1;
                    if (FActiveImage == chosen) FActiveImage = pressedIndex();
                    emit failed(error);
                    return;
                }
                if (!shown) return; // the list was rebuilt meanwhile
                pressOnly(shown);
                m_lastShown = shown;
            });
    } else {
        pressOnly(nullptr);
        FActiveImage = -1;
        m_imageForm.LoadBitmap(QString());
    }
    FPictureShowing = false;
    scrollIntoView();
}

TPictureButton* TPictureBoard::pictureNumber(int n) const
{
    return board()->nthOf<TPictureButton>(n);
}

int TPictureBoard::numberOf(const TPictureButton* button) const
{
    return board()->numberAmong<TPictureButton>(button);
}

void TPictureBoard::step(bool forward)
{
    if (FActiveImage < 0) return;
    // Off either end of a group (a header or the list's end) the monitor goes black.
    TFlowLayout* flow = board();
    FActiveImage += forward ? 1 : -1;
    auto* button = FActiveImage >= 0 && FActiveImage < flow->childCount()
                       ? qobject_cast<TPictureButton*>(flow->childAt(FActiveImage))
                       : nullptr;
    ShowPicture(button, button != nullptr);
}

void TPictureBoard::showFKey(int fkey)
{
    const int tag = TPictureButton::kFirstFKeyTag + fkey - 1;
    TFlowLayout* flow = board();
    FActiveImage = -1;
    for (int i = 0; i < flow->childCount() && FActiveImage < 0; ++i)
        if (auto* b = qobject_cast<TBoardButton*>(flow->childAt(i)); b && b->Tag == tag)
            FActiveImage = i;
    auto* button =
        FActiveImage >= 0 ? qobject_cast<TPictureButton*>(flow->childAt(FActiveImage)) : nullptr;
    ShowPicture(button, button && !button->isChecked());
}

QString TPictureBoard::wayBack() const
{
    if (FActiveImage >= 0 || !m_lastShown) return {};
    // The group's first picture carries its F-key; the group begins after a non-button.
    TFlowLayout* flow = board();
    for (int i = flow->indexOf(m_lastShown); i >= 0; --i) {
        auto* b = qobject_cast<TPictureButton*>(flow->childAt(i));
        if (!b) break;
        if (b->Tag >= TPictureButton::kFirstFKeyTag)
            return QStringLiteral("Zpět: F%1").arg(b->Tag - TPictureButton::kFirstFKeyTag + 1);
    }
    return QStringLiteral("Zpět: klepnutím na obrázek");
}

void TPictureBoard::pressOnly(QAbstractButton* shown)
{
    TFlowLayout* flow = board();
    for (int i = 0; i < flow->childCount(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(flow->childAt(i))) b->setChecked(b == shown);
}

int TPictureBoard::pressedIndex() const
{
    TFlowLayout* flow = const_cast<TPictureBoard*>(this)->board();
    for (int i = 0; i < flow->childCount(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(flow->childAt(i)); b && b->isChecked())
            return i;
    return -1;
}

void TPictureBoard::prefetchNeighbours()
{
    if (!m_imageForm.opened()) return;
    TFlowLayout* flow = board();
    QStringList paths;
    for (int i : {FActiveImage + 1, FActiveImage - 1})
        if (auto* b = qobject_cast<TPictureButton*>(flow->childAt(i))) paths << b->TagString;
    QString current;
    if (auto* b = qobject_cast<TPictureButton*>(flow->childAt(FActiveImage)))
        current = b->TagString;
    m_imageForm.cache().prefetch(paths, m_imageForm.pictureSize(), current);
}

void TPictureBoard::scrollIntoView()
{
    ImagesScroll.stop();
    TFlowLayout* flow = board();
    const double viewTop = m_box->offset();
    double top = 0, bottom = 0;
    if (QWidget* shown = flow->childAt(FActiveImage)) {
        QRect r = shown->geometry();
        if (FActiveImage > 1)
            if (auto* header = qobject_cast<QLabel*>(flow->childAt(FActiveImage - 2)))
                r = r.united(header->geometry());
        top = r.y();
        bottom = r.y() + r.height();
    }
    bottom += 16;
    const double newTop = scroll::targetTop(viewTop, m_box->viewHeight(), top, bottom);
    if (newTop != viewTop) {
        m_scrollTarget = newTop;
        ImagesScroll.start();
    }
}

void TPictureBoard::ImagesScrollTimer()
{
    bool arrived = false;
    const double before = m_box->offset();
    m_box->setOffset(scroll::glideStep(before, m_scrollTarget, &arrived));
    // A target outside the scrolling range is reached as far as the range allows.
    if (arrived || m_box->offset() == before) ImagesScroll.stop();
}

std::pair<int, int> TPictureBoard::readiness() const
{
    int all = 0;
    for (int i = 0; i < board()->childCount(); ++i)
        all += qobject_cast<TPictureButton*>(board()->childAt(i)) ? 1 : 0;
    return {std::max(0, all - threads()), all};
}

} // namespace ozv
