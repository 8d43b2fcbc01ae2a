// The user's place in a list that is refilled under it (rows added, gone,
// put in another order, a sync's rows or a filter's): declared around the
// change of the list's model, it keeps that place on screen.
//
// The rule: a row being edited in view stays where it stood on screen;
// otherwise the view holds where most of the rows read agree, the list's
// first row staying at the top while it is still first.
//
// - An editor open on the current row, in view: the row stays where it
//   stood, and it is in view afterwards, so the typed text stays in sight.
// - Otherwise the rows the user was reading stay where they stood. The
//   current row is one of them and no more: a refill that puts it
//   elsewhere (another device changed its sort value) does not take the
//   view along; it stays current and selected out of view, and the next
//   key acts on it where it stands. Nor does a row, or a few rows together,
//   that the refill put elsewhere: the place most of the rows read agree
//   on is kept (among places as many agree on, the upper row's). A current
//   row the user scrolled away from is not scrolled back to.
// - A view at the start of the list stays there while the row first in it
//   is still first, so rows added just after it show below it.
// - A current row left out of view stays there also when the list's own
//   scroll to a cell just pressed is still to come.
// Nothing moves when nothing changed above those rows.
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
    // The current row, when an editor was open on it in view.
    Anchor m_edited;
    // The rows in view, from the top down.
    std::vector<Anchor> m_read;
    // The view showed the start of the list, the first row read at its top.
    bool m_atStart = false;
    QPersistentModelIndex m_current;
    int m_column = 0;
    // The current row's neighbours, nearest first.
    std::vector<QPersistentModelIndex> m_before, m_after;
};
