#include "actions/ActionsDataViewContainer.h"

#include "actions/ActionsOverviewQuery.h"
#include "actions/TemplatesWindow.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/QuillmontRows.h"
#include "data/QuillmontTemplates.h"
#include "data/Utils.h"
#include "sync/ServiceHistory.h"
#include "shell/CellEditDelegate.h"
#include "shell/ColumnFit.h"
#include "shell/RecentSearches.h"
#include "shell/RowDrag.h"
#include "shell/RowInView.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// What an edit of the actions of a row changes (RowMerge.h).
const std::vector<std::string> kActionsField{"actions"};
} // namespace

// ---------------------------------------------------------------- list model

// The list rows of the actions grid: each holds the identity of its action
// in the row's "actions" (what it held when listed and its place among the
// actions alike); the action is found again by it whenever a cell is drawn
// or written.
class ActionsListModel : public QAbstractTableModel {
    using Identity = ActionsOverview::ActionIdentity;

public:
    explicit ActionsListModel(ActionsDataViewContainer* owner) : QAbstractTableModel(owner), m_owner(owner) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == CellEditDelegate::ItemKeyRole) {
            // The row and the action as listed, found again after a refill;
            // alike actions by their place among the alike ones.
            const Identity* item = Item(index.row());
            if (!item)
                return {};
            return QStringList{m_owner->Topic(), m_owner->RowId(), QString::number(item->dueon, 'g', 17),
                               item->owner, item->description, QString::number(item->alike),
                               QString::number(item->alikes)}
                .join(QChar(0x1f));
        }
        if (role == CellEditDelegate::RecordPlaceRole)
            return Utils::LogRowPlace(m_owner->Topic(), m_owner->RowId());
        if (role == CellEditDelegate::RecordTextRole) {
            const Json::object* row = m_owner->Row();
            return row ? QString::fromStdString(Json::WriteCompact(*row)) : QString();
        }
        const Json::object* action = m_owner->ActionAtListRow(index.row());
        if (!action)
            return {};
        const int c = index.column();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return CellText(*action, c);
        case Qt::CheckStateRole:
            if (c == 0)
                return Json::ReadBool(*action, "completed", false) ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            if (c == 1)
                return int(Qt::AlignCenter);
            return {};
        case Qt::ForegroundRole:
            if (ActionsDataViewContainer::ActionIsExpired(*action))
                return QColor(0xFF, 0x00, 0x00);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case 0: return AppLocalization::kCompleted(QString());
        case 1: return AppLocalization::kDueOn(QString());
        case 2: return AppLocalization::kOwner(QString());
        case 3: return AppLocalization::kDescription(QString());
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows are dragged to another place of the list (RowDrag).
        Qt::ItemFlags f = QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled);
        if (!index.isValid())
            return f;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        else if (m_owner->ColumnIsWritableAt(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        if (index.column() == 0 && role == Qt::CheckStateRole) {
            m_owner->RowUpdate(index.row(), 0, QVariant(value.toInt() == Qt::Checked));
            return true;
        }
        if (index.column() > 0 && role == Qt::EditRole)
            return m_owner->RowUpdate(index.row(), index.column(), QVariant(value.toString()));
        return false;
    }

    void sort(int column, Qt::SortOrder order) override
    {
        if (column < 0 || column > 3)
            return;
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<std::size_t> idx(m_items.size());
        for (std::size_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        static const Json::object kNone;
        auto actionOf = [&](std::size_t listRow) -> const Json::object& {
            const Json::object* o = m_owner->ActionAtListRow(int(listRow));
            return o ? *o : kNone;
        };
        std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
            const Json::object& x = actionOf(a);
            const Json::object& y = actionOf(b);
            int c = 0;
            if (column == 1)
                c = Quillmont::RecordCompareNumberOnField(x, y, "dueon");
            else if (column == 0)
                c = Quillmont::RecordCompareBooleanOnField(x, y, "completed");
            else
                c = CellText(x, column).compare(CellText(y, column), Qt::CaseInsensitive);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        ApplyOrder(std::vector<int>(idx.begin(), idx.end()), before);
    }

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    // Moves list rows to stand before list row `before`: the order shown
    // changes, nothing else (every row keeps its action).
    void MoveRows(const std::vector<int>& rows, int before)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        ApplyOrder(RowDrag::MovedOrder(int(m_items.size()), rows, before), persistentIndexList());
    }

    static QString CellText(const Json::object& action, int column)
    {
        switch (column) {
        case 1: {
            const Json::value* v = Json::Find(action, "dueon");
            std::optional<double> d = v ? Json::ToDouble(*v) : std::nullopt;
            return d ? Utils::DateFormatShort(*d) : QString();
        }
        case 2: return Json::ReadString(action, "owner");
        case 3: return Json::ReadString(action, "description");
        default: return QString();
        }
    }

    const Identity* Item(int listRow) const
    {
        return (listRow >= 0 && std::size_t(listRow) < m_items.size()) ? &m_items[std::size_t(listRow)] : nullptr;
    }
    // The action of a list row is known by what it holds now.
    void SetItem(int listRow, Identity item)
    {
        if (listRow >= 0 && std::size_t(listRow) < m_items.size())
            m_items[std::size_t(listRow)] = std::move(item);
    }
    // Whether a list row shows an action added here ("+", Return on the
    // last action) that nothing was written into yet.
    bool Fresh(int listRow) const
    {
        return listRow >= 0 && std::size_t(listRow) < m_fresh.size() && m_fresh[std::size_t(listRow)];
    }
    void SetFresh(int listRow, bool fresh)
    {
        if (listRow >= 0 && std::size_t(listRow) < m_fresh.size())
            m_fresh[std::size_t(listRow)] = fresh;
    }
    // The list starts over (another row, or none).
    void SetItems(std::vector<Identity> items)
    {
        beginResetModel();
        m_items = std::move(items);
        m_fresh.assign(m_items.size(), false);
        endResetModel();
    }
    // The refill of the same row: newOf[r] is the new list row of the old
    // list row r (-1: gone). The views are told what changed, so the
    // selection, the current cell and an open editor stay on their action.
    void Refill(std::vector<Identity> items, std::vector<bool> fresh, const std::vector<int>& newOf)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        m_items = std::move(items);
        m_fresh = std::move(fresh);
        m_fresh.resize(m_items.size(), false);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from) {
            const int r = i.row() >= 0 && std::size_t(i.row()) < newOf.size() ? newOf[std::size_t(i.row())] : -1;
            to << (r < 0 ? QModelIndex() : index(r, i.column()));
        }
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        if (!m_items.empty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_items.size()) - 1, 3));
    }
    void AppendItem(Identity item, bool fresh = false)
    {
        const int n = int(m_items.size());
        beginInsertRows(QModelIndex(), n, n);
        m_items.push_back(std::move(item));
        m_fresh.resize(m_items.size(), false);
        m_fresh.back() = fresh;
        endInsertRows();
    }
    void RowChanged(int listRow) { Q_EMIT dataChanged(index(listRow, 0), index(listRow, 3)); }

private:
    // Puts the list rows in a new order (order[i]: the old position of the
    // row now at i) after layoutAboutToBeChanged; selection follows.
    void ApplyOrder(const std::vector<int>& order, const QModelIndexList& before)
    {
        std::vector<Identity> sorted(order.size());
        std::vector<bool> fresh(order.size(), false);
        std::vector<int> newRowOf(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            sorted[i] = m_items[std::size_t(order[i])];
            fresh[i] = Fresh(order[i]);
            newRowOf[std::size_t(order[i])] = int(i);
        }
        m_items = std::move(sorted);
        m_fresh = std::move(fresh);
        QModelIndexList after;
        for (const QModelIndex& i : before)
            after << index(newRowOf[std::size_t(i.row())], i.column());
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    ActionsDataViewContainer* m_owner;
    std::vector<Identity> m_items;
    std::vector<bool> m_fresh; // see Fresh
};

// ---------------------------------------------------------------- cell editor keys

namespace {

// Hands Tab and Return typed in a cell editor to the grid, after the typed
// text has been committed. The keypad's Enter is not Return here: it adds
// no action and moves nothing, and the edit goes on.
// An editor left untouched writes nothing (CellEditDelegate).
class ActionsCellDelegate : public CellEditDelegate {
public:
    ActionsCellDelegate(ActionsDataViewContainer* owner) : CellEditDelegate(owner), m_owner(owner) {}

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        CellEditDelegate::setEditorData(editor, index);
        // The cell, followed wherever a refill puts its line.
        if (!editor->property("qmCell").isValid())
            editor->setProperty("qmCell", QVariant::fromValue(QPersistentModelIndex(index)));
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = 0;
            if (ke->key() == Qt::Key_Tab)
                key = 9;
            else if (ke->key() == Qt::Key_Return)
                key = 13;
            else if (ke->key() == Qt::Key_Enter)
                return true;
            if (key) {
                // A refused value keeps its cell: the editor stays with the
                // text and the key moves nothing.
                QPointer<QWidget> guard(editor);
                if (!KeepRefused(editor) || !guard)
                    return true;
                const QPersistentModelIndex cell = editor->property("qmCell").value<QPersistentModelIndex>();
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (cell.isValid())
                    m_owner->DataViewListBox_CellKeyDown(cell.row(), cell.column(), key);
                return true;
            }
        }
        return CellEditDelegate::eventFilter(object, event);
    }

private:
    ActionsDataViewContainer* m_owner;
};

} // namespace

// ---------------------------------------------------------------- container

ActionsDataViewContainer::ActionsDataViewContainer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ActionsDataView"));
    resize(916, 204);

    m_stagedLabel = new QLabel(AppLocalization::kCompleted(QString()), this);
    m_stagedLabel->setObjectName(QStringLiteral("StagedFilterLabel"));
    m_completed = new SegmentedButton(
        {AppLocalization::kYes(QString()), AppLocalization::kNo(QString()), AppLocalization::kAll(QString())},
        SegmentSizing::Packed(39), this);
    m_completed->setObjectName(QStringLiteral("CompletedFilterSegmentedButton"));
    m_completed->SetSelectedSegmentIndex(2);
    m_label1 = new QLabel(AppLocalization::kSEARCH(QString()), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("FreeTextSearchField"));
    m_search->setClearButtonEnabled(true);
    new RecentSearches(m_search);
    m_add = new QPushButton(QStringLiteral("+"), this);
    m_add->setObjectName(QStringLiteral("ActionAddButton"));
    m_delete = new QPushButton(QStringLiteral("-"), this);
    m_delete->setObjectName(QStringLiteral("ActionDeleteButton"));
    m_templates = new QPushButton(AppLocalization::kTemplates(QString()), this);
    m_templates->setObjectName(QStringLiteral("TemplatesOpenButton"));
    for (QPushButton* b : {m_add, m_delete, m_templates})
        b->setAutoDefault(false);

    m_model = new ActionsListModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("DataViewListBox"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ActionsCellDelegate(this));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setShowGrid(true);
    m_list->setTabKeyNavigation(false);
    m_list->setWordWrap(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->verticalHeader()->hide();
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    new ColumnFit(m_list, {{40, 1, true}, {70, 1, true}, {120, 1, false}, {0, 1, false}});
    // The user drags rows to another place: only the order shown changes.
    RowDrag::Enable(m_list, [this](const std::vector<int>& rows, int before) { m_model->MoveRows(rows, before); });
    m_list->setSortingEnabled(true);
    m_list->horizontalHeader()->setSortIndicatorShown(false);

    // The band along the top: filter, search, the three buttons; the list below.
    auto* band = new QGridLayout();
    band->addWidget(m_stagedLabel, 0, 0);
    band->addWidget(m_completed, 1, 0);
    band->addWidget(m_label1, 0, 1);
    band->addWidget(m_search, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_templates);
    band->addLayout(buttons, 1, 2);
    band->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(band);
    layout->addWidget(m_list, 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    // The filters' refill is the user's own: a new action being entered is
    // filtered like any other.
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_entered = QPersistentModelIndex();
        DataViewListBoxRowsPresent();
    });

    // A click on a writable text cell opens it for editing; the list's own
    // click handling (selection) goes on.
    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (index.column() > 0 && ColumnIsWritableAt(index.column()))
            m_list->edit(index);
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString&) { SearchTimerStart(); });
    connect(m_completed, &SegmentedButton::Pressed, this, [this](int) { SearchTimerStart(); });
    connect(m_add, &QPushButton::clicked, this, [this] { ActionAddButton_Pressed(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { ActionDeleteButton_Pressed(); });
    connect(m_templates, &QPushButton::clicked, this, [this] {
        m_entered = QPersistentModelIndex();
        TemplatesOpenButton_Pressed();
    });
    // The new action is entered while its line is current: moving to
    // another line leaves it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        if (m_entered.isValid() && (!now.isValid() || now.row() != m_entered.row()))
            m_entered = QPersistentModelIndex();
    });

    SetControlsEnabled(false);
    Event_Opening();
    // The grid's four columns, all writable.
    ColumnConfigAdd(QStringLiteral("completed"), true);
    ColumnConfigAdd(QStringLiteral("dueon"), true);
    ColumnConfigAdd(QStringLiteral("owner"), true);
    ColumnConfigAdd(QStringLiteral("description"), true);
}

ActionsDataViewContainer::~ActionsDataViewContainer()
{
    // The list and its model call back into this container: they go first,
    // while it is still whole.
    delete m_list;
    m_list = nullptr;
    delete m_model;
    m_model = nullptr;
}

void ActionsDataViewContainer::SetControlsEnabled(bool on)
{
    m_templates->setEnabled(on);
    m_add->setEnabled(on);
    m_delete->setEnabled(on);
    m_completed->setEnabled(on);
    m_search->setEnabled(on);
}

Json::object* ActionsDataViewContainer::Row() const
{
    if (!m_hasRow)
        return nullptr;
    return Quillmont::RowGetFromTopicWithId(Json::ToStd(m_topic), Json::ToStd(m_rowId));
}

Json::array* ActionsDataViewContainer::DataModel() const
{
    if (m_topic.isEmpty() && m_rowId.isEmpty())
        return nullptr;
    Json::object* row = Quillmont::RowGetFromTopicWithId(Json::ToStd(m_topic), Json::ToStd(m_rowId));
    return row ? Json::FindArray(*row, "actions") : nullptr;
}

int ActionsDataViewContainer::ActionIndexAtListRow(int listRow) const
{
    const ActionsOverview::ActionIdentity* item = m_model->Item(listRow);
    const Json::array* actions = item ? DataModel() : nullptr;
    return actions ? ActionsOverview::FindActionIndex(*actions, *item) : -1;
}

Json::object* ActionsDataViewContainer::ActionAtListRow(int listRow) const
{
    const int index = ActionIndexAtListRow(listRow);
    Json::array* actions = index >= 0 ? DataModel() : nullptr;
    return actions ? (*actions)[std::size_t(index)].if_object() : nullptr;
}

// ---------------------------------------------------------------- column model

void ActionsDataViewContainer::Event_Opening() { m_columnConfig = Json::array(); }

void ActionsDataViewContainer::ColumnConfigAdd(const QString& fieldname, bool writable)
{
    Json::object entry;
    entry["fieldname"] = Json::FromQString(fieldname);
    entry["writable"] = writable;
    m_columnConfig.emplace_back(std::move(entry));
}

QString ActionsDataViewContainer::ColumnFieldNameAt(int column) const
{
    if (column < 0 || std::size_t(column) >= m_columnConfig.size())
        return QString();
    const Json::object* o = m_columnConfig[std::size_t(column)].if_object();
    return o ? Json::ReadString(*o, "fieldname") : QString();
}

bool ActionsDataViewContainer::ColumnIsWritableAt(int column) const
{
    if (column < 0 || std::size_t(column) >= m_columnConfig.size())
        return false;
    const Json::object* o = m_columnConfig[std::size_t(column)].if_object();
    return o && Json::ReadBool(*o, "writable", false);
}

bool ActionsDataViewContainer::ActionIsExpired(const Json::object& action, double now)
{
    const Json::value* v = Json::Find(action, "dueon");
    std::optional<double> dueon = v ? Json::ToDouble(*v) : std::nullopt;
    if (!dueon || !(now > *dueon))
        return false;
    return !Json::ReadBool(action, "completed", false);
}

bool ActionsDataViewContainer::ActionIsExpired(const Json::object& action) { return ActionIsExpired(action, Utils::Now()); }

// ---------------------------------------------------------------- row

void ActionsDataViewContainer::RowSet(const QString& topic, const QString& rowId)
{
    // What is typed goes into the row it was typed for.
    const CellEditDelegate::KeepAcrossRefill keep(m_list);
    // Showing a row writes nothing into it: a row without "actions" shows
    // none, and gets the list when its first action is added.
    const Json::object* row = Quillmont::RowGetFromTopicWithId(Json::ToStd(topic), Json::ToStd(rowId));
    if (!row || (row->contains("actions") && !Json::FindArray(*row, "actions"))) {
        // No such row, or something else stored under "actions": nothing
        // shown, nothing to edit.
        RowUnset();
        return;
    }
    m_topic = topic;
    m_rowId = rowId;
    m_hasRow = true;
    SetControlsEnabled(true);
    DataViewListBoxRowsPresent();
}

void ActionsDataViewContainer::RowUnset()
{
    const CellEditDelegate::KeepAcrossRefill keep(m_list);
    SetControlsEnabled(false);
    m_hasRow = false;
    m_topic.clear();
    m_rowId.clear();
    ListStartsOver({});
}

void ActionsDataViewContainer::ListStartsOver(std::vector<ActionsOverview::ActionIdentity> items)
{
    m_entered = QPersistentModelIndex();
    m_model->SetItems(std::move(items));
    m_listedTopic = m_topic;
    m_listedRowId = m_rowId;
    m_currentLeftHere = false;
    const Json::array* actions = DataModel();
    m_seen = actions ? *actions : Json::array();
}

// ---------------------------------------------------------------- refill

void ActionsDataViewContainer::DataViewListBoxClear()
{
    const CellEditDelegate::KeepAcrossRefill keep(m_list);
    m_list->setUpdatesEnabled(false);
    ListStartsOver({});
    m_list->setUpdatesEnabled(true);
}

bool ActionsDataViewContainer::RowPassesFilters(const Json::object& action) const
{
    if (m_insertMode)
        return true;
    const bool completed = Json::ReadBool(action, "completed", false);
    const int segment = m_completed->SelectedSegmentIndex();
    if (segment == 0 && !completed)
        return false;
    if (segment == 1 && completed)
        return false;
    const QString search = m_search->text();
    if (!search.isEmpty()) {
        if (!Json::ReadString(action, "owner").contains(search, Qt::CaseInsensitive)
            && !Json::ReadString(action, "description").contains(search, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

void ActionsDataViewContainer::DataViewListBoxRowsPresent()
{
    if (m_preventRowPresent)
        return;
    // Never under the message of a value being written (a refusal waiting
    // for the user): the list changes once it is closed.
    if (CellEditDelegate::Committing()) {
        CellEditDelegate::AfterCommit(this, [this] { DataViewListBoxRowsPresent(); });
        return;
    }
    // A refill the user asked for writes what is typed first; the open
    // editor, the current cell and the selection stay on their action.
    const CellEditDelegate::KeepAcrossRefill keep(m_list);
    // Drawn once, when whole (hiding the list would take the focus from it).
    m_list->setUpdatesEnabled(false);
    // The user's place stays on screen (the line being edited, else the
    // lines read), through the refill and the sort.
    const KeepRowInView place(m_list);
    m_currentLeftHere = false; // told of this refill only
    const bool sameRow = m_listedTopic == m_topic && m_listedRowId == m_rowId && m_model->rowCount() > 0;
    const std::vector<int> followed = sameRow ? FollowListed() : std::vector<int>();
    // The new action being entered stays listed whatever the filters say,
    // until the user's own refill (see m_entered).
    const int entered = m_entered.isValid() && std::size_t(m_entered.row()) < followed.size()
                            ? followed[std::size_t(m_entered.row())]
                            : -1;
    std::vector<ActionsOverview::ActionIdentity> items;
    std::vector<int> lineOf; // the new list row of each action, -1 when not listed
    if (const Json::array* actions = DataModel()) {
        items.reserve(actions->size());
        lineOf.assign(actions->size(), -1);
        for (std::size_t i = 0; i < actions->size(); ++i)
            if (const Json::object* a = (*actions)[i].if_object(); a && (int(i) == entered || RowPassesFilters(*a))) {
                lineOf[i] = int(items.size());
                items.push_back(ActionsOverview::IdentityOf(*actions, int(i)));
            }
    }
    if (sameRow) {
        std::vector<int> newOf(followed.size(), -1);
        std::vector<bool> fresh(items.size(), false);
        for (std::size_t r = 0; r < followed.size(); ++r) {
            const int index = followed[r];
            if (index < 0 || std::size_t(index) >= lineOf.size() || lineOf[std::size_t(index)] < 0)
                continue;
            newOf[r] = lineOf[std::size_t(index)];
            fresh[std::size_t(newOf[r])] = m_model->Fresh(int(r));
        }
        // An editor on a line that leaves the list closes, writing nothing
        // (see KeepAcrossRefill for what becomes of its text).
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && std::size_t(current.row()) < newOf.size() && newOf[std::size_t(current.row())] < 0) {
            // Still among the row's actions, and dropped by the filters as
            // this computer last held it too: it left for this computer's
            // own reasons.
            const std::size_t r = std::size_t(current.row());
            const ActionsOverview::ActionIdentity* item = m_model->Item(current.row());
            const int held = item && followed[r] >= 0 ? ActionsOverview::FindActionIndex(m_seen, *item) : -1;
            const Json::object* mine = held >= 0 ? m_seen[std::size_t(held)].if_object() : nullptr;
            m_currentLeftHere = mine && !RowPassesFilters(*mine);
            CellEditDelegate::CloseEditorUnwritten(m_list, current);
        }
        m_model->Refill(std::move(items), std::move(fresh), newOf);
        const Json::array* actions = DataModel();
        m_seen = actions ? *actions : Json::array();
    } else {
        ListStartsOver(std::move(items));
    }
    m_list->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    m_model->sort(1, Qt::AscendingOrder);
    m_list->setUpdatesEnabled(true);
    m_insertMode = false;
}

std::vector<int> ActionsDataViewContainer::FollowListed()
{
    const int lines = m_model->rowCount();
    std::vector<int> at(std::size_t(lines), -1);
    const Json::array* actions = DataModel();
    std::vector<bool> taken(actions ? actions->size() : 0, false);
    const auto take = [&](int r, int index) {
        if (index >= 0 && std::size_t(index) < taken.size() && !taken[std::size_t(index)]) {
            at[std::size_t(r)] = index;
            taken[std::size_t(index)] = true;
        }
    };
    if (actions) {
        // The actions as they were listed, wherever they stand now (another
        // program may have put them in another order).
        for (int r = 0; r < lines; ++r)
            if (const ActionsOverview::ActionIdentity* item = m_model->Item(r))
                take(r, ActionsOverview::FindActionIndex(*actions, *item));
        // Then the ones changed since (another device's version of them),
        // followed from where they stood among the actions as listed.
        for (int r = 0; r < lines; ++r) {
            const ActionsOverview::ActionIdentity* item = m_model->Item(r);
            if (at[std::size_t(r)] >= 0 || !item)
                continue;
            const int before = ActionsOverview::FindActionIndex(m_seen, *item);
            if (before >= 0)
                take(r, ActionsOverview::FollowAction(m_seen, before, *actions));
        }
    }
    // A new action being typed into, taken away with another device's
    // version of the row (the action was only here): it is added again to
    // the row as it is now, so that leaving its cell writes what was typed.
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && at[std::size_t(current.row())] < 0 && m_model->Fresh(current.row())
        && m_list->indexWidget(current)) {
        const ActionsOverview::ActionIdentity* item = m_model->Item(current.row());
        Json::object* row = Row();
        if (item && row && (!row->contains("actions") || Json::FindArray(*row, "actions"))) {
            // No edit yet (leaving the cell makes it one), but a change all
            // the same: the row notes first the version it is made on.
            DataLayer::PersistenceWillChange(*row, kActionsField);
            if (!row->contains("actions"))
                (*row)["actions"] = Json::array();
            Json::array& list = (*row)["actions"].as_array();
            Json::object action;
            action["completed"] = false;
            action["dueon"] = item->dueon;
            action["owner"] = Json::FromQString(item->owner);
            action["description"] = Json::FromQString(item->description);
            list.emplace_back(std::move(action));
            at[std::size_t(current.row())] = int(list.size()) - 1;
        }
    }
    return at;
}

void ActionsDataViewContainer::SearchTimerStart()
{
    m_searchTimer->stop();
    m_searchTimer->start();
}

bool ActionsDataViewContainer::SearchPending() const { return m_searchTimer->isActive(); }

// ---------------------------------------------------------------- add, edit, delete

void ActionsDataViewContainer::RowAppend(int index)
{
    // A new action is a change the program does not mark ("+", Return on
    // the last action): the row notes first the version it is made on.
    if (index == -1 && m_hasRow)
        if (Json::object* row = Row())
            DataLayer::PersistenceWillChange(*row, kActionsField);
    Json::array* actions = DataModel();
    if (!actions && index == -1 && m_hasRow) {
        // The row's first action brings its list.
        if (Json::object* row = Row(); row && !row->contains("actions"))
            actions = &((*row)["actions"] = Json::array()).get_array();
    }
    if (!actions || !m_hasRow)
        return;
    const bool fresh = index == -1;
    if (index == -1) {
        // A new action may be alike a listed one: they are told apart anew.
        const std::vector<int> listed = ListedIndexes();
        Json::object action;
        action["completed"] = false;
        action["dueon"] = Utils::Now();
        action["owner"] = "";
        action["description"] = "";
        actions->emplace_back(std::move(action));
        index = int(actions->size()) - 1;
        ListedIdentitiesRenew(listed);
    }
    if (index < 0 || std::size_t(index) >= actions->size())
        return;
    const Json::object* a = (*actions)[std::size_t(index)].if_object();
    if (!a || !RowPassesFilters(*a))
        return;
    m_model->AppendItem(ActionsOverview::IdentityOf(*actions, index), fresh);
    if (fresh)
        m_entered = m_model->index(m_model->rowCount() - 1, 0);
}

std::vector<int> ActionsDataViewContainer::ListedIndexes() const
{
    std::vector<int> indexes(std::size_t(m_model->rowCount()), -1);
    if (const Json::array* actions = DataModel())
        for (std::size_t r = 0; r < indexes.size(); ++r)
            if (const ActionsOverview::ActionIdentity* item = m_model->Item(int(r)))
                indexes[r] = ActionsOverview::FindActionIndex(*actions, *item);
    return indexes;
}

void ActionsDataViewContainer::ListedIdentitiesRenew(const std::vector<int>& indexes)
{
    const Json::array* actions = DataModel();
    if (!actions)
        return;
    for (std::size_t r = 0; r < indexes.size() && int(r) < m_model->rowCount(); ++r)
        if (indexes[r] >= 0 && std::size_t(indexes[r]) < actions->size())
            m_model->SetItem(int(r), ActionsOverview::IdentityOf(*actions, indexes[r]));
    // The actions as the list knows them now.
    m_seen = *actions;
}

void ActionsDataViewContainer::StartEdit(int row, int column)
{
    // After the current editor has closed.
    QTimer::singleShot(0, this, [this, row, column] {
        const QModelIndex idx = m_model->index(row, column);
        if (!idx.isValid())
            return;
        m_list->setCurrentIndex(idx);
        m_list->edit(idx);
        m_list->clearSelection();
    });
}

void ActionsDataViewContainer::RowInsertNew()
{
    if (!m_hasRow || !Row())
        return;
    const int n = m_model->rowCount();
    if (n > 0)
        m_list->scrollTo(m_model->index(n - 1, 0), QAbstractItemView::PositionAtTop);
    m_insertMode = true;
    RowAppend(-1);
    const QModelIndex idx = m_model->index(n, 1);
    if (idx.isValid()) {
        m_list->setCurrentIndex(idx);
        m_list->edit(idx);
    }
    m_list->clearSelection();
}

std::optional<double> ActionsDataViewContainer::ParseDueDate(const QString& text, QString* error)
{
    if (const std::optional<QDateTime> dt = Utils::DateTimeRead(text))
        return double(dt->toMSecsSinceEpoch()) / 1000.0;
    if (error)
        *error = Utils::DateReadError(text);
    return std::nullopt;
}

bool ActionsDataViewContainer::RowUpdate(int listRow, int column, const QVariant& value)
{
    Json::object* row = Row();
    Json::array* actions = row ? Json::FindArray(*row, "actions") : nullptr;
    // The action is found by what it is, not by where it stood: when it has
    // gone or changed under the list (a sync took another version of the
    // row), nothing is written into another action and the list shows the
    // row as it is now.
    // Every list row's action, found before the write changes what tells
    // it apart from the actions alike.
    const std::vector<int> listed = actions ? ListedIndexes() : std::vector<int>();
    const int index = listRow >= 0 && std::size_t(listRow) < listed.size() ? listed[std::size_t(listRow)] : -1;
    if (!actions || index < 0) {
        if (actions)
            SearchTimerStart();
        // A typed text that has nowhere to go is not dropped without a word.
        if (column > 0 && !value.toString().isEmpty())
            Dialogs::MessageBox(AppLocalization::kActionChangedMeanwhile().arg(value.toString()));
        return true;
    }
    Json::object* action = (*actions)[std::size_t(index)].if_object();
    const QString field = ColumnFieldNameAt(column);
    if (!action || field.isEmpty())
        return true;
    // The row notes first the version the edit is made on; that may move its
    // values, so the action is found again to be written.
    const auto Write = [&](std::string_view key, Json::value v) {
        DataLayer::PersistenceWillChange(*row, kActionsField);
        Json::array* now = Json::FindArray(*row, "actions");
        if (Json::object* a = now && std::size_t(index) < now->size() ? (*now)[std::size_t(index)].if_object() : nullptr)
            (*a)[key] = std::move(v);
    };

    if (field == QLatin1String("dueon")) {
        // The date as shown stands for the stored moment itself (its time
        // of day included); a text that is no date changes and marks nothing.
        if (value.toString().trimmed() == ActionsListModel::CellText(*action, 1))
            return true;
        QString error;
        const std::optional<double> due = ParseDueDate(value.toString(), &error);
        if (!due) {
            Dialogs::MessageBox(error);
            return false;
        }
        Write("dueon", *due);
    } else if (field == QLatin1String("completed")) {
        const bool v = value.toBool();
        if (Json::Find(*action, "completed") && Json::ReadBool(*action, "completed", false) == v)
            return true;
        Write("completed", v);
    } else {
        QString text = value.toString();
        if (field == QLatin1String("owner"))
            text = text.trimmed().toUpper();
        const std::string key = Json::ToStd(field);
        const Json::value* stored = Json::Find(*action, key);
        if (stored && stored->is_string()
            && Json::ToQString(stored->get_string()).compare(text, Qt::CaseInsensitive) == 0)
            return true;
        Write(key, Json::FromQString(text));
    }
    ListedIdentitiesRenew(listed);
    m_model->SetFresh(listRow, false);
    m_model->RowChanged(listRow);
    DataLayer::PersistenceMarkAsChanged(*row, kActionsField);
    return true;
}

void ActionsDataViewContainer::SeletectedRowsDelete()
{
    // A command of the user's: its refill filters every action.
    m_entered = QPersistentModelIndex();
    Json::array* actions = DataModel();
    if (actions && m_hasRow) {
        std::vector<int> listed = ListedIndexes();
        // One row at most is selected; remove from the back so indexes hold.
        std::vector<int> tags;
        for (const QModelIndex& idx : m_list->selectionModel()->selectedRows())
            if (std::size_t(idx.row()) < listed.size())
                tags.push_back(listed[std::size_t(idx.row())]);
        std::sort(tags.begin(), tags.end(), std::greater<int>());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        if (!tags.empty())
            if (Json::object* row = Row()) {
                DataLayer::PersistenceWillChange(*row, kActionsField);
                actions = DataModel(); // noting may move the row's values
            }
        bool removed = false;
        for (int tag : tags)
            if (tag >= 0 && std::size_t(tag) < actions->size()) {
                actions->erase(actions->begin() + tag);
                removed = true;
                for (int& at : listed)
                    at = at == tag ? -1 : at > tag ? at - 1 : at;
            }
        // The actions left are told apart anew (a twin of the one deleted
        // is alike no other now) before the refill looks for them.
        ListedIdentitiesRenew(listed);
        // A deleted action is a change of the row: it must reach the file
        // and the next sync like any other edit.
        if (removed)
            if (Json::object* row = Row())
                DataLayer::PersistenceMarkAsChanged(*row, kActionsField);
    }
    DataViewListBoxRowsPresent();
}

// ---------------------------------------------------------------- handlers

bool ActionsDataViewContainer::DataViewListBox_CellKeyDown(int row, int column, int key)
{
    const int lastColumn = m_model->columnCount() - 1;
    if (key == 9) {
        int target = column + 1;
        if (target > lastColumn)
            target = 1;
        StartEdit(row, target);
        return true;
    }
    if (key == 13) {
        if (column == lastColumn) {
            StartEdit(row, 1);
            return true;
        }
        if (row == m_model->rowCount() - 1) {
            m_insertMode = true;
            RowAppend(-1);
        }
        StartEdit(row + 1, column);
        return true;
    }
    return false;
}

void ActionsDataViewContainer::ActionAddButton_Pressed() { RowInsertNew(); }

void ActionsDataViewContainer::ActionDeleteButton_Pressed()
{
    if (!m_list->selectionModel()->hasSelection()) {
        Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTATATLEASTONEROW(QString()));
        return;
    }
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kDELETEMESSAGE(QString());
    q.explanation = AppLocalization::KDELETEEXPLANATION(QString());
    q.actionCaption = AppLocalization::kDELETE(QString());
    q.cancelVisible = true;
    q.cancelIsDefault = true;
    if (Dialogs::Ask(q))
        SeletectedRowsDelete();
}

void ActionsDataViewContainer::TemplatesOpenButton_Pressed()
{
    if (!m_hasRow)
        return;
    // The row the dialog is opened for: while it is open a sync may change
    // the row, remove it, or take it out of the grid (and this list).
    const std::string topic = Json::ToStd(m_topic);
    const std::string rowId = Json::ToStd(m_rowId);
    TemplatesWindow* dialog = TemplatesWindow::Instance();
    TemplateContainer* editor = dialog->TemplateContainer1();
    editor->SetTemplateToUse(QString());
    editor->SetRow(m_topic, m_rowId);
    TemplatesWindow::ShowModal(dialog);

    const QString chosen = editor->TemplateToUse();
    if (chosen.isEmpty())
        return;
    // The dialog ran an event loop: find the row and the template again.
    Json::object* row = Quillmont::RowGetFromTopicWithId(topic, rowId);
    if (!row) {
        Dialogs::MessageBox(ServiceHistory::RemovedByTheService(topic, rowId)
                                ? AppLocalization::kTemplateNotAppliedRowDeletedElsewhere()
                                : AppLocalization::kTemplateNotAppliedRowGone());
        return;
    }
    // A converted row has left every list: its copy in the next topic
    // carries on, and actions added to the old row would never be seen.
    if (Json::ReadBool(*row, "converted", false)) {
        Dialogs::MessageBox(AppLocalization::kTemplateNotAppliedRowConvertedElsewhere());
        return;
    }
    const Json::object* tmpl = Quillmont::TemplateFind(Json::ToStd(chosen));
    if (!tmpl)
        return;
    const bool shown = m_hasRow && Json::ToStd(m_topic) == topic && Json::ToStd(m_rowId) == rowId;
    // A template applied again gives actions alike those it gave before:
    // the listed ones are told apart anew before the refill looks for them.
    const std::vector<int> listed = shown ? ListedIndexes() : std::vector<int>();
    Quillmont::RowActionsFillWithTemplate(*row, *tmpl);
    if (!shown)
        return;
    ListedIdentitiesRenew(listed);
    DataViewListBoxRowsPresent();
}
