#include "shell/RowInView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <climits>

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
// row is current, Down goes on to the row that now stands below that place
// and Up to the one above it, as they would from the row itself. The keys
// are taken from the list, and from its container, which has them when the
// row's editor closed with it (see CellEditDelegate::KeepAcrossRefill).
class RowGap : public QObject {
public:
    static void Set(QTableView* view, const std::vector<QPersistentModelIndex>& before,
                    const std::vector<QPersistentModelIndex>& after, int column)
    {
        auto* gap = static_cast<RowGap*>(view->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
        if (!gap)
            gap = new RowGap(view);
        gap->m_before = before;
        gap->m_after = after;
        gap->m_column = column;
        if (QWidget* container = view->parentWidget(); container && container != gap->m_container) {
            if (gap->m_container)
                gap->m_container->removeEventFilter(gap);
            gap->m_container = container;
            container->installEventFilter(gap);
        }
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
        if (event->type() != QEvent::KeyPress || (watched != m_view && watched != m_container) || !Holds())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool down = key->key() == Qt::Key_Down;
        if ((!down && key->key() != Qt::Key_Up) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        // The container's own keys only, not those its other controls let pass.
        if (watched == m_container && QApplication::focusWidget() != m_container)
            return false;
        if (m_view->currentIndex().isValid() || !m_view->selectionModel()) {
            Clear();
            return false;
        }
        const QModelIndex row = Target(down);
        Clear();
        if (!row.isValid())
            return false;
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
        if (watched == m_container)
            m_view->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    static constexpr QLatin1StringView kName{"rowInViewGap"};

    explicit RowGap(QTableView* view) : QObject(view), m_view(view)
    {
        setObjectName(kName);
        view->installEventFilter(this);
    }

    bool Holds() const
    {
        return FirstListed(m_before).isValid() || FirstListed(m_after).isValid();
    }

    // The neighbour the keys go to: the nearest one still listed that
    // stands beside another neighbour of the same side as it did (so not
    // one the same refill sorted elsewhere), or the row beside the nearest
    // such neighbour of the other side. The nearest one listed when none
    // can be told to have stayed.
    QModelIndex Target(bool down) const
    {
        const QHeaderView* header = m_view->verticalHeader();
        const auto steady = [header](const std::vector<QPersistentModelIndex>& side, int step) -> int {
            // step: where the next farther neighbour stands (-1 above, +1 below).
            int only = -1, listed = 0;
            for (size_t i = 0; i < side.size(); ++i) {
                const int v = side[i].isValid() ? header->visualIndex(side[i].row()) : -1;
                if (v < 0)
                    continue;
                ++listed;
                if (only < 0)
                    only = v;
                for (size_t j = 0; j < side.size(); ++j) {
                    if (j == i || !side[j].isValid())
                        continue;
                    const int w = header->visualIndex(side[j].row());
                    if (w >= 0 && w == v + (j > i ? step : -step))
                        return v;
                }
            }
            return listed == 1 ? only : -1;
        };
        const int after = steady(m_after, 1), before = steady(m_before, -1);
        int visual = -1;
        if (down)
            visual = after >= 0 ? after : before >= 0 ? before + 1 : -1;
        else
            visual = before >= 0 ? before : after >= 0 ? after - 1 : -1;
        const int rows = header->count();
        if (visual < 0 || visual >= rows) {
            const QPersistentModelIndex near = down ? FirstListed(m_after) : FirstListed(m_before);
            const QPersistentModelIndex other = down ? FirstListed(m_before) : FirstListed(m_after);
            const QPersistentModelIndex row = near.isValid() ? near : other;
            return row.isValid() ? row.sibling(row.row(), 0) : QModelIndex();
        }
        return m_view->model()->index(header->logicalIndex(visual), 0);
    }

    void Clear()
    {
        m_before.clear();
        m_after.clear();
        QObject::disconnect(m_watch);
    }

    QTableView* m_view;
    QPointer<QWidget> m_container;
    std::vector<QPersistentModelIndex> m_before, m_after;
    int m_column = 0;
    QMetaObject::Connection m_watch;
};

// A press on a cell has the list scroll to that cell once the time of a
// double click is over, wherever the cell stands by then. After a refill
// that took the pressed row away from the rows read, that scroll would take
// the view after it: the pending one is let run with the view kept where
// the refill left it.
class PressScroll : public QObject {
public:
    static void Hold(QTableView* view)
    {
        const int timer = Pending(view);
        if (timer == 0 || view->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
            return;
        new PressScroll(view, timer);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // (compared by address only: the list may be half destroyed here)
        const QEvent::Type type = event->type();
        if (watched == m_viewport && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
            // Another press: its own scroll is the list's.
            End();
            return false;
        }
        if (watched != m_view || type != QEvent::Timer || static_cast<QTimerEvent*>(event)->timerId() != m_timer)
            return false;
        const int value = m_view->verticalScrollBar()->value();
        QPointer<QTableView> view = m_view;
        End();
        static_cast<QObject*>(view.data())->event(event);
        if (view)
            view->verticalScrollBar()->setValue(value);
        return true;
    }

private:
    static constexpr QLatin1StringView kName{"rowInViewPressScroll"};

    PressScroll(QTableView* view, int timer)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_timer(timer)
    {
        setObjectName(kName);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    // The list's timer of the scroll after a press, when one is pending:
    // the only one as long as the time of a double click (or up to a tenth
    // of a second longer), else 0.
    static int Pending(const QTableView* view)
    {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(view->thread());
        if (!dispatcher)
            return 0;
        const int length = QApplication::doubleClickInterval();
        int found = 0;
        const auto timers = dispatcher->registeredTimers(const_cast<QTableView*>(view));
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers)
            if (timer.interval >= length && timer.interval <= length + 100) {
                if (found)
                    return 0;
                found = timer.timerId;
            }
        return found;
    }

    void End()
    {
        m_view->removeEventFilter(this);
        m_viewport->removeEventFilter(this);
        setParent(nullptr);
        deleteLater();
    }

    QTableView* m_view;
    QWidget* m_viewport;
    int m_timer;
};

} // namespace

KeepRowInView::KeepRowInView(QTableView* view) : m_view(view)
{
    if (!view || !view->model())
        return;
    const QAbstractItemModel* model = view->model();
    const int value = view->verticalScrollBar()->value();
    const auto anchor = [&](const QModelIndex& index) {
        const int at = Position(view, index.row());
        return at < 0 ? Anchor{} : Anchor{QPersistentModelIndex(index), at - value};
    };
    const QModelIndex current = view->currentIndex();
    if (InView(view, current) && view->indexWidget(current))
        m_edited = anchor(current);
    // The rows the user reads, from the top down.
    const QHeaderView* rows = view->verticalHeader();
    const int top = view->rowAt(0);
    if (top >= 0) {
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        const int last = bottom >= 0 ? rows->visualIndex(bottom) : rows->count() - 1;
        for (int v = rows->visualIndex(top); v >= 0 && v <= last; ++v)
            if (Anchor read = anchor(model->index(rows->logicalIndex(v), 0)); read.row.isValid())
                m_read.push_back(std::move(read));
    }
    m_atStart = !m_read.empty() && value <= view->verticalScrollBar()->minimum() && m_read.front().offset == 0;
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
    // The scroll value that keeps a row where it stood, or INT_MIN when it
    // is no longer listed.
    const auto wanted = [this](const Anchor& anchor) {
        const int at = anchor.row.isValid() ? Position(m_view, anchor.row.row()) : -1;
        return at < 0 ? INT_MIN : at - anchor.offset;
    };
    int value = wanted(m_edited);
    // The start of the list, while the row first there is first still.
    if (value == INT_MIN && m_atStart && wanted(m_read.front()) == 0)
        value = 0;
    if (value == INT_MIN) {
        // Where most of the rows read agree: a row the refill put elsewhere
        // (another sort value), alone or with others, does not take the
        // view with it. The upper row's place among places as many agree on.
        std::vector<int> wants;
        wants.reserve(m_read.size());
        for (const Anchor& anchor : m_read)
            wants.push_back(wanted(anchor));
        int most = 0;
        for (size_t i = 0; i < wants.size(); ++i) {
            if (wants[i] == INT_MIN)
                continue;
            const int agree = int(std::count(wants.begin() + std::ptrdiff_t(i), wants.end(), wants[i]));
            if (agree > most) {
                most = agree;
                value = wants[i];
            }
        }
    }
    if (value != INT_MIN)
        m_view->verticalScrollBar()->setValue(value);
    const QModelIndex current = m_view->currentIndex();
    // A row edited in view is in view after, with its editor (at the end
    // of the list it may not stand where it stood).
    if (m_edited.row.isValid() && current.isValid() && !InView(m_view, current))
        m_view->scrollTo(current);
    // One left out of view stays there when a press on it is still to be
    // scrolled to.
    if (!m_edited.row.isValid() && current.isValid() && !InView(m_view, current))
        PressScroll::Hold(m_view);
    // The current row left the list: its place is where the keys go on from.
    if (!m_current.isValid() && !current.isValid() && (!m_before.empty() || !m_after.empty())) {
        if (FirstListed(m_before).isValid() || FirstListed(m_after).isValid())
            RowGap::Set(m_view, m_before, m_after, m_column);
    }
}
