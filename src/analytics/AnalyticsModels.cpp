/*
 * Table and list models for the analytics lists. CategoryListModel owns its lines and shows each
 * as a name and a formatted, right-aligned amount. It remembers the last sort column and order, so
 * SetLines sorts new lines the same way; it starts by amount, descending. SmartQueryListModel
 * stores only a line count and reads or renames names through the two callbacks it is given,
 * passing the row number.
 */
#include "analytics/AnalyticsModels.h"

#include "data/AppLocalization.h"
#include "tools/NumberText.h"

#include <algorithm>

CategoryListModel::CategoryListModel(const QString& firstHeader, QObject* parent)
    : QAbstractTableModel(parent), m_firstHeader(firstHeader)
{
}

void CategoryListModel::SetLines(std::vector<Line> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    // Sorting before endResetModel means views only ever see the sorted order.
    SortLines();
    endResetModel();
}

int CategoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int CategoryListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CategoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const Line& line = m_lines[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? line.name : NumberText::FormatAmount(line.amount);
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CategoryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? m_firstHeader : AppLocalization::kAmount();
    if (role == Qt::TextAlignmentRole && section == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void CategoryListModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    Q_EMIT layoutAboutToBeChanged();
    SortLines();
    Q_EMIT layoutChanged();
}

// Both sorts are stable, so lines with equal names or amounts keep the order they had before; any
// column other than 0 sorts by amount.
void CategoryListModel::SortLines()
{
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (m_sortColumn == 0) {
        std::stable_sort(m_lines.begin(), m_lines.end(), [descending](const Line& a, const Line& b) {
            // Names compare by the platform locale, so case and accents are ordered the way the
            // user's locale orders them.
            const int c = QString::localeAwareCompare(a.name, b.name);
            return descending ? c > 0 : c < 0;
        });
        return;
    }
    std::stable_sort(m_lines.begin(), m_lines.end(), [descending](const Line& a, const Line& b) {
        return descending ? a.amount > b.amount : a.amount < b.amount;
    });
}

SmartQueryListModel::SmartQueryListModel(NameReader reader, Renamer renamer, QObject* parent)
    : QAbstractListModel(parent), m_reader(std::move(reader)), m_renamer(std::move(renamer))
{
}

void SmartQueryListModel::Refill(int count)
{
    beginResetModel();
    // A negative count is taken as an empty list.
    m_count = std::max(0, count);
    endResetModel();
}

int SmartQueryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

QVariant SmartQueryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_reader(index.row());
    return {};
}

bool SmartQueryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_count)
        return false;
    // The callback runs first and dataChanged follows, so views read the new name back through the
    // reader; the edit is reported as accepted whatever the callback did.
    m_renamer(index.row(), value.toString());
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags SmartQueryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
