// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The handle between the sound side and the picture panel: reports drags and the release; the
// main window moves the split. GUI thread only.

#include <QWidget>

namespace ozv {

/// The 8-pixel handle between the sound side and the picture panel.
class TSplitterHandle : public QWidget
{
    Q_OBJECT
public:
    explicit TSplitterHandle(QWidget* parent = nullptr);
signals:
    void dragged(int dx);
    void released(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    int m_pressX = 0;
    bool m_dragging = false;
};

} // namespace ozv
