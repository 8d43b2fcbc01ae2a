#include "shell/RowInView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace {

// Where a row stands in the whole list, in the steps of the vertical scroll
// bar (a row at a time, or a pixel), or -1 when it is not shown.
int Position(const QTableView* view, int row)
{
    const QHeaderView* rows = view->verticalHeader();
    if (view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        return rows->isSectionHidden(row) ? -1 : rows->sectionPosition(row);
    return rows->isSectionHidden(row) ? -1 : rows->visualIndex(row);
}

bool InView(const QTableView* view, const QModelIndex& index)
{
    return index.isValid() && view->visualRect(index).intersects(view->viewport()->rect());
}

} // namespace

KeepRowInView::KeepRowInView(QTableView* view) : m_view(view)
{
    if (!view || !view->model())
        return;
    QModelIndex anchor = view->currentIndex();
    if (!InView(view, anchor))
        anchor = view->indexAt(QPoint(0, 0));
    if (!anchor.isValid())
        return;
    const int at = Position(view, anchor.row());
    if (at < 0)
        return;
    m_anchor = anchor;
    m_offset = at - view->verticalScrollBar()->value();
}

KeepRowInView::~KeepRowInView()
{
    if (!m_view || !m_view->model())
        return;
    // The scroll bar's range follows the rows listed now.
    m_view->doItemsLayout();
    if (m_anchor.isValid()) {
        const int at = Position(m_view, m_anchor.row());
        if (at >= 0)
            m_view->verticalScrollBar()->setValue(at - m_offset);
    }
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && !InView(m_view, current))
        m_view->scrollTo(current);
}
