/*
 * Shows the accounts of the catalog in a three-column table, with the account key, a type label
 * and a direction label. It lets the selected accounts be given a type or direction through two
 * segmented buttons, and offers buttons that renumber rows, remove unused accounts and choose the
 * attachment folder. One instance at a time is kept in a guarded pointer. Each activation of the
 * window removes unused accounts and rebuilds the list from the catalog, while edits only refresh
 * the labels in place. Closing through the title bar ends the instance, but the Close button only
 * hides it.
 */
#include "tools/ConfigWindow.h"

#include "data/Attachments.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "grid/MainDataViewContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/App.h"
#include "shell/ColumnFit.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "shell/FocusOrder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Becomes null once the window is deleted; together with m_closed it decides whether Instance
// reuses the window or builds a new one.
QPointer<ConfigWindow> g_config;
std::function<void()>& RenumberHook()
{
    // A function-local static is built on its first use, so setting the hook does not depend on
    // the order of static initialization across files.
    static std::function<void()> hook;
    return hook;
}

// The catalog entry of a key, or nullptr (missing or not an object).
Json::object* EntryOf(const QString& key) { return Json::FindObject(Quillmont::Accounts(), Json::ToStd(key)); }

// -1 when the field is missing or unreadable.
int64_t FieldOf(const Json::object& entry, std::string_view field)
{
    const Json::value* v = Json::Find(entry, field);
    if (!v)
        return -1;
    // A missing field and an unreadable one both give -1, which the label functions turn into an
    // empty string.
    return Json::ToInt(*v).value_or(-1);
}

QString TypeLabel(int64_t type)
{
    // 0 and 1 follow the segment order of the type button (Fixed, Variable), so a pressed index
    // stored as it is reads back as its own label. Any other value gives an empty label.
    switch (type) {
    case 0: return AppLocalization::kAccountFixedLabel();
    case 1: return AppLocalization::kAccountVariableLabel();
    default: return QString();
    }
}

QString DirectionLabel(int64_t direction)
{
    // 0, 1 and 2 follow the segment order of the direction button (Income, Outcome, None).
    switch (direction) {
    case 0: return AppLocalization::kAccountIncomeLabel();
    case 1: return AppLocalization::kAccountOutcomeLabel();
    case 2: return AppLocalization::kNone();
    default: return QString();
    }
}

} // namespace

// ---------------------------------------------------------------- list model

void AccountTypeListModel::SetLines(std::vector<Line> lines)
{
    // A reset makes views drop every row they knew, so the table's current selection is lost with
    // it.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

void AccountTypeListModel::LabelsChanged()
{
    // Only the label columns 1 and 2 are signalled, because a refresh never changes the keys. The
    // guard is needed because an empty list would give the invalid index(-1, 2).
    if (!m_lines.empty())
        Q_EMIT dataChanged(index(0, 1), index(int(m_lines.size()) - 1, 2));
}

int AccountTypeListModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table, so the children of any valid index have no rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

int AccountTypeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant AccountTypeListModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served. A row past the end of the lines gives an empty value rather
    // than reading out of range.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const Line& l = m_lines[size_t(index.row())];
    switch (index.column()) {
    case 0: return l.key;
    case 1: return l.type;
    // Column 2 and any other column both show the direction.
    default: return l.direction;
    }
}

QVariant AccountTypeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return AppLocalization::kAccount();
    case 1: return AppLocalization::kType();
    case 2: return AppLocalization::kDIRECTION();
    default: return {};
    }
}

// ---------------------------------------------------------------- window

ConfigWindow::ConfigWindow()
{
    Layout();
    CreateControls();
}

ConfigWindow::~ConfigWindow() = default;

ConfigWindow* ConfigWindow::Instance()
{
    // A window closed through the title bar is already waiting for deletion, so it is replaced. A
    // window hidden by Close is returned as it is and is not shown again here.
    if (!g_config || g_config->m_closed) {
        g_config = new ConfigWindow();
        g_config->show();
    }
    return g_config;
}

// Unlike Instance, this never creates a window; it gives nullptr when none is open.
ConfigWindow* ConfigWindow::Existing() { return g_config && !g_config->m_closed ? g_config.data() : nullptr; }

void ConfigWindow::SetRowReNumberHook(std::function<void()> hook) { RenumberHook() = std::move(hook); }

void ConfigWindow::Layout()
{
    setWindowTitle(AppLocalization::kConfiguration(QString()));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(600, 400);
}

void ConfigWindow::CreateControls()
{
    m_TabPanel1 = new QTabWidget(this);
    m_TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    auto* page = new QWidget(m_TabPanel1);
    m_TabPanel1->addTab(page, AppLocalization::kFixedAccounts(QString()));

    m_model = new AccountTypeListModel(this);
    m_AccountTypeListBox = new QTableView(page);
    m_AccountTypeListBox->setObjectName(QStringLiteral("AccountTypeListBox"));
    m_AccountTypeListBox->setModel(m_model);
    m_AccountTypeListBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_AccountTypeListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_AccountTypeListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_AccountTypeListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_AccountTypeListBox->verticalHeader()->hide();
    m_AccountTypeListBox->horizontalHeader()->setSectionsMovable(false);
    m_AccountTypeListBox->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The account takes three fifths; type and direction a fifth each,
    // never narrower than their captions.
    new ColumnFit(m_AccountTypeListBox, {{0, 3, false}, {0, 1, true}, {0, 1, true}});

    m_SelectedAccountLabel = new QLabel(AppLocalization::kSelectedAccount(), page);
    m_SelectedAccountLabel->setObjectName(QStringLiteral("SelectedAccountLabel"));
    m_AccountTypeSegmentedButton =
        new SegmentedButton({AppLocalization::kFixed(), AppLocalization::kVariable()}, page);
    m_AccountTypeSegmentedButton->setObjectName(QStringLiteral("AccountTypeSegmentedButton"));
    // -1 shows no segment until exactly one account with a known type is selected.
    m_AccountTypeSegmentedButton->SetSelectedSegmentIndex(-1);
    m_AccountDirectionSegmentedButton = new SegmentedButton(
        {AppLocalization::kIncome(), AppLocalization::kOutcome(), AppLocalization::kNone()}, page);
    m_AccountDirectionSegmentedButton->setObjectName(QStringLiteral("AccountDirectionSegmentedButton"));
    m_AccountDirectionSegmentedButton->SetSelectedSegmentIndex(-1);

    m_CloseButton = new QPushButton(AppLocalization::kClose(QString()), this);
    m_CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // As the default button, Enter hides the window.
    m_CloseButton->setDefault(true);
    m_RowRenumberButton = new QPushButton(AppLocalization::kRowRenumberAndResend(), this);
    m_RowRenumberButton->setObjectName(QStringLiteral("RowRenumberButton"));
    m_CleanButton = new QPushButton(AppLocalization::kClean(), this);
    m_CleanButton->setObjectName(QStringLiteral("CleanButton"));
    m_kSelectAttachmentFolderButton = new QPushButton(AppLocalization::kSelectAttachmentsFolder(), this);
    m_kSelectAttachmentFolderButton->setObjectName(QStringLiteral("kSelectAttachmentFolderButton"));

    auto* editLine = new QHBoxLayout();
    editLine->addWidget(m_SelectedAccountLabel);
    editLine->addStretch(1);
    editLine->addWidget(m_AccountTypeSegmentedButton);
    editLine->addWidget(m_AccountDirectionSegmentedButton);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_AccountTypeListBox, 1);
    pageLayout->addLayout(editLine);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_kSelectAttachmentFolderButton);
    buttons->addWidget(m_RowRenumberButton);
    buttons->addWidget(m_CleanButton);
    buttons->addStretch(1);
    buttons->addWidget(m_CloseButton);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_TabPanel1, 1);
    all->addLayout(buttons);

    // Tab: the list, then the buttons from left to right (the one page's
    // tab takes no focus).
    m_TabPanel1->setFocusPolicy(Qt::NoFocus);
    m_TabPanel1->tabBar()->setFocusPolicy(Qt::NoFocus);
    FocusOrder::Set(this, {m_AccountTypeListBox, m_AccountTypeSegmentedButton, m_AccountDirectionSegmentedButton,
                     m_kSelectAttachmentFolderButton, m_RowRenumberButton, m_CleanButton, m_CloseButton});

    // The selection model exists only once setModel has run, so this connection must come after
    // it.
    connect(m_AccountTypeListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConfigWindow::AccountTypeListBox_SelectionChanged);
    connect(m_AccountTypeSegmentedButton, &SegmentedButton::Pressed, this,
            &ConfigWindow::AccountTypeSegmentedButton_Pressed);
    connect(m_AccountDirectionSegmentedButton, &SegmentedButton::Pressed, this,
            &ConfigWindow::AccountDirectionSegmentedButton_Pressed);
    connect(m_CloseButton, &QPushButton::clicked, this, &ConfigWindow::CloseButton_Pressed);
    connect(m_RowRenumberButton, &QPushButton::clicked, this, &ConfigWindow::RowRenumberButton_Pressed);
    connect(m_CleanButton, &QPushButton::clicked, this, &ConfigWindow::CleanButton_Pressed);
    connect(m_kSelectAttachmentFolderButton, &QPushButton::clicked, this,
            &ConfigWindow::kSelectAttachmentFolderButton_Pressed);
}

// Indexes at or past Count are dropped, and the rows are sorted ascending. For example, a
// selection of rows 4 and 1 gives {1, 4}.
std::vector<int> ConfigWindow::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_AccountTypeListBox->selectionModel()->selectedRows())
        if (i.row() < m_model->Count())
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rebuilds every line in catalog order. An entry that is not an object still gets a line, with
// empty type and direction labels.
void ConfigWindow::AccountTypeListBoxPopulate()
{
    std::vector<AccountTypeListModel::Line> lines;
    const Json::object& accounts = Quillmont::Accounts();
    lines.reserve(accounts.size());
    for (const auto& kv : accounts) {
        AccountTypeListModel::Line line;
        line.key = Json::ToQString(kv.key());
        if (const Json::object* entry = kv.value().if_object()) {
            line.type = TypeLabel(FieldOf(*entry, "type"));
            line.direction = DirectionLabel(FieldOf(*entry, "direction"));
        }
        lines.push_back(std::move(line));
    }
    m_model->SetLines(std::move(lines));
}

// Updates the labels in place without a reset, so the selection survives an edit. An unknown value
// gives an empty label, which leaves the previous text instead of blanking it.
void ConfigWindow::AccountTypeListBoxRefresh()
{
    for (int row = 0; row < m_model->Count(); ++row) {
        AccountTypeListModel::Line& line = m_model->LineAt(row);
        const Json::object* entry = EntryOf(line.key);
        if (!entry)
            continue;
        const QString type = TypeLabel(FieldOf(*entry, "type"));
        if (!type.isEmpty())
            line.type = type;
        const QString direction = DirectionLabel(FieldOf(*entry, "direction"));
        if (!direction.isEmpty())
            line.direction = direction;
    }
    m_model->LabelsChanged();
}

void ConfigWindow::AccountTypeListBox_SelectionChanged()
{
    // The type button is cleared first, so a selection of zero or several rows shows no type. The
    // direction button is never set here and keeps its last state.
    m_AccountTypeSegmentedButton->SetSelectedSegmentIndex(-1);
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    const Json::object* entry = EntryOf(m_model->LineAt(rows.front()).key);
    if (!entry)
        return;
    const int64_t type = FieldOf(*entry, "type");
    if (type == 0 || type == 1)
        m_AccountTypeSegmentedButton->SetSelectedSegmentIndex(int(type));
}

// Writes the value into each selected account's entry and marks the data dirty only when something
// changed. The refresh runs even when nothing was written.
void ConfigWindow::EditField(const char* field, int value)
{
    for (int row : SelectedRows()) {
        Json::object* entry = EntryOf(m_model->LineAt(row).key);
        if (!entry)
            continue;
        // The Find check matters because FieldOf gives -1 for a missing field. With the field
        // missing and value -1, both sides are -1, yet the field is still written.
        if (FieldOf(*entry, field) == value && Json::Find(*entry, field))
            continue;
        (*entry)[field] = int64_t(value);
        DataLayer::SetPersistenceDirty(true);
    }
    AccountTypeListBoxRefresh();
}

void ConfigWindow::AccountTypeSegmentedButton_Pressed(int index) { EditField("type", index); }

void ConfigWindow::AccountDirectionSegmentedButton_Pressed(int index) { EditField("direction", index); }

void ConfigWindow::CloseButton_Pressed() { hide(); }

void ConfigWindow::RowRenumberButton_Pressed()
{
    // A hook that is set replaces the default renumbering entirely.
    if (RenumberHook()) {
        RenumberHook()();
        return;
    }
    // Renumbers the rows the main window shows: with no document open there are none.
    if (OperationsWindow* main = OperationsWindow::InstanceForDocument())
        main->MainDataView()->RowReNumber();
}

void ConfigWindow::CleanButton_Pressed()
{
    // Cleaning can remove catalog entries, so the list is rebuilt in full rather than refreshed,
    // since refreshing would leave lines for accounts that are gone.
    Quillmont::AccountCleanUnused();
    AccountTypeListBoxPopulate();
}

void ConfigWindow::kSelectAttachmentFolderButton_Pressed() { Attachments::SelectFolderForAttachments(); }

void ConfigWindow::Event_Activated()
{
    Quillmont::AccountCleanUnused();
    AccountTypeListBoxPopulate();
}

bool ConfigWindow::event(QEvent* e)
{
    // The base handler runs first and its result is returned unchanged. Each window activation
    // also cleans the accounts and repopulates the list.
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Event_Activated();
    return result;
}

void ConfigWindow::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // A refused close, or a second close event for an instance already ended, does nothing more;
    // m_closed keeps deleteLater from being called twice.
    if (!e->isAccepted() || m_closed)
        return;
    // The title bar's close ends this instance; the next use makes a new one.
    m_closed = true;
    // Deletion is deferred because this runs inside the widget's own event handler.
    deleteLater();
    App::WindowClosed();
}
