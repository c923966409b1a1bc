// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// A board: a widget that places its children left to right in lines, with gaps, per-child
// margins and explicit line breaks. Children keep their order; an index among them is an index
// among the board's items (header labels and line breaks count). GUI thread only.

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ozv {

/// An explicit line break on a board: the next item starts a new line.
class TLineBreak : public QWidget
{
    Q_OBJECT
public:
    explicit TLineBreak(QWidget* parent = nullptr);
};

class TFlowLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    /// Room left of every line for the badges that overhang their buttons' left edge by 4
    /// pixels: without it the first column's badges would be cut.
    static constexpr int kOverhang = 4;

    explicit TFlowLayout(QWidget* parent = nullptr);

    /// Placing is held back between BeginUpdate and EndUpdate (nestable).
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

    /// One begin/end update around a scope; the update is ended also when the scope fails.
    class Update
    {
    public:
        explicit Update(TFlowLayout* board) : m_board(board) { m_board->BeginUpdate(); }
        ~Update() { m_board->EndUpdate(); }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        TFlowLayout* m_board;
    };

    /// Appends `child` (reparented to the board) with outer margins.
    void addChild(QWidget* child, QMargins margins = {});
    void setChildMargins(QWidget* child, QMargins margins);
    QMargins childMargins(int index) const;
    /// Deletes every child.
    void clearChildren();

    int childCount() const { return int(m_items.size()); }
    QWidget* childAt(int index) const;
    int indexOf(const QWidget* child) const;
    /// The `n`th child (from 1) of type T, skipping the others (group headers), or null.
    template <class T> T* nthOf(int n) const
    {
        for (int i = 0; i < childCount(); ++i)
            if (auto* c = qobject_cast<T*>(childAt(i)); c && --n == 0) return c;
        return nullptr;
    }
    /// Which child of type T `child` is (from 1), 0 when it is not one of them.
    template <class T> int numberAmong(const QWidget* child) const
    {
        int n = 0;
        for (int i = 0; i < childCount(); ++i)
            if (auto* c = qobject_cast<T*>(childAt(i))) {
                ++n;
                if (c == child) return n;
            }
        return 0;
    }

    /// Places the children for the board's current width.
    void relayout();
    /// Height that fits the content: bottom of the last child + its bottom margin + 16; 16 when
    /// the board is empty. The current height when the last child is not a visible item.
    int fittedHeight() const;

signals:
    void childRemoved();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item
    {
        QWidget* widget;
        QMargins margins;
    };
    void doLayout(int width);
    void forget(QObject* object);

    std::vector<Item> m_items;
    int m_updating = 0;
};

} // namespace ozv
