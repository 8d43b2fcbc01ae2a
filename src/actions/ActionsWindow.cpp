/*
 * Builds the overview's filter controls, owners list, actions list and buttons once, then funnels
 * every filter change into a 300 ms single-shot timer whose timeout runs OperationsQuery, so a
 * burst of keystrokes or clicks costs one query. OperationsQuery reads the filters from the
 * controls, runs ActionsOverview::Run on the persistence document, refills the lines model (and
 * the owners model only while no owner is selected), sorts both by their header indicators and
 * reselects the lines that show the same actions as before. Opening registers document listeners
 * that restart the timer unless the window is writing its own edit, and StopListening removes them
 * again. Toggling a line's completed box writes that action back to the document.
 */
#include "actions/ActionsWindow.h"

#include "actions/ActionsOverviewModels.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/Utils.h"
#include "shell/MainMenuBar.h"
#include "shell/ColumnFit.h"
#include "shell/RecentSearches.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "shell/FocusOrder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

// A function-local static, so the handler exists before any window is made and is shared by every
// window; SetShowRowHandler replaces it.
ActionsWindow::ShowRowHandler& ShowRowHandlerSlot()
{
    static ActionsWindow::ShowRowHandler handler;
    return handler;
}

// Rows are selected whole and several at once, since the sum and the export work on the selection;
// no cell is edited in place.
QTableView* MakeList(QWidget* parent, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels, e.g. a 16-pixel font gives 22-pixel rows.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setSortingEnabled(true);
    return view;
}

} // namespace

ActionsWindow::ActionsWindow()
{
    setWindowTitle(AppLocalization::kOperations(QString()));
    MainMenuBar::Instance().AttachTo(this);
    resize(1134, 514);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ActionsWindowArea"));
    setCentralWidget(central);

    const QString yes = AppLocalization::kYes(QString());
    const QString no = AppLocalization::kNo(QString());
    const QString all = AppLocalization::kAll(QString());

    // Index 2 is the All segment, matching the Filters default for completed, so the first query
    // does not filter on completion.
    m_completed = new SegmentedButton({yes, no, all}, SegmentSizing::Packed(50), central);
    m_completed->setObjectName(QStringLiteral("CompletedYesNoAllFilterSegmentedButton"));
    m_completed->SetSelectedSegmentIndex(2);
    m_search = new QLineEdit(central);
    m_search->setObjectName(QStringLiteral("FreeTextSearchField"));
    m_search->setClearButtonEnabled(true);
    new RecentSearches(m_search);
    auto* label1 = new QLabel(AppLocalization::kCompleted(QString()), central);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(AppLocalization::kSEARCH(QString()), central);
    label2->setObjectName(QStringLiteral("Label2"));
    m_direction = new SegmentedButton({AppLocalization::kIn(QString()), AppLocalization::kOut(QString()), AppLocalization::kAll(QString())},
                                      SegmentSizing::Packed(50), central);
    m_direction->setObjectName(QStringLiteral("DirectionInOutAllFilterSegmentedButton"));
    // All again (index 2), the default direction of Filters.
    m_direction->SetSelectedSegmentIndex(2);
    auto* label4 = new QLabel(AppLocalization::kDIRECTION(QString()), central);
    label4->setObjectName(QStringLiteral("Label4"));

    // Parented to the window, so the model lives as long as the window and not just the list.
    m_linesModel = new OverviewLinesModel(this);
    m_operations = MakeList(central, QStringLiteral("OperationsListBox"));
    m_operations->setModel(m_linesModel);
    {
        QHeaderView* h = m_operations->horizontalHeader();
        h->setSectionResizeMode(QHeaderView::Interactive);
        // Topic, completed, due on, owner, description, cash date, account,
        // reference, transaction id, date, amount.
        new ColumnFit(m_operations, {{60, 1, true}, {40, 1, true}, {70, 1, true}, {100, 1, false}, {0, 1, false},
                                     {70, 1, true}, {100, 1, false}, {100, 1, false}, {80, 1, false},
                                     {70, 1, true}, {90, 1, true}});
    }

    m_topic = new SegmentedButton({all, AppLocalization::kActualLabel(QString()), AppLocalization::kOrderLabel(QString()),
                                   AppLocalization::kProspectLabel(QString()), AppLocalization::kBudgetLabel(QString())},
                                  SegmentSizing::Packed(0), central);
    m_topic->setObjectName(QStringLiteral("TopicFilterSegmentedButton"));
    // Segment 0 lists every topic, the Filters default; segments 1 to 4 are actual, order,
    // prospect and budget.
    m_topic->SetSelectedSegmentIndex(0);
    m_due = new SegmentedButton({yes, no, all}, SegmentSizing::Packed(50), central);
    m_due->setObjectName(QStringLiteral("DueOnYesNoAllFilterSegmentedButton"));
    // All (index 2): the due filter starts off.
    m_due->SetSelectedSegmentIndex(2);
    auto* label5 = new QLabel(AppLocalization::kDue(QString()), central);
    label5->setObjectName(QStringLiteral("Label5"));
    // Shows 0 until the first query computes a sum.
    m_amountSum = new QLabel(QStringLiteral("0"), central);
    m_amountSum->setObjectName(QStringLiteral("AmountSum"));
    m_amountSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_showRow = new QPushButton(AppLocalization::kShowConnectedRow(QString()), central);
    m_showRow->setObjectName(QStringLiteral("ShowConnectedRowButton"));
    // Enabled only while exactly one line is selected.
    m_showRow->setEnabled(false);
    m_showRow->setAutoDefault(false);

    m_ownersModel = new OwnersModel(this);
    m_owners = MakeList(central, QStringLiteral("OwnersListBox"));
    m_owners->setModel(m_ownersModel);
    // Fixed sections: the owners list keeps its 260-pixel width and ColumnFit shares it between
    // owner and amount.
    m_owners->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    new ColumnFit(m_owners, {{0, 1, false}, {90, 1, true}});

    m_showAll = new QPushButton(AppLocalization::kShowAll(QString()), central);
    m_showAll->setObjectName(QStringLiteral("ShowAllOwnersRowsButton"));
    m_showAll->setAutoDefault(false);
    m_nextOnly = new QCheckBox(AppLocalization::kNextActions(QString()), central);
    m_nextOnly->setObjectName(QStringLiteral("NextActionsOnlyCheckBox"));

    // Arrangement: check box and topic filter on top; the four labelled
    // filters; the owners list beside the operations list; the buttons and
    // the sum along the bottom.
    auto* top = new QHBoxLayout();
    top->addWidget(m_nextOnly);
    top->addStretch(1);
    top->addWidget(m_topic);

    auto* filters = new QGridLayout();
    filters->addWidget(label1, 0, 0);
    filters->addWidget(m_completed, 1, 0);
    filters->addWidget(label5, 0, 1);
    filters->addWidget(m_due, 1, 1);
    filters->addWidget(label4, 0, 2);
    filters->addWidget(m_direction, 1, 2);
    filters->addWidget(label2, 0, 3);
    filters->addWidget(m_search, 1, 3);
    filters->setColumnStretch(3, 1);

    auto* lists = new QHBoxLayout();
    // The owners list and the Show all button below it are both 260 wide, so they line up.
    m_owners->setFixedWidth(260);
    lists->addWidget(m_owners);
    lists->addWidget(m_operations, 1);

    auto* bottom = new QHBoxLayout();
    m_showAll->setFixedWidth(260);
    bottom->addWidget(m_showAll);
    bottom->addWidget(m_showRow);
    bottom->addStretch(1);
    bottom->addWidget(m_amountSum);

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    // Tab follows the window from the top left to the bottom right.
    FocusOrder::Set(this, {m_nextOnly, m_topic, m_completed, m_due, m_direction, m_search, m_owners, m_operations,
                     m_showAll, m_showRow});

    // Single shot with a 300 ms interval: each restart pushes the query back, so only the last
    // change of a burst runs it.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    connect(m_searchTimer, &QTimer::timeout, this, &ActionsWindow::OperationsQuery);

    // Handlers.
    connect(m_completed, &SegmentedButton::Pressed, this, [this](int) { SearchTimerStart(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString&) { SearchTimerStart(); });
    connect(m_direction, &SegmentedButton::Pressed, this, [this](int) { SearchTimerStart(); });
    connect(m_operations->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OperationsListBox_SelectionChanged(); });
    // OperationsListBox_CellAction reads the new state from the line's checked field, so the bool
    // passed here is not needed.
    m_linesModel->checkToggled = [this](int line, bool) { OperationsListBox_CellAction(line, ActionsOverview::ColCompleted); };
    connect(m_operations, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { ShowConnectedRow(); });
    connect(m_topic, &SegmentedButton::Pressed, this, [this](int) { SearchTimerStart(); });
    connect(m_due, &SegmentedButton::Pressed, this, [this](int) { SearchTimerStart(); });
    connect(m_showRow, &QPushButton::clicked, this, [this] { ShowConnectedRow(); });
    connect(m_owners->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OwnersListBox_SelectionChanged(); });
    // Clearing the owners selection lists the actions of every owner again.
    connect(m_showAll, &QPushButton::clicked, this, [this] { CleanOwnerSelections(); });
    connect(m_nextOnly, &QCheckBox::toggled, this, [this](bool) { SearchTimerStart(); });
}

namespace {
// One key names both registrations, so StopListening can remove both by it.
const QString kListenerChanged = QStringLiteral("ActionsWindow.DocumentChanged");
}

ActionsWindow::~ActionsWindow()
{
    // Listeners go first, so no document notice reaches the window while it is torn down.
    StopListening();
    SharedWindow<ActionsWindow>::Forget(this);
}

ActionsWindow* ActionsWindow::Instance() { return SharedWindow<ActionsWindow>::Get(); }
ActionsWindow* ActionsWindow::Existing() { return SharedWindow<ActionsWindow>::Existing(); }
void ActionsWindow::ForgetSharedInstance()
{
    // A query still pending dies with the window.
    StopListening();
    // Stopping the timer keeps a pending query from running on a window no longer shared.
    m_searchTimer->stop();
    SharedWindow<ActionsWindow>::Forget(this);
}

void ActionsWindow::StopListening()
{
    // Removes the registrations made in Opening under kListenerChanged, one per kind of notice.
    DataLayer::PersistenceDataChangedLocallyRegisterUndo(this, kListenerChanged);
    DataLayer::PersistenceDocumentEditedRegisterUndo(this, kListenerChanged);
}

void ActionsWindow::SetShowRowHandler(ShowRowHandler handler) { ShowRowHandlerSlot() = std::move(handler); }

void ActionsWindow::Opening()
{
    // Another document, or any edit of this one (also one that leaves the
    // changed count where it was), or a recount lists the actions again.
    StopListening();
    const auto refresh = [this] {
        // While the window writes its own check-box edit, the notice it raises starts no query.
        if (!m_ownEdit)
            SearchTimerStart();
    };
    DataLayer::PersistenceDataChangedLocallyRegister({this, kListenerChanged, refresh});
    DataLayer::PersistenceDocumentEditedRegister({this, kListenerChanged, refresh});
    // The initial sort: owners by amount, largest first; lines by due time, earliest first.
    // OperationsQuery sorts by these same header indicators.
    m_owners->sortByColumn(1, Qt::DescendingOrder);
    m_operations->sortByColumn(ActionsOverview::ColDueOn, Qt::AscendingOrder);
    // The first query runs at once, not through the timer.
    OperationsQuery();
}

// CSVExport is the only menu command the window takes.
bool ActionsWindow::HandlesMenu(const QString& name) const { return name == QLatin1String("CSVExport"); }

bool ActionsWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    return false;
}

void ActionsWindow::CSVExport()
{
    // The export is given the selection model as well as the lines.
    Utils::CSVExportFromListBox(QStringLiteral("OPERATIONS"), *m_linesModel, m_operations->selectionModel());
}

// A query is pending exactly while the timer runs.
bool ActionsWindow::QueryPending() const { return m_searchTimer->isActive(); }

ActionsOverview::Filters ActionsWindow::CurrentFilters() const
{
    ActionsOverview::Filters f;
    // Each control's segment index goes straight into the matching Filters field, with the
    // meanings given in Filters.
    f.topic = m_topic->SelectedSegmentIndex();
    f.completed = m_completed->SelectedSegmentIndex();
    f.due = m_due->SelectedSegmentIndex();
    f.direction = m_direction->SelectedSegmentIndex();
    f.nextOnly = m_nextOnly->isChecked();
    f.search = m_search->text();
    f.selectedOwners = m_selectedOwners;
    return f;
}

void ActionsWindow::SearchTimerStart()
{
    m_searchTimer->stop();
    // Stop then start restarts the full 300 ms, e.g. a key typed 200 ms after the last one moves
    // the query to 300 ms after it.
    m_searchTimer->start();
}

void ActionsWindow::OperationsQuery()
{
    // Set by CleanOwnerSelections while it clears the owners selection, whose change notice would
    // otherwise run an extra query.
    if (m_preventUpdates)
        return;
    // A run now makes a pending deferred run useless.
    m_searchTimer->stop();
    // Counted even when nothing changes, for tests that check deferred runs.
    ++m_queryRuns;
    // The lines selected now stay selected while the refill lists them.
    std::unordered_multimap<std::string, ActionsOverview::Line> kept;
    // Keyed by topic, a newline and RowId; a multimap because several actions of one row can be
    // selected, and SameAction later picks the exact one.
    for (const QModelIndex& idx : m_operations->selectionModel()->selectedRows())
        if (const ActionsOverview::Line* l = m_linesModel->LineAt(idx.row()))
            kept.emplace(l->topic + '\n' + l->rowid, *l);
    // With owners selected, refilling the owners list would lose the selection that is filtering
    // the lines, so that list is left as it is.
    const bool rebuildOwners = !m_owners->selectionModel()->hasSelection();
    if (rebuildOwners)
        m_owners->setVisible(false);
    // Hidden during the refill and shown again once sorted and reselected.
    m_operations->setVisible(false);

    // Now is read once, so every line's due test uses the same time.
    ActionsOverview::Result result = ActionsOverview::Run(DataLayer::Persistence(), CurrentFilters(), Utils::Now());
    m_linesModel->SetLines(std::move(result.lines));
    SummaryCalculate();
    if (rebuildOwners) {
        m_ownersModel->SetOwners(std::move(result.owners));
        QHeaderView* h = m_owners->horizontalHeader();
        // Sorted by the header's indicator, so the refilled owners keep the order the user chose.
        m_ownersModel->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
        m_owners->setVisible(true);
    }
    QHeaderView* h = m_operations->horizontalHeader();
    // Sorting before reselecting makes the model rows below the ones the view shows.
    m_linesModel->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
    QItemSelection selection;
    int first = -1;
    if (!kept.empty()) {
        const std::vector<ActionsOverview::Line>& lines = m_linesModel->Lines();
        for (int r = 0; r < int(lines.size()); ++r) {
            const ActionsOverview::Line& line = lines[std::size_t(r)];
            // Only kept lines of the same row are compared, e.g. a line of row 7 in actual is
            // checked against the entries stored under that topic and 7.
            const auto [from, to] = kept.equal_range(line.topic + '\n' + line.rowid);
            if (std::any_of(from, to, [&line](const auto& k) { return ActionsOverview::SameAction(k.second, line); })) {
                // The range covers every column, the same whole-row selection a click makes.
                selection.select(m_linesModel->index(r, 0), m_linesModel->index(r, ActionsOverview::ColumnCount - 1));
                if (first < 0)
                    first = r;
            }
        }
    }
    if (first >= 0) {
        // NoUpdate moves the current index without touching the selection; ClearAndSelect then
        // replaces any selection in one step.
        m_operations->selectionModel()->setCurrentIndex(m_linesModel->index(first, 0), QItemSelectionModel::NoUpdate);
        m_operations->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    m_operations->setVisible(true);
    // Scrolling waits until the list is visible again.
    if (first >= 0)
        m_operations->scrollTo(m_linesModel->index(first, 0));
    // The sum and "Show connected row" follow the selection as it is now.
    OperationsListBox_SelectionChanged();
}

void ActionsWindow::SummaryCalculate()
{
    // Model row numbers of the selection are passed with all lines; AmountSum counts each row
    // once, even when several of its actions are selected.
    std::vector<int> selected;
    for (const QModelIndex& idx : m_operations->selectionModel()->selectedRows())
        selected.push_back(idx.row());
    m_amountSum->setText(ActionsOverview::AmountSum(m_linesModel->Lines(), selected).Text());
}

void ActionsWindow::OperationsListBox_SelectionChanged()
{
    SummaryCalculate();
    // Any other count, none or several, disables the button.
    m_showRow->setEnabled(m_operations->selectionModel()->selectedRows().size() == 1);
}

void ActionsWindow::OperationsListBox_CellAction(int line, int column)
{
    // Only the completed column acts; other columns are ignored.
    if (column != ActionsOverview::ColCompleted)
        return;
    const ActionsOverview::Line* l = m_linesModel->LineAt(line);
    if (!l)
        return;
    // The lines are a snapshot: the action is found again by what it is, not
    // by where it stood; one that is gone or changed is left alone.
    Json::object* action = ActionsOverview::FindAction(DataLayer::Persistence(), *l);
    if (!action) {
        // The action is gone or can no longer be told apart: the list is refilled to match the
        // document instead of writing.
        SearchTimerStart();
        return;
    }
    // No write when the stored mark already equals the box. A missing "completed" reads as false
    // but is still written, so unchecking an action without the field stores false.
    if (Json::ReadBool(*action, "completed", false) == l->checked && action->contains("completed"))
        return;
    // The row notes first the version the edit is made on; that may move its
    // values, so the action is found again to be written.
    const std::vector<std::string> fields{"actions"};
    // The row is looked up by topic and RowId; without it the change is not announced beforehand.
    if (Json::object* row = Quillmont::RowGetFromTopicWithId(l->topic, l->rowid))
        DataLayer::PersistenceWillChange(*row, fields);
    action = ActionsOverview::FindAction(DataLayer::Persistence(), *l);
    if (!action)
        return;
    (*action)["completed"] = l->checked;
    if (Json::object* row = Quillmont::RowGetFromTopicWithId(l->topic, l->rowid)) {
        // Set only around this call, so change notices raised during it are ignored while later
        // edits from elsewhere still refill the list.
        m_ownEdit = true;
        DataLayer::PersistenceMarkAsChanged(*row, fields);
        m_ownEdit = false;
    }
}

void ActionsWindow::ShowConnectedRow()
{
    const QModelIndexList rows = m_operations->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // With several lines selected (a double-click can reach here then) the topmost counts, e.g.
    // rows 5 and 2 selected give row 2.
    int first = rows.first().row();
    for (const QModelIndex& i : rows)
        first = std::min(first, i.row());
    const ActionsOverview::Line* l = m_linesModel->LineAt(first);
    if (!l)
        return;
    const QString topic = Json::ToQString(l->topic);
    const QString rowId = Json::ToQString(l->rowid);
    // A handler jumps to the row; without one the main window is only shown.
    if (ShowRowHandlerSlot())
        ShowRowHandlerSlot()(topic, rowId);
    else
        AppState::MainWindowShow();
}

void ActionsWindow::OwnersListBox_SelectionChanged()
{
    m_selectedOwners.clear();
    QModelIndexList rows = m_owners->selectionModel()->selectedRows();
    // Sorting by row puts m_selectedOwners in list order, not in the order they were clicked.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& idx : rows)
        m_selectedOwners << m_ownersModel->Owners().at(std::size_t(idx.row())).owner;
    // Runs at once rather than through the timer.
    OperationsQuery();
}

void ActionsWindow::CleanOwnerSelections()
{
    // The clear still empties m_selectedOwners through OwnersListBox_SelectionChanged, but its
    // query is skipped; the one below then runs with no selection and so also refills the owners
    // list.
    m_preventUpdates = true;
    m_owners->selectionModel()->clearSelection();
    m_preventUpdates = false;
    OperationsQuery();
}
