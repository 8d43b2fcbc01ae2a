/*
 * Lists the document's templates by name on the left and the elements (day offset, owner,
 * description) of the selected one on the right, lets both be edited in place, and adds or removes
 * templates and elements. TemplateLinesModel keeps a copy of each template's id and name, while
 * TemplateElementsModel keeps only the shown template's id and an element count and reads every
 * cell from that template's "elements" array when asked. m_master holds the template being edited:
 * the element buttons act on it, going through the elements model when that model shows the same
 * template, so the views follow, and otherwise editing the array and showing it again. Every write
 * sets the persistence dirty flag. Use stores the chosen id and raises CloseParent, and SetRow
 * names the row a new template is made from.
 */
#include "actions/TemplateContainer.h"

#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/QuillmontRows.h"
#include "data/QuillmontTemplates.h"
#include "data/Utils.h"
#include "shell/CellEditDelegate.h"
#include "shell/ColumnFit.h"
#include "data/AppLocalization.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// nullptr for an empty id or an unknown template; otherwise whatever FindArray finds under
// "elements". The lookup is made afresh on every call, so no pointer into the templates is kept
// between edits.
Json::array* ElementsOf(const QString& templateId)
{
    if (templateId.isEmpty())
        return nullptr;
    Json::object* t = Quillmont::TemplateFind(Json::ToStd(templateId));
    return t ? Json::FindArray(*t, "elements") : nullptr;
}

// The day offset as it is applied to a row: the whole days of the stored
// value (toward zero), "0" when there is none.
QString DayText(const Json::object& element)
{
    // A missing "day", or one ToInt yields nothing for, shows as 0.
    const Json::value* v = Json::Find(element, "day");
    const std::optional<int64_t> d = v ? Json::ToInt(*v) : std::nullopt;
    return QString::number(d.value_or(0));
}

} // namespace

// ---------------------------------------------------------------- templates list

class TemplateLinesModel : public QAbstractTableModel {
public:
    // A copy of the template's id and name; renaming a line writes the name through to its
    // template.
    struct Line {
        QString id;
        QString name;
    };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: no index has children.
        return parent.isValid() ? 0 : int(lines.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.row() < 0 || std::size_t(index.row()) >= lines.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return lines[std::size_t(index.row())].name;
        // The key CellEditDelegate asks for is the template's id, which stays with its line when
        // the list is sorted or refilled.
        if (role == CellEditDelegate::ItemKeyRole)
            return lines[std::size_t(index.row())].id;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every valid cell is editable; the view opens editors only by the edit key or by the
        // pressed handler.
        return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.row() < 0 || std::size_t(index.row()) >= lines.size())
            return false;
        Line& line = lines[std::size_t(index.row())];
        const QString name = value.toString();
        // An unchanged name is accepted without writing or dirtying the document.
        if (name == line.name)
            return true;
        // The line takes the new name even when the template is no longer found; only a found
        // template is written and dirties the document.
        line.name = name;
        if (Json::object* t = Quillmont::TemplateFind(Json::ToStd(line.id))) {
            (*t)["name"] = Json::FromQString(name);
            DataLayer::SetPersistenceDirty(true);
        }
        Q_EMIT dataChanged(index, index);
        return true;
    }
    void SortByName()
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Stable and case-insensitive: "alpha" and "Alpha" keep the order the document gave them.
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    void Reset(std::vector<Line> l)
    {
        beginResetModel();
        lines = std::move(l);
        endResetModel();
    }
    // Added at the bottom without sorting; the next TemplatesList puts it in name order.
    void Append(Line l)
    {
        const int n = int(lines.size());
        beginInsertRows(QModelIndex(), n, n);
        lines.push_back(std::move(l));
        endInsertRows();
    }
    void Remove(int row)
    {
        // row must be a valid line; the caller passes the selected one.
        beginRemoveRows(QModelIndex(), row, row);
        lines.erase(lines.begin() + row);
        endRemoveRows();
    }

    std::vector<Line> lines;
};

// ---------------------------------------------------------------- element list

class TemplateElementsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The row count is the cached count, not the array's size, so it changes only through Show,
    // InsertElement and RemoveElement.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : count; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

    const Json::object* Element(int row) const
    {
        const Json::array* elements = ElementsOf(templateId);
        // Checked against both count and the live array, so cells past the array's end read as
        // empty rather than out of range; a non-object element gives nullptr as well.
        if (!elements || row < 0 || row >= count || std::size_t(row) >= elements->size())
            return nullptr;
        return (*elements)[std::size_t(row)].if_object();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == CellEditDelegate::ItemKeyRole && index.row() >= 0 && index.row() < count)
            return templateId + '\n' + QString::number(index.row());
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const Json::object* e = Element(index.row());
        if (!e)
            return {};
        switch (index.column()) {
        case 0: return DayText(*e);
        case 1: return Json::ReadString(*e, "owner");
        case 2: return Json::ReadString(*e, "description");
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case 0: return AppLocalization::kDAY(QString());
        case 1: return AppLocalization::kOwner(QString());
        case 2: return AppLocalization::kDescription(QString());
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const Json::object* found = Element(index.row());
        if (!found)
            return false;
        // Element returns a pointer into the document's array; it is const only because Element is
        // const, and the element is written in place.
        Json::object& e = const_cast<Json::object&>(*found);
        const QString text = value.toString();
        // What is already stored is not written again (nor marked).
        if (text == data(index, Qt::EditRole).toString())
            return true;
        switch (index.column()) {
        case 0: {
            // Whole days in digits, as every whole-number field reads them:
            // a text that is none ("12abc", "2.6") is refused, not cut.
            const std::optional<int64_t> day = Utils::WholeNumberRead(text);
            // The range is -kDayOffsetMax through kDayOffsetMax, both included; a refused text
            // shows a message and returns false, so nothing is stored.
            if (!day || *day < -TemplateContainer::kDayOffsetMax || *day > TemplateContainer::kDayOffsetMax) {
                Dialogs::MessageBox(Utils::WholeNumberError(AppLocalization::kDAY(), text,
                                                            -TemplateContainer::kDayOffsetMax,
                                                            TemplateContainer::kDayOffsetMax));
                return false;
            }
            // Stored as a whole number, so DayText shows it back unchanged.
            e["day"] = *day;
            break;
        }
        case 1: e["owner"] = Json::FromQString(text); break;
        case 2: e["description"] = Json::FromQString(text); break;
        default: return false;
        }
        // Dirty first, then dataChanged, so the view redraws from the written value.
        DataLayer::SetPersistenceDirty(true);
        Q_EMIT dataChanged(index, index);
        return true;
    }
    // The count is read once, here; an unknown id, or the empty id used to clear the list, gives
    // no rows.
    void Show(const QString& id)
    {
        beginResetModel();
        templateId = id;
        const Json::array* elements = ElementsOf(id);
        count = elements ? int(elements->size()) : 0;
        endResetModel();
    }
    // An element inserted into the shown template at index (-1: at the
    // end), or removed from it, with its line: the other lines, the current
    // cell, the selection and an open editor move with their elements.
    bool InsertElement(int index, Json::object element)
    {
        Json::array* elements = ElementsOf(templateId);
        // A count that no longer matches the array means it changed outside the model; returning
        // false lets the caller edit the array and show it again.
        if (!elements || std::size_t(count) != elements->size())
            return false;
        // Any index outside 0..count appends, e.g. count 3 with index -1 or 5 inserts at 3.
        if (index < 0 || index > count)
            index = count;
        beginInsertRows(QModelIndex(), index, index);
        elements->insert(elements->begin() + index, Json::value(std::move(element)));
        ++count;
        endInsertRows();
        return true;
    }
    bool RemoveElement(int index)
    {
        Json::array* elements = ElementsOf(templateId);
        // The same count check as InsertElement, plus a valid row to remove.
        if (!elements || std::size_t(count) != elements->size() || index < 0 || index >= count)
            return false;
        beginRemoveRows(QModelIndex(), index, index);
        elements->erase(elements->begin() + index);
        --count;
        endRemoveRows();
        return true;
    }

    // The template shown, which can differ from the container's m_master, e.g. after a template is
    // deleted the list shows none.
    QString templateId;
    // Rows shown; kept equal to the array's size by the two methods above.
    int count = 0;
};

// ---------------------------------------------------------------- container

namespace {
QTableView* MakeList(QWidget* parent, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    // Each list gets its own CellEditDelegate, which both refills use to keep an open editor.
    view->setItemDelegate(new CellEditDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One line at a time: SelectedLine relies on at most one selected row.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the list's width does not change when rows are added.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWordWrap(false);
    return view;
}

QPushButton* SmallButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Not made a default button when it takes focus inside a dialog.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TemplateContainer::TemplateContainer(QWidget* parent)
    : QWidget(parent)
{
    // Initial size only; resizeEvent sets every child's final geometry.
    resize(648, 336);
    m_label1 = new QLabel(AppLocalization::kTemplates(QString()), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(20, 8, 191, 20);
    m_templatesModel = new TemplateLinesModel(this);
    m_templatesList = MakeList(this, QStringLiteral("TemplatesListBox"));
    m_templatesList->setModel(m_templatesModel);
    m_templatesList->horizontalHeader()->hide();
    m_templatesList->horizontalHeader()->setStretchLastSection(true);
    m_label2 = new QLabel(AppLocalization::kTemplateElements(QString()), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_elementsModel = new TemplateElementsModel(this);
    m_elementsList = MakeList(this, QStringLiteral("TemplateElementsListBox"));
    m_elementsList->setModel(m_elementsModel);
    new ColumnFit(m_elementsList, {{50, 1, true}, {80, 1, false}, {0, 1, false}});

    m_use = SmallButton(this, QStringLiteral("TemplateUseThisButton"),
                        AppLocalization::kUse(QString()));
    // Disabled until a template is selected.
    m_use->setEnabled(false);
    m_create = SmallButton(this, QStringLiteral("TemplateCreateButton"), QStringLiteral("+"));
    m_delete = SmallButton(this, QStringLiteral("TemplateDeleteButton"), QStringLiteral("-"));
    m_elementInside = SmallButton(this, QStringLiteral("TemplateElementCreateInsideButton"), QStringLiteral(">+<"));
    m_elementAtEnd = SmallButton(this, QStringLiteral("TemplateElementCreateAtEndButton"), QStringLiteral(">+"));
    m_elementDelete = SmallButton(this, QStringLiteral("TemplateElementDeleteButton"), QStringLiteral("-"));

    // Pressing a cell opens it for editing; the list then selects the line.
    connect(m_templatesList, &QAbstractItemView::pressed, m_templatesList,
            [this](const QModelIndex& i) { m_templatesList->edit(i); });
    connect(m_elementsList, &QAbstractItemView::pressed, m_elementsList,
            [this](const QModelIndex& i) { m_elementsList->edit(i); });
    // Selecting a template shows its elements and makes it the one edited.
    connect(m_templatesList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TemplatesListBox_SelectionChanged(); });
    connect(m_create, &QPushButton::clicked, this, [this] { TemplateCreateButton_Pressed(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { TemplateDeleteButton_Pressed(); });
    connect(m_use, &QPushButton::clicked, this, [this] { TemplateUseThisButton_Pressed(); });
    connect(m_elementAtEnd, &QPushButton::clicked, this, [this] { TemplateElementCreateAtEndButton_Pressed(); });
    connect(m_elementDelete, &QPushButton::clicked, this, [this] { TemplateElementDeleteButton_Pressed(); });
    connect(m_elementInside, &QPushButton::clicked, this, [this] { TemplateElementCreateInsideButton_Pressed(); });

    // Opening: the templates list is filled once, here.
    TemplatesList();
}

TemplateContainer::~TemplateContainer() = default;

void TemplateContainer::resizeEvent(QResizeEvent*)
{
    // Templates list 191 wide on the left; the element list takes the rest;
    // a row of 20-high buttons under each along the bottom.
    const int w = width(), h = height();
    // E.g. a height of 336 gives buttons at 304 and lists 264 high (304 - 8 - 32); the lists never
    // get below 40.
    const int listTop = 32, buttonsTop = h - 32, listHeight = std::max(40, buttonsTop - 8 - listTop);
    m_label1->setGeometry(20, 8, 191, 20);
    m_templatesList->setGeometry(20, listTop, 191, listHeight);
    // E.g. a width of 648 leaves 405 for the element list (648 - 223 - 20), with 100 as the floor.
    const int elementsLeft = 223, elementsWidth = std::max(100, w - elementsLeft - 20);
    m_label2->setGeometry(elementsLeft, 8, elementsWidth, 20);
    m_elementsList->setGeometry(elementsLeft, listTop, elementsWidth, listHeight);
    m_use->setGeometry(20, buttonsTop, 80, 20);
    m_create->setGeometry(104, buttonsTop, 40, 20);
    m_delete->setGeometry(148, buttonsTop, 40, 20);
    m_elementInside->setGeometry(elementsLeft, buttonsTop, 44, 20);
    m_elementAtEnd->setGeometry(elementsLeft + 48, buttonsTop, 44, 20);
    // Right-aligned: 20 pixels from the edge, so at 648 wide it starts at 588.
    m_elementDelete->setGeometry(w - 20 - 40, buttonsTop, 40, 20);
}

void TemplateContainer::SetRow(const QString& topic, const QString& rowId)
{
    // Only stored; TemplateCreateButton_Pressed looks the row up when it is pressed.
    m_rowTopic = topic;
    m_rowId = rowId;
}

QString TemplateContainer::TemplateIdAt(int line) const
{
    // Empty for any line out of range, -1 included, so no selection gives an empty id.
    if (line < 0 || std::size_t(line) >= m_templatesModel->lines.size())
        return QString();
    return m_templatesModel->lines[std::size_t(line)].id;
}

int TemplateContainer::SelectedLine(QTableView* list) const
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    // The first selected row or -1; with single selection there is at most one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TemplateContainer::TemplatesList()
{
    // The template selected before stays selected while the document still
    // has it; nothing of another document stays edited.
    const QString selected = TemplateIdAt(SelectedLine(m_templatesList));
    // Kept for the scope: both guards span the refills below.
    const CellEditDelegate::KeepAcrossRefill keepName(m_templatesList);
    const CellEditDelegate::KeepAcrossRefill keepElement(m_elementsList);
    // No template stays edited while the list is rebuilt; selecting a line below sets m_master
    // again.
    m_master.clear();
    m_elementsModel->Show(QString());
    // Drawn once, when whole (hiding the list would take the focus from it).
    m_templatesList->setUpdatesEnabled(false);
    std::vector<TemplateLinesModel::Line> lines;
    for (const Json::value& v : Quillmont::TemplatesGet()) {
        const Json::object* t = v.if_object();
        // Entries that are not objects are skipped.
        if (!t)
            continue;
        lines.push_back({Json::ReadString(*t, "id"), Json::ReadString(*t, "name")});
    }
    m_templatesModel->Reset(std::move(lines));
    m_templatesModel->SortByName();
    m_templatesList->setUpdatesEnabled(true);
    int line = 0;
    for (int i = 0; i < m_templatesModel->rowCount(); ++i)
        if (!selected.isEmpty() && TemplateIdAt(i) == selected)
            line = i;
    // selectRow raises the selection change that shows the elements; with no lines the handler is
    // called directly so Use and Delete are disabled.
    if (m_templatesModel->rowCount() > 0)
        m_templatesList->selectRow(line);
    else
        TemplatesListBox_SelectionChanged();
}

void TemplateContainer::TemplateAddToListBox(const QString& id)
{
    const Json::object* t = Quillmont::TemplateFind(Json::ToStd(id));
    // A template not found gives a line with an empty name.
    m_templatesModel->Append({id, t ? Json::ReadString(*t, "name") : QString()});
}

void TemplateContainer::TemplateShow(const QString& id)
{
    // An open element editor is kept across the reset; updates are off so the list is drawn once.
    const CellEditDelegate::KeepAcrossRefill keep(m_elementsList);
    m_elementsList->setUpdatesEnabled(false);
    m_elementsModel->Show(id);
    m_elementsList->setUpdatesEnabled(true);
}

void TemplateContainer::TemplatesListBox_SelectionChanged()
{
    const int line = SelectedLine(m_templatesList);
    // With no line selected only the buttons change: m_master and the shown elements stay as they
    // were.
    if (line >= 0) {
        m_master = TemplateIdAt(line);
        TemplateShow(m_master);
        m_use->setEnabled(true);
        m_delete->setEnabled(true);
    } else {
        m_delete->setEnabled(false);
        m_use->setEnabled(false);
    }
}

void TemplateContainer::TemplateCreateButton_Pressed()
{
    const Json::object* row = Quillmont::RowGetFromTopicWithId(Json::ToStd(m_rowTopic), Json::ToStd(m_rowId));
    // Nothing happens without the row named by SetRow, or when no template is made from it.
    if (!row)
        return;
    const QString id = Quillmont::TemplateCreateFromRow(*row);
    if (id.isEmpty())
        return;
    // The new template is appended, edited and shown, but the list's selection stays where it was.
    TemplateAddToListBox(id);
    m_master = id;
    TemplateShow(m_master);
}

void TemplateContainer::TemplateDeleteButton_Pressed()
{
    const int line = SelectedLine(m_templatesList);
    if (line < 0)
        return;
    const QString id = TemplateIdAt(line);
    // Removed from the document first, then from the list.
    Quillmont::TemplateDelete(Json::ToStd(id));
    // The line goes with its selection; no other line becomes selected.
    m_templatesList->selectionModel()->clear();
    m_templatesModel->Remove(line);
    m_elementsModel->Show(QString());
    // A deleted template is no longer edited.
    if (id == m_master)
        m_master.clear();
}

void TemplateContainer::TemplateUseThisButton_Pressed()
{
    const int line = SelectedLine(m_templatesList);
    if (line < 0)
        return;
    // Kept before CloseParent is raised, so the id is set when receivers act on the signal.
    m_templateToUse = TemplateIdAt(line);
    Q_EMIT CloseParent();
}

void TemplateContainer::ElementInsert(int index)
{
    // Without a template being edited, or one without an elements array, nothing is added.
    Json::array* elements = ElementsOf(m_master);
    if (!elements)
        return;
    // A new element has day 0 and empty owner and description.
    Json::object element;
    element["day"] = 0;
    element["owner"] = "";
    element["description"] = "";
    // Through the model when it shows the edited template, so lines, selection and editor move
    // with their elements.
    if (m_elementsModel->templateId == m_master && m_elementsModel->InsertElement(index, element)) {
        DataLayer::SetPersistenceDirty(true);
        return;
    }
    // Directly in the array, where an index outside 0..size appends, and the list is then shown
    // again.
    if (index < 0 || std::size_t(index) > elements->size())
        elements->emplace_back(std::move(element));
    else
        elements->insert(elements->begin() + index, Json::value(std::move(element)));
    DataLayer::SetPersistenceDirty(true);
    TemplateShow(m_master);
}

void TemplateContainer::TemplateElementCreateAtEndButton_Pressed()
{
    // Does nothing when the template being edited has no elements array.
    if (!ElementsOf(m_master))
        return;
    m_elementsList->clearSelection();
    ElementInsert(-1);
}

void TemplateContainer::TemplateElementCreateInsideButton_Pressed()
{
    if (!ElementsOf(m_master))
        return;
    // The selected element stays selected, one line further down.
    ElementInsert(SelectedLine(m_elementsList));
}

void TemplateContainer::TemplateElementDeleteButton_Pressed()
{
    Json::array* elements = ElementsOf(m_master);
    const int line = SelectedLine(m_elementsList);
    // The line must be selected and lie inside the live array.
    if (!elements || line < 0 || std::size_t(line) >= elements->size())
        return;
    // Through the model when it shows the edited template; otherwise the element is erased from
    // the array and the list shown again.
    if (m_elementsModel->templateId == m_master && m_elementsModel->RemoveElement(line)) {
        DataLayer::SetPersistenceDirty(true);
        return;
    }
    elements->erase(elements->begin() + line);
    DataLayer::SetPersistenceDirty(true);
    TemplateShow(m_master);
}
