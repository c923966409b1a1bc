// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "PicturePanel.h"

#include "Easing.h"
#include "EffectIcon.h"
#include "ImageForm.h"
#include "IniStore.h"
#include "ScrollBox.h"
#include "SettingsKeys.h"
#include "SplitRules.h"
#include "SplitterHandle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <cmath>

namespace ozv {

TPicturePanel::TPicturePanel(IniStore& settings, TImageForm& imageForm,
                             std::function<void()> saveSettings, QWidget* window)
    : QWidget(window), m_settings(settings), m_imageForm(imageForm),
      m_saveSettings(std::move(saveSettings)), m_window(*window)
{
    setObjectName(QStringLiteral("PanelImages"));
    setFixedWidth(split::kSplitterMinSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PanelImageControls = new QWidget(this);
    PanelImageControls->setObjectName(QStringLiteral("PanelImageControls"));
    PanelImageControls->setFixedHeight(48);
    auto* strip = new QHBoxLayout(PanelImageControls);
    strip->setContentsMargins(0, 8, 8, 8);
    strip->setSpacing(8);
    cbMonitor = new QComboBox(PanelImageControls);
    cbMonitor->setObjectName(QStringLiteral("cbMonitor"));
    cbMonitor->setFixedHeight(32);
    cbMonitor->setFocusPolicy(Qt::NoFocus); // keys stay with the show
    cbMonitor->installEventFilter(this);    // and so does the wheel
    strip->addWidget(cbMonitor, 1);
    EffectImg = new QLabel(PanelImageControls);
    EffectImg->setObjectName(QStringLiteral("EffectImg"));
    EffectImg->setFixedSize(32, 32);
    EffectImg->setPixmap(drawEffectIcon(32 * int(std::ceil(devicePixelRatioF())), Qt::white));
    EffectImg->setScaledContents(true);
    EffectImg->installEventFilter(this);
    strip->addWidget(EffectImg);
    column->addWidget(PanelImageControls);
    ImagesScrollBox = new TScrollBox(this);
    ImagesScrollBox->setObjectName(QStringLiteral("ImagesScrollBox"));
    ImagesFlowLayout = ImagesScrollBox->board();
    ImagesFlowLayout->setObjectName(QStringLiteral("ImagesFlowLayout"));
    column->addWidget(ImagesScrollBox, 1);

    EffectPopupMenu = new QMenu(this);
    EffectPopupMenu->setObjectName(QStringLiteral("EffectPopupMenu"));

    ImagesSplitter = new TSplitterHandle(window);
    connect(ImagesSplitter, &TSplitterHandle::dragged, this, [this](int dx) {
        if (!m_splitStarted || m_resizing) return;
        setPanelImagesWidth(width() - dx);
        PanelImagesResize();
    });
    connect(ImagesSplitter, &TSplitterHandle::released, this,
            &TPicturePanel::ImagesSplitterMouseUp);
    setPanelVisible(false);
}

void TPicturePanel::setPanelVisible(bool visible)
{
    setVisible(visible);
    ImagesSplitter->setVisible(visible);
}

// ---- Effect menu --------------------------------------------------------------------------

void TPicturePanel::CreateEffectMenu()
{
    const int stored = m_settings.ReadInteger(keys::Images, keys::Effect, keys::EffectDefault);
    for (int i = 0; i < kEasingCount; ++i) {
        QAction* item = EffectPopupMenu->addAction(kEasingNames[std::size_t(i)]);
        item->setData(i);
        item->setCheckable(true);
        item->setChecked(i == stored);
        connect(item, &QAction::triggered, this, [this, item] { EffectMenuItemClick(item); });
    }
    m_checkedEffect = stored;
}

void TPicturePanel::syncEffectMenu()
{
    for (QAction* a : EffectPopupMenu->actions())
        a->setChecked(a->data().toInt() == m_checkedEffect);
}

void TPicturePanel::EffectMenuItemClick(QAction* item)
{
    const int index = item ? item->data().toInt() : -1;
    if (!m_imageForm.opened() || !item || index < 0 || index >= kEasingCount) {
        syncEffectMenu(); // nothing changes, not even the check mark
        return;
    }
    m_checkedEffect = index;
    syncEffectMenu();
    m_imageForm.setEffect(index);
    m_settings.WriteInteger(keys::Images, keys::Effect, index);
    m_saveSettings();
}

void TPicturePanel::EffectImgMouseDown(Qt::MouseButton button)
{
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    EffectPopupMenu->popup(EffectImg->mapToGlobal(QPoint(0, EffectImg->height())));
}

bool TPicturePanel::eventFilter(QObject* watched, QEvent* e)
{
    // The wheel over the monitor list must not move the show to another display while the
    // operator scrolls nearby: the list changes by a deliberate click only.
    if (watched == cbMonitor && e->type() == QEvent::Wheel) return true;
    if (watched == EffectImg && e->type() == QEvent::MouseButtonPress)
        EffectImgMouseDown(static_cast<QMouseEvent*>(e)->button());
    return QWidget::eventFilter(watched, e);
}

// ---- Split --------------------------------------------------------------------------------

void TPicturePanel::setPanelImagesWidth(double width)
{
    setFixedWidth(int(std::lround(width)));
    if (m_window.layout()) m_window.layout()->activate();
}

void TPicturePanel::startSplit()
{
    const double free = split::freeWidth(m_window.width());
    if (free > 0) {
        m_splitRatio = float(split::clampRatio(
            m_settings.ReadFloat(keys::Application, keys::Split, keys::SplitDefault)));
        setPanelImagesWidth(split::panelWidth(free, m_splitRatio));
    }
    m_splitStarted = true;
}

void TPicturePanel::windowResized()
{
    if (m_resizing) return;
    const QScopedValueRollback<bool> resizing(m_resizing, true);
    double free = split::freeWidth(m_window.width());
    if (free < 0) {
        m_window.resize(split::kMinClientWidth, m_window.height());
        free = 0;
    }
    setPanelImagesWidth(split::panelWidth(free, m_splitRatio));
}

void TPicturePanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PanelImagesResize();
}

void TPicturePanel::PanelImagesResize()
{
    if (!m_splitStarted || m_resizing) return;
    const QScopedValueRollback<bool> resizing(m_resizing, true);
    const int widest = m_window.width() - split::kSplitterWidth - split::kSoundsMinWidth;
    if (width() < split::kSplitterMinSize)
        setPanelImagesWidth(split::kSplitterMinSize);
    else if (width() > widest)
        setPanelImagesWidth(widest);
}

void TPicturePanel::ImagesSplitterMouseUp(Qt::MouseButton button)
{
    if (!m_splitStarted || button != Qt::LeftButton) return;
    const double free = split::freeWidth(m_window.width());
    if (free <= 0) return;
    m_splitRatio = float(split::ratioFromPanel(width(), free));
    m_settings.WriteFloat(keys::Application, keys::Split, m_splitRatio);
    setPanelImagesWidth(split::panelWidth(free, m_splitRatio));
    m_saveSettings();
}

} // namespace ozv
