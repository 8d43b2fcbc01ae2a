#include "shell/RowInView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

namespace {

// How many rows on either side of the current row are remembered as its
// neighbours: a sync that removes more rows around it than that leaves no
// place to go on from.
constexpr int kNeighbours = 8;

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

QPersistentModelIndex FirstListed(const std::vector<QPersistentModelIndex>& rows)
{
    for (const QPersistentModelIndex& row : rows)
        if (row.isValid())
            return row;
    return {};
}

// The place of a current row that a refill took out of the list: while no
// row is current, Down goes on to the row that followed it and Up to the
// one before it, as they would from the row itself.
class RowGap : public QObject {
public:
    static void Set(QTableView* view, const QPersistentModelIndex& before, const QPersistentModelIndex& after,
                    int column)
    {
        auto* gap = static_cast<RowGap*>(view->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
        if (!gap)
            gap = new RowGap(view);
        gap->m_before = before;
        gap->m_after = after;
        gap->m_column = column;
        // Any row made current (a click, a row shown, a selection) ends it.
        QObject::disconnect(gap->m_watch);
        if (QItemSelectionModel* selection = view->selectionModel())
            gap->m_watch = QObject::connect(selection, &QItemSelectionModel::currentChanged, gap,
                                            [gap](const QModelIndex& now) {
                                                if (now.isValid())
                                                    gap->Clear();
                                            });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress || (!m_before.isValid() && !m_after.isValid()))
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool down = key->key() == Qt::Key_Down;
        if ((!down && key->key() != Qt::Key_Up) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (m_view->currentIndex().isValid() || !m_view->selectionModel()) {
            Clear();
            return false;
        }
        const QPersistentModelIndex& first = down ? m_after : m_before;
        const QPersistentModelIndex& other = down ? m_before : m_after;
        const QPersistentModelIndex row = first.isValid() ? first : other;
        Clear();
        QModelIndex cell = row.sibling(row.row(), m_column);
        if (!cell.isValid())
            cell = row;
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
        if (m_view->selectionBehavior() == QAbstractItemView::SelectRows)
            how |= QItemSelectionModel::Rows;
        else if (m_view->selectionBehavior() == QAbstractItemView::SelectColumns)
            how |= QItemSelectionModel::Columns;
        m_view->selectionModel()->setCurrentIndex(cell, how);
        m_view->scrollTo(cell);
        return true;
    }

private:
    static constexpr QLatin1StringView kName{"rowInViewGap"};

    explicit RowGap(QTableView* view) : QObject(view), m_view(view)
    {
        setObjectName(kName);
        view->installEventFilter(this);
    }

    void Clear()
    {
        m_before = QPersistentModelIndex();
        m_after = QPersistentModelIndex();
        QObject::disconnect(m_watch);
    }

    QTableView* m_view;
    QPersistentModelIndex m_before, m_after;
    int m_column = 0;
    QMetaObject::Connection m_watch;
};

} // namespace

KeepRowInView::KeepRowInView(QTableView* view) : m_view(view)
{
    if (!view || !view->model())
        return;
    const QAbstractItemModel* model = view->model();
    const int value = view->verticalScrollBar()->value();
    const auto keep = [&](const QModelIndex& index) {
        const int at = Position(view, index.row());
        if (at >= 0)
            m_anchors.push_back({QPersistentModelIndex(index), at - value});
    };
    const QModelIndex current = view->currentIndex();
    m_currentShown = InView(view, current);
    if (m_currentShown)
        keep(current);
    // The rows the user reads, from the top down.
    const QHeaderView* rows = view->verticalHeader();
    const int top = view->rowAt(0);
    if (top >= 0) {
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        const int last = bottom >= 0 ? rows->visualIndex(bottom) : rows->count() - 1;
        for (int v = rows->visualIndex(top); v >= 0 && v <= last; ++v)
            keep(model->index(rows->logicalIndex(v), 0));
    }
    if (!current.isValid())
        return;
    m_current = current;
    m_column = current.column();
    const int at = rows->visualIndex(current.row());
    for (int k = 1; k <= kNeighbours && at >= 0; ++k) {
        if (at - k >= 0)
            m_before.emplace_back(model->index(rows->logicalIndex(at - k), 0));
        if (at + k < rows->count())
            m_after.emplace_back(model->index(rows->logicalIndex(at + k), 0));
    }
}

KeepRowInView::~KeepRowInView()
{
    if (!m_view || !m_view->model())
        return;
    // The scroll bar's range follows the rows listed now.
    m_view->doItemsLayout();
    for (const Anchor& anchor : m_anchors) {
        const int at = anchor.row.isValid() ? Position(m_view, anchor.row.row()) : -1;
        if (at < 0)
            continue;
        m_view->verticalScrollBar()->setValue(at - anchor.offset);
        break;
    }
    const QModelIndex current = m_view->currentIndex();
    // A current row in view before is in view after, with its editor; one
    // the user had scrolled away from is left where it is.
    if (m_currentShown && current.isValid() && !InView(m_view, current))
        m_view->scrollTo(current);
    // The current row left the list: its place is where the keys go on from.
    if (!m_current.isValid() && !current.isValid() && (!m_before.empty() || !m_after.empty())) {
        const QPersistentModelIndex before = FirstListed(m_before), after = FirstListed(m_after);
        if (before.isValid() || after.isValid())
            RowGap::Set(m_view, before, after, m_column);
    }
}
