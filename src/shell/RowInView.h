// The user's place in a list that is refilled under it (rows added, gone,
// put in another order, a sync's rows or a filter's): declared around the
// change of the list's model, it keeps that place on screen.
// - When the current row was in view, it stays where it stood on screen,
//   with its open editor, and it is in view afterwards.
// - When it was not (the user scrolled away from it to read other rows, or
//   there is none), the rows the user was reading stay where they stood:
//   the top row shown stays the top row, or, when it has left the list, the
//   first row below it that is still listed. The list is not scrolled back
//   to the current row.
// Nothing moves when nothing changed above those rows.
//
// The rows read are kept in place as a whole: a row among them that the
// refill put elsewhere (its sort value changed) does not take the view
// with it; the place most of them agree on is kept.
//
// When the refill takes the current row out of the list, the place it
// leaves is kept: Down goes on to the row that now stands below it, Up to
// the one above it (a neighbour that the same refill sorted elsewhere does
// not take the keys along), until another row is made current. The keys work from the list
// and from its container, which has the focus when an editor open on the
// row closed with it.
//
// The view learns the new number of rows only when it lays out its rows,
// later: scrolling before that stops at the old end of the list. The
// keeper lays the rows out first, so that the scrolls made after it (a row
// shown on purpose, the current cell moved) reach the whole list as well.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

class QTableView;

class KeepRowInView {
public:
    explicit KeepRowInView(QTableView* view);
    ~KeepRowInView();
    KeepRowInView(const KeepRowInView&) = delete;
    KeepRowInView& operator=(const KeepRowInView&) = delete;

private:
    // A row kept in place, and its distance from the top of the view in
    // scroll steps.
    struct Anchor {
        QPersistentModelIndex row;
        int offset = 0;
    };

    QPointer<QTableView> m_view;
    // The current row first when it was in view, then the rows in view
    // from the top down: the first one still listed is kept in place.
    std::vector<Anchor> m_anchors;
    bool m_currentShown = false;
    QPersistentModelIndex m_current;
    int m_column = 0;
    // The current row's neighbours, nearest first.
    std::vector<QPersistentModelIndex> m_before, m_after;
};
