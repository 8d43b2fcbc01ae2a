// The user's place in a list that is refilled under it (rows added, gone,
// put in another order, a sync's rows or a filter's): declared around the
// change of the list's model, it keeps the current row where it stood on
// screen, or, when no current row was in view, the top row shown; the
// current row, with its open editor, is in view afterwards. Nothing moves
// when nothing changed above that row.
//
// The view learns the new number of rows only when it lays out its rows,
// later: scrolling before that stops at the old end of the list. The
// keeper lays the rows out first, so that the scrolls made after it (a row
// shown on purpose, the current cell moved) reach the whole list as well.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>

class QTableView;

class KeepRowInView {
public:
    explicit KeepRowInView(QTableView* view);
    ~KeepRowInView();
    KeepRowInView(const KeepRowInView&) = delete;
    KeepRowInView& operator=(const KeepRowInView&) = delete;

private:
    QPointer<QTableView> m_view;
    QPersistentModelIndex m_anchor; // the row kept in place
    int m_offset = 0;               // its distance from the top of the view, in scroll steps
};
