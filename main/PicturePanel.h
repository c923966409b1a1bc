// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// TPicturePanel: the picture side of the operator's window (`PanelImages`). Its strip holds the
// monitor list and the effect icon with its menu, under it the picture list; beside it stands
// the handle that moves the split between the sound side and the panel, whose share of the
// free width it keeps and stores. The main window places the panel and the handle, tells it
// when the window is resized and fits the picture list's height (`UpdateImagesHeight`). GUI
// thread only.

#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;

namespace ozv {
class IniStore;
class TFlowLayout;
class TImageForm;
class TScrollBox;
class TSplitterHandle;

class TPicturePanel : public QWidget
{
    Q_OBJECT
public:
    /// `window`: the main window, whose width the split divides; the panel and its handle are
    /// its children.
    TPicturePanel(IniStore& settings, TImageForm& imageForm, std::function<void()> saveSettings,
                  QWidget* window);

    // Components.
    QWidget* PanelImageControls;
    QComboBox* cbMonitor;
    QLabel* EffectImg;
    QMenu* EffectPopupMenu;
    TScrollBox* ImagesScrollBox;
    TFlowLayout* ImagesFlowLayout;
    TSplitterHandle* ImagesSplitter; // a sibling of the panel, left of it

    /// Shows or hides the panel and its handle together.
    void setPanelVisible(bool visible);

    // The effect menu: fills it from the stored effect; a chosen item is given to the picture
    // window and stored (nothing changes while no picture window is open).
    void CreateEffectMenu();
    void EffectMenuItemClick(QAction* item);
    void EffectImgMouseDown(Qt::MouseButton button);

    // The split.
    /// Reads the stored share and sizes the panel by it; from now on drags and resizes move the
    /// split (the main window calls this once, when it is first shown).
    void startSplit();
    /// The main window was resized: the panel keeps its share of the free width (the window
    /// is widened to its minimum when it has none).
    void windowResized();
    /// The panel was resized: it stays between its minimum and what leaves the sound side its
    /// own.
    void PanelImagesResize();
    /// The handle is let go: the share is taken from the panel's width and stored.
    void ImagesSplitterMouseUp(Qt::MouseButton button);
    float splitRatio() const { return m_splitRatio; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void syncEffectMenu();
    void setPanelImagesWidth(double width);

    IniStore& m_settings;
    TImageForm& m_imageForm;
    std::function<void()> m_saveSettings;
    QWidget& m_window;
    int m_checkedEffect = -1;
    float m_splitRatio = 0; // the panel's share of the free width
    bool m_splitStarted = false;
    bool m_resizing = false;
};

} // namespace ozv
