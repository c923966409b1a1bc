// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "SplitterHandle.h"

#include "SplitRules.h"

#include <QMouseEvent>
#include <QPainter>

namespace ozv {

TSplitterHandle::TSplitterHandle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImagesSplitter"));
    setFixedWidth(split::kSplitterWidth);
    setCursor(Qt::SplitHCursor);
}

void TSplitterHandle::mousePressEvent(QMouseEvent* e)
{
    m_pressX = int(e->globalPosition().x());
    m_dragging = e->button() == Qt::LeftButton;
}

void TSplitterHandle::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging) return;
    const int x = int(e->globalPosition().x());
    emit dragged(x - m_pressX);
    m_pressX = x;
}

void TSplitterHandle::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    emit released(e->button());
}

void TSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect().adjusted(3, 0, -3, 0), palette().color(QPalette::Mid));
}

} // namespace ozv
