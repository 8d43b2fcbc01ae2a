/*
 * Serves the overview's lines and owner sums to Qt views. Each model holds a vector that SetLines
 * or SetOwners replaces with a full reset, answers data and header queries from it, and sorts it
 * in place. A sort orders a permutation of row numbers, moves the elements into that order, and
 * moves each persistent index to its element's new row between layoutAboutToBeChanged and
 * layoutChanged, so the selection and the current line stay on their line. The lines model also
 * lets the view tick the completed column; the tick is stored in the line and passed on through
 * checkToggled.
 */
#include "actions/ActionsOverviewModels.h"

#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <algorithm>

using namespace ActionsOverview;

// ---------------------------------------------------------------- lines

int OverviewLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int OverviewLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const Line* OverviewLinesModel::LineAt(int row) const
{
    // Negative and past-the-end rows give nullptr, which data uses to answer nothing for them.
    if (row < 0 || std::size_t(row) >= m_lines.size())
        return nullptr;
    return &m_lines[std::size_t(row)];
}

QVariant OverviewLinesModel::data(const QModelIndex& index, int role) const
{
    const Line* line = LineAt(index.row());
    if (!line || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The completed column's text is blank; its state is shown by the check box under
        // CheckStateRole.
        return line->cells[std::size_t(index.column())];
    case Qt::CheckStateRole:
        if (index.column() == ColCompleted)
            return line->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColAmount)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole: {
        // Worked out at each paint from the current time, so a line turns red once its due time
        // passes, with no reset. An invalid colour leaves the view's default text colour.
        const QColor c = LineTextColour(*line, Utils::Now());
        if (c.isValid())
            return c;
        return {};
    }
    default:
        return {};
    }
}

QVariant OverviewLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColTopic: return AppLocalization::kTopic(QString());
    case ColCompleted: return AppLocalization::kCompleted(QString());
    case ColDueOn: return AppLocalization::kDueOn(QString());
    case ColOwner: return AppLocalization::kOwner(QString());
    case ColDescription: return AppLocalization::kDescription(QString());
    case ColYMD: return AppLocalization::kYMD(QString());
    case ColAccount: return AppLocalization::kAccount(QString());
    case ColReference: return AppLocalization::kReference(QString());
    case ColTransId: return AppLocalization::kTransId(QString());
    case ColDate: return AppLocalization::kDate(QString());
    case ColAmount: return AppLocalization::kAmount(QString());
    default: return {};
    }
}

Qt::ItemFlags OverviewLinesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the completed column gets a check box; every other cell stays read-only.
    if (index.column() == ColCompleted)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool OverviewLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != ColCompleted)
        return false;
    if (index.row() < 0 || std::size_t(index.row()) >= m_lines.size())
        return false;
    // Only Checked counts as ticked, so PartiallyChecked unticks.
    const bool state = value.toInt() == Qt::Checked;
    // Only checked changes, not completed: the colour and the completed column's sort still use
    // the state read when the lines were set.
    m_lines[std::size_t(index.row())].checked = state;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    // Called after dataChanged, so the view already shows the new state; it may be unset.
    if (checkToggled)
        checkToggled(index.row(), state);
    return true;
}

void OverviewLinesModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, so it includes indexes that views save in response to
    // that signal.
    const QModelIndexList before = persistentIndexList();
    // Remember which line each persistent index pointed at.
    std::vector<std::size_t> order0(m_lines.size());
    for (std::size_t i = 0; i < order0.size(); ++i)
        order0[i] = i;
    // Stable in both directions: descending tests c > 0 rather than reversing, so equal lines keep
    // the order they had.
    std::stable_sort(order0.begin(), order0.end(), [&](std::size_t a, std::size_t b) {
        const int c = CompareLines(m_lines[a], m_lines[b], column);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<Line> sorted;
    sorted.reserve(m_lines.size());
    // Old row to new row. Example: A, B, C sorting to C, A, B gives order0 = 2, 0, 1 and newRowOf
    // = 1, 2, 0, so an index on old row 0 (A) moves to row 1.
    std::vector<int> newRowOf(m_lines.size());
    for (std::size_t i = 0; i < order0.size(); ++i) {
        newRowOf[order0[i]] = int(i);
        sorted.push_back(std::move(m_lines[order0[i]]));
    }
    m_lines = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after << index(newRowOf[std::size_t(idx.row())], idx.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OverviewLinesModel::SetLines(std::vector<Line> lines)
{
    // A reset invalidates every persistent index, so a selection does not survive new lines.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

// ---------------------------------------------------------------- owners

int OwnersModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_owners.size()); }

// Column 0 is the owner, column 1 the owner's summed amount.
int OwnersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant OwnersModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || std::size_t(index.row()) >= m_owners.size())
        return {};
    const OwnerLine& o = m_owners[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? o.owner : Utils::AmountText(o.amount);
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant OwnersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? AppLocalization::kOwner(QString()) : AppLocalization::kAmount(QString());
}

void OwnersModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column > 1)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> idx(m_owners.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        const OwnerLine& x = m_owners[a];
        const OwnerLine& y = m_owners[b];
        // Column 1 compares the amounts numerically; column 0 compares the owner names without
        // regard to case.
        const int c = column == 1 ? (x.amount < y.amount ? -1 : (x.amount > y.amount ? 1 : 0))
                                  : x.owner.compare(y.owner, Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<OwnerLine> sorted;
    std::vector<int> newRowOf(m_owners.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        newRowOf[idx[i]] = int(i);
        sorted.push_back(std::move(m_owners[idx[i]]));
    }
    m_owners = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(newRowOf[std::size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OwnersModel::SetOwners(std::vector<OwnerLine> owners)
{
    beginResetModel();
    m_owners = std::move(owners);
    endResetModel();
}
