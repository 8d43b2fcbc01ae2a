#include "shell/RowDrag.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>

#include <algorithm>

namespace RowDrag {

namespace {

class DropFilter : public QObject {
public:
    DropFilter(QTableView* view, MoveFunction move) : QObject(view), m_view(view), m_move(std::move(move)) {}

    const MoveFunction& Move() const { return m_move; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // QDragEnterEvent and QDragMoveEvent are drop events as well.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!FromThisList(*drop)) {
            // Text, rows of another list or anything another program sends
            // lands nowhere: the view's own handling would write it into
            // the cells under the pointer.
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        if (type != QEvent::Drop)
            return false; // the view shows where the rows would land
        DropSelectedAt(m_view, drop->position().toPoint());
        // Answered as a copy: the list must not remove or clear the rows it
        // sent (they have moved already).
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }

private:
    // Rows dragged out of this very list, in the list's own format.
    bool FromThisList(const QDropEvent& e) const
    {
        if (e.source() != m_view || !m_view->model() || !e.mimeData())
            return false;
        const QStringList types = m_view->model()->mimeTypes();
        return std::any_of(types.begin(), types.end(), [&e](const QString& t) { return e.mimeData()->hasFormat(t); });
    }

    QTableView* m_view;
    MoveFunction m_move;
};

DropFilter* FilterOf(const QTableView* view)
{
    return view->findChild<DropFilter*>(QStringLiteral("RowDragFilter"), Qt::FindDirectChildrenOnly);
}

} // namespace

void Enable(QTableView* view, MoveFunction move)
{
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    // A drop never overwrites cells.
    view->setDragDropOverwriteMode(false);
    auto* filter = new DropFilter(view, std::move(move));
    filter->setObjectName(QStringLiteral("RowDragFilter"));
    view->viewport()->installEventFilter(filter);
}

int DropRow(const QTableView* view, const QPoint& pos)
{
    const int count = view->model() ? view->model()->rowCount() : 0;
    const int row = view->rowAt(pos.y());
    if (row < 0)
        return pos.y() < 0 ? 0 : count;
    const int top = view->rowViewportPosition(row);
    const int height = view->rowHeight(row);
    return pos.y() < top + height / 2 ? row : row + 1;
}

bool DropSelectedAt(QTableView* view, const QPoint& pos)
{
    DropFilter* filter = FilterOf(view);
    if (!filter || !view->selectionModel())
        return false;
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    if (rows.empty())
        return false;
    std::sort(rows.begin(), rows.end());
    const int before = DropRow(view, pos);
    // Dropped within or right around the block itself: nothing moves.
    const std::vector<int> order = MovedOrder(view->model()->rowCount(), rows, before);
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i)
        moved = moved || order[i] != int(i);
    if (!moved)
        return false;
    filter->Move()(rows, before);
    // The order no longer follows a column.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    return true;
}

std::vector<int> MovedOrder(int count, std::vector<int> rows, int before)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }),
               rows.end());
    before = std::clamp(before, 0, count);
    std::vector<char> moving(std::size_t(std::max(count, 0)), 0);
    for (int r : rows)
        moving[std::size_t(r)] = 1;
    std::vector<int> order;
    order.reserve(std::size_t(std::max(count, 0)));
    for (int r = 0; r <= count; ++r) {
        if (r == before)
            order.insert(order.end(), rows.begin(), rows.end());
        if (r < count && !moving[std::size_t(r)])
            order.push_back(r);
    }
    return order;
}

} // namespace RowDrag
