/*
 * A Qt table model of twelve columns over a list of row ids (m_ids) with a parallel list of place
 * hints (m_at); no cell value is stored, and each one is read from the container's current topic
 * object when asked for. Record turns a list row into its record through the hint, checked against
 * the id, or else by lookup. ResetIds, Refill, AppendId and RemoveRows change the list, while sort
 * and MoveRows reorder it through SortOrder with ApplyOrder or Permute. m_ids and m_at are kept
 * the same length and in step, and m_listedTopic records which topic the ids came from so Refill
 * can tell a new topic from a refresh of the same one.
 */
#include "grid/MainDataViewModel.h"

#include "data/QuillmontRows.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "shell/CellEditDelegate.h"
#include "shell/RowDrag.h"

#include <algorithm>
#include <numeric>
#include <utility>

MainDataViewModel::MainDataViewModel(MainDataViewContainer* grid) : QAbstractTableModel(grid), m_grid(grid)
{
    // One empty header per column, so SetHeader's range check and headerData cover all twelve
    // columns from the start.
    for (int i = 0; i < 12; ++i)
        m_headers << QString();
}

int MainDataViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int MainDataViewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 12; }

namespace {

// Every use of a hint first tests it against the topic object's size; this marker fails that test,
// so a row without a known place falls back to a lookup by id.
constexpr uint32_t kNoHint = UINT32_MAX;

} // namespace

const Json::object* MainDataViewModel::Record(const Json::object& topic, int row) const
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return nullptr;
    const std::string& id = m_ids[size_t(row)];
    // The place the row was listed from, if it still holds that id (the
    // document may have changed since; ids are unique in a topic).
    const uint32_t at = size_t(row) < m_at.size() ? m_at[size_t(row)] : kNoHint;
    // For example, an id listed at place 3 may sit at place 2 after an earlier row was erased.
    // Place 3 then holds another key, so the lookup below is used instead.
    if (at < topic.size()) {
        const auto& kv = topic.begin()[at];
        if (kv.key() == id)
            return kv.value().if_object();
    }
    return Json::FindObject(topic, id);
}

std::vector<const Json::object*> MainDataViewModel::Records(const Json::object& topic) const
{
    // One pointer per list row, in list order, with nullptr for each row whose record is gone.
    std::vector<const Json::object*> rows(m_ids.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = Record(topic, int(i));
    return rows;
}

const Json::object* MainDataViewModel::Row(int row) const { return Record(m_grid->DataModel(), row); }

// The checks run in order: expired wins over expiring, and both win over the converted mark, so a
// converted row that is expiring shows as Expiring.
MainDataViewModel::RowState MainDataViewModel::StateOf(const Json::object& row, double now)
{
    if (Quillmont::RecordIsExpired(row, now))
        return RowState::Expired;
    if (Quillmont::RecordIsExpiring(row, now))
        return RowState::Expiring;
    if (row.contains("fatherrowid"))
        return RowState::Converted;
    return RowState::Plain;
}

QVariant MainDataViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column();
    // The id-based roles and the alignment are answered before the record lookup, so they still
    // work for a row whose record has vanished.
    if (role == RowIdRole)
        return Json::ToQString(m_ids.at(size_t(index.row())));
    // Ids are unique within a topic only.
    if (role == CellEditDelegate::ItemKeyRole)
        return m_grid->Topic() + '\n' + Json::ToQString(m_ids.at(size_t(index.row())));
    if (role == Qt::TextAlignmentRole) {
        switch (col) {
        case 0: case 9: case 10: case 11:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case 1: case 2: case 3: case 8:
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role == CellEditDelegate::RecordPlaceRole)
        return Utils::LogRowPlace(m_grid->Topic(), Json::ToQString(m_ids.at(size_t(index.row()))));
    // Every role below needs the record, and a row whose record is gone gives an empty value for
    // each of them.
    const Json::object* row = Row(index.row());
    if (!row)
        return {};
    if (role == CellEditDelegate::RecordTextRole)
        return QString::fromStdString(Json::WriteCompact(*row));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Column 4 is shown only as a check box: it has no display or edit text, and its check
        // state comes from "stage", unchecked when absent.
        if (col == 4)
            return {};
        return MainDataViewContainer::CellText(*row, col);
    case Qt::CheckStateRole:
        if (col != 4)
            return {};
        return Json::ReadBool(*row, "stage", false) ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        // The colours are red for expired, orange for expiring and teal for converted. On a
        // selected row, expired and converted switch to white over the highlight while expiring
        // stays orange.
        switch (StateOf(*row, Utils::Now())) {
        case RowState::Expired: return QColor(0xFF, 0x00, 0x00);
        case RowState::Expiring: return QColor(0xFF, 0x80, 0x00);
        case RowState::Converted: return QColor(0x00, 0x80, 0x80);
        default: return {};
        }
    case SelectedForegroundRole:
        switch (StateOf(*row, Utils::Now())) {
        case RowState::Expired: return QColor(0xFF, 0xFF, 0xFF);
        case RowState::Expiring: return QColor(0xFF, 0x80, 0x00);
        case RowState::Converted: return QColor(0xFF, 0xFF, 0xFF);
        default: return {};
        }
    default:
        return {};
    }
}

bool MainDataViewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    // A check toggle is passed to the container as a bool and reports success whatever the
    // container does. Text edits of the other columns return the container's own result, and any
    // other role is refused.
    if (role == Qt::CheckStateRole && index.column() == 4) {
        const bool checked = value.toInt() == Qt::Checked;
        m_grid->DataViewListBox_CellAction(index.row(), index.column(), checked);
        return true;
    }
    if (role == Qt::EditRole && index.column() != 4)
        return m_grid->DataViewListBox_CellAction(index.row(), index.column(), value.toString());
    return false;
}

QVariant MainDataViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    // A first click on a column sorts it ascending, whatever the style's habit.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    // The vertical header numbers rows from 1, so list row 0 shows 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void MainDataViewModel::SetHeader(int column, const QString& text)
{
    // An out-of-range column is ignored, and the change is signalled for the one column only.
    if (column < 0 || column >= m_headers.size())
        return;
    m_headers[column] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString MainDataViewModel::Header(int column) const { return m_headers.value(column); }

Qt::ItemFlags MainDataViewModel::flags(const QModelIndex& index) const
{
    // Rows are dragged to another place of the list (RowDrag).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The stage column is checkable but never editable; any other column is editable only where
    // the container says it is writable.
    if (index.column() == 4)
        f |= Qt::ItemIsUserCheckable;
    else if (m_grid->ColumnIsWritableAt(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void MainDataViewModel::ResetIds(std::vector<std::string> ids, std::vector<uint32_t> at)
{
    beginResetModel();
    m_ids = std::move(ids);
    m_at = std::move(at);
    // A short or empty hint list is padded with the marker, so those rows are found by lookup.
    m_at.resize(m_ids.size(), kNoHint);
    m_listedTopic = m_grid->Topic();
    endResetModel();
}

namespace {

// Where id sits in the topic object rows: at hint when it still holds that
// id, else by the object's own lookup; -1 when it is gone.
int64_t PlaceIn(const Json::object& rows, const std::string& id, uint32_t hint)
{
    if (hint < rows.size() && rows.begin()[hint].key() == id)
        return int64_t(hint);
    const auto it = rows.find(id);
    return it == rows.end() ? -1 : int64_t(it - rows.begin());
}

} // namespace

void MainDataViewModel::Refill(std::vector<std::string> ids, std::vector<uint32_t> at, int column,
                               Qt::SortOrder order)
{
    at.resize(ids.size(), kNoHint);
    const QString topic = m_grid->Topic();
    // Any column outside 0..11, such as -1, keeps the order the ids were given in.
    const bool sorted = column >= 0 && column <= 11;
    // The full reset runs when the topic changed or when either the old or the new list is empty,
    // so the layout-change path below always has rows on both sides.
    if (topic != m_listedTopic || m_ids.empty() || ids.empty()) {
        // Another topic, or nothing to keep: the list starts over.
        beginResetModel();
        m_ids = std::move(ids);
        m_at = std::move(at);
        m_listedTopic = topic;
        // Sorting happens inside the reset, and the permutation is applied only when it is not the
        // identity.
        if (sorted && !m_ids.empty())
            if (const std::vector<size_t> o = SortOrder(column, order); !std::is_sorted(o.begin(), o.end()))
                Permute(o);
        endResetModel();
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are read after layoutAboutToBeChanged, as the layout protocol requires,
    // and still hold the old row numbers.
    const QModelIndexList from = persistentIndexList();
    // Each row listed before is found among the new rows by its place in
    // the topic object: newOf[i] is the new row of the old row i (-1: gone).
    const Json::object& rows = m_grid->DataModel();
    std::vector<int32_t> newOf;
    // The old-to-new mapping is only needed to seed a sort or to move persistent indexes.
    if (sorted || !from.isEmpty()) {
        // byPlace maps a place in the topic object to the new list row standing there, and -1
        // means none.
        std::vector<int32_t> byPlace(rows.size(), -1);
        for (size_t j = 0; j < ids.size(); ++j) {
            // The refill gives each id's place as it reads the topic object.
            const int64_t place = at[j] < rows.size() ? int64_t(at[j]) : PlaceIn(rows, ids[j], kNoHint);
            if (place >= 0)
                byPlace[size_t(place)] = int32_t(j);
        }
        newOf.assign(m_ids.size(), -1);
        for (size_t i = 0; i < m_ids.size(); ++i) {
            const int64_t place = PlaceIn(rows, m_ids[i], i < m_at.size() ? m_at[i] : kNoHint);
            // For example, if old row 0 has id "a" at place 5 and the new list gives "a" at index
            // 2 with place 5, then byPlace[5] is 2 and newOf[0] is 2.
            newOf[i] = place < 0 ? -1 : byPlace[size_t(place)];
        }
    }
    m_ids = std::move(ids);
    m_at = std::move(at);
    // Where the new row j stands once sorted.
    std::vector<int32_t> position;
    if (sorted) {
        // The sort is stable and starts from the order shown: rows whose
        // sort value did not change stay in the order the user sees (ties
        // included), whatever their order in the file; rows not listed
        // before follow in the file's order.
        std::vector<size_t> seed;
        seed.reserve(m_ids.size());
        std::vector<bool> seeded(m_ids.size(), false);
        // For example, with an old list [a, b] and new ids [c, b, a], newOf is [2, 1]. The seed
        // becomes [2, 1] and then gets 0 for the unseen "c".
        for (const int32_t j : newOf)
            if (j >= 0 && !seeded[size_t(j)]) {
                seeded[size_t(j)] = true;
                seed.push_back(size_t(j));
            }
        for (size_t j = 0; j < m_ids.size(); ++j)
            if (!seeded[j])
                seed.push_back(j);
        // A seed of full length becomes SortOrder's starting order. Since the stable sort keeps
        // ties in seed order, rows that compare equal keep their on-screen order.
        const std::vector<size_t> o = SortOrder(column, order, std::move(seed));
        if (!from.isEmpty()) {
            position.resize(o.size());
            for (size_t k = 0; k < o.size(); ++k)
                position[o[k]] = int32_t(k);
        }
        if (!std::is_sorted(o.begin(), o.end()))
            Permute(o);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from) {
        const size_t i = size_t(idx.row());
        const int32_t j = i < newOf.size() ? newOf[i] : -1;
        // A persistent index whose row is gone becomes invalid; any other moves to its row's new
        // place in the same column.
        to << (j < 0 ? QModelIndex() : index(position.empty() ? j : position[size_t(j)], idx.column()));
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Any row may hold another version now: the cells are read again (an
    // open editor is told too, see CellEditDelegate::setEditorData).
    Q_EMIT dataChanged(index(0, 0), index(int(m_ids.size()) - 1, 11));
}

void MainDataViewModel::AppendId(std::string id)
{
    const int at = int(m_ids.size());
    if (m_ids.empty())
        m_listedTopic = m_grid->Topic();
    beginInsertRows(QModelIndex(), at, at);
    m_ids.push_back(std::move(id));
    m_at.resize(m_ids.size(), kNoHint);
    endInsertRows();
}

void MainDataViewModel::RemoveRows(std::vector<int> rows)
{
    // Sorting and removing duplicates means each row is removed once. For example, {3, 1, 3}
    // becomes {1, 3}, and row 3 is removed before row 1. Out-of-range indexes are skipped.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the highest index down, so the lower indexes stay put.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int r = *it;
        if (r < 0 || size_t(r) >= m_ids.size())
            continue;
        beginRemoveRows(QModelIndex(), r, r);
        m_ids.erase(m_ids.begin() + r);
        if (size_t(r) < m_at.size())
            m_at.erase(m_at.begin() + r);
        endRemoveRows();
    }
}

void MainDataViewModel::RowChanged(int row)
{
    if (row < 0 || size_t(row) >= m_ids.size())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, 11));
}

QModelIndexList MainDataViewModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                         Qt::MatchFlags flags) const
{
    // The fast path handles only an exact ItemKeyRole search from row 0; anything else falls back
    // to the base class's scan.
    if (role != CellEditDelegate::ItemKeyRole || start.row() != 0 || flags != Qt::MatchExactly)
        return QAbstractTableModel::match(start, role, value, hits, flags);
    // The key is the topic and the row id (see data()).
    const QString key = value.toString();
    const qsizetype cut = key.indexOf('\n');
    // A key without the separator or from another topic matches nothing. Since ids are unique
    // within a topic, there is at most one hit.
    if (cut < 0 || key.left(cut) != m_grid->Topic())
        return {};
    const int row = IndexOfId(Json::ToStd(key.mid(cut + 1)));
    if (row < 0 || hits == 0)
        return {};
    return {index(row, start.column())};
}

int MainDataViewModel::IndexOfId(std::string_view id) const
{
    // A linear scan that returns the first row holding the id, or -1.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return int(i);
    return -1;
}

void MainDataViewModel::sort(int column, Qt::SortOrder order)
{
    // Out-of-range columns and an empty list leave the order unchanged.
    if (column < 0 || column > 11 || m_ids.empty())
        return;
    // A permutation in ascending order leaves every row where it is.
    if (const std::vector<size_t> o = SortOrder(column, order); !std::is_sorted(o.begin(), o.end()))
        ApplyOrder(o);
}

std::vector<size_t> MainDataViewModel::SortOrder(int column, Qt::SortOrder order, std::vector<size_t> start) const
{
    const size_t n = m_ids.size();
    // The records are looked up once; nothing changes the document while
    // the sort runs.
    const std::vector<const Json::object*> rows = Records(m_grid->DataModel());
    // Each record is read once: the text of a text column, the sort key of
    // any other (what the record comparisons order by).
    std::vector<QString> texts;
    std::vector<Quillmont::SortKey> keys;
    // Columns 5 to 7 compare their cell text case-insensitively. The others compare sort keys:
    // number for 0, the same year/month/day key for 1 to 3, stage for 4, date for 8, amount for 9,
    // vat for 10, and total for 11.
    if (column >= 5 && column <= 7) {
        texts.resize(n);
        for (size_t i = 0; i < n; ++i)
            texts[i] = rows[i] ? MainDataViewContainer::CellText(*rows[i], column) : QString();
    } else {
        // A missing record sorts as an empty object, and as empty text in the text columns.
        static const Json::object kEmpty;
        keys.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Json::object& r = rows[i] ? *rows[i] : kEmpty;
            switch (column) {
            case 0: keys[i] = Quillmont::RecordNumberSortKey(r, "number"); break;
            case 1: case 2: case 3: keys[i] = Quillmont::RecordYMDSortKey(r); break;
            case 4: keys[i] = Quillmont::RecordBooleanSortKey(r, "stage"); break;
            case 8: keys[i] = Quillmont::RecordNumberSortKey(r, "date"); break;
            case 9: keys[i] = Quillmont::RecordNumberSortKey(r, "amount"); break;
            case 10: keys[i] = Quillmont::RecordNumberSortKey(r, "vat"); break;
            default: keys[i] = Quillmont::RecordNumberSortKey(r, "total"); break;
            }
        }
    }
    auto compare = [&](size_t a, size_t b) -> int {
        if (!keys.empty())
            return Quillmont::CompareSortKeys(keys[a], keys[b]);
        const int c = QString::compare(texts[a], texts[b], Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    std::vector<size_t> order_ = std::move(start);
    // A start list of the wrong size, including the default empty one, is replaced by 0..n-1, the
    // list's own order.
    if (order_.size() != n) {
        order_.resize(n);
        std::iota(order_.begin(), order_.end(), size_t(0));
    }
    const auto before = [&](size_t a, size_t b) {
        const int c = compare(a, b);
        // Descending order flips the comparison, but equal rows are never "before" each other
        // either way, so ties stay in start order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    };
    // A refill usually lists the rows in the order asked for already.
    if (!std::is_sorted(order_.begin(), order_.end(), before))
        std::stable_sort(order_.begin(), order_.end(), before);
    return order_;
}

void MainDataViewModel::ApplyOrder(const std::vector<size_t>& order)
{
    const size_t n = m_ids.size();
    // An order of the wrong length is ignored and nothing moves.
    if (order.size() != n)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPos(n);
    // newPos is the inverse permutation. For example, order [2, 0, 1] gives newPos[2] = 0,
    // newPos[0] = 1 and newPos[1] = 2.
    for (size_t i = 0; i < n; ++i)
        newPos[order[i]] = int(i);
    Permute(order);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to << index(newPos[size_t(idx.row())], idx.column());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The order must be a permutation of 0..n-1. Each id is moved out exactly once, and a hint beyond
// m_at becomes the no-place marker.
void MainDataViewModel::Permute(const std::vector<size_t>& order)
{
    const size_t n = m_ids.size();
    std::vector<std::string> ids(n);
    std::vector<uint32_t> at(n, kNoHint);
    for (size_t i = 0; i < n; ++i) {
        ids[i] = std::move(m_ids[order[i]]);
        if (order[i] < m_at.size())
            at[i] = m_at[order[i]];
    }
    m_ids = std::move(ids);
    m_at = std::move(at);
}

void MainDataViewModel::MoveRows(const std::vector<int>& rows, int before)
{
    // RowDrag works out the full permutation, which is widened to size_t for ApplyOrder;
    // ApplyOrder ignores it if its length does not match the list.
    const std::vector<int> moved = RowDrag::MovedOrder(int(m_ids.size()), rows, before);
    ApplyOrder(std::vector<size_t>(moved.begin(), moved.end()));
}
