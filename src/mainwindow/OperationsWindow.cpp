#include "mainwindow/OperationsWindow.h"

#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsWindow.h"
#include "analytics/AnalyticsWindow.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/App.h"
#include "shell/CellEditDelegate.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "shell/PendingEdits.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"
#include "tools/ConfigWindow.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitSeries.h"
#include "tools/SplitWindow.h"
#include "shell/FocusOrder.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace {
const QString kListenerAvailable = QStringLiteral("OperationsWindow.DataAvailableChanged");
const QString kListenerSyncStatus = QStringLiteral("OperationsWindow.SyncStatusChanged");
const QString kListenerReachable = QStringLiteral("OperationsWindow.ReachableStatus");
} // namespace

OperationsWindow::OperationsWindow()
{
    setWindowTitle(AppLocalization::kDATAENTRY(QString()));
    MainMenuBar::Instance().AttachTo(this);
    resize(1144, 652);
    setMinimumSize(1024, 600);

    m_toolBar = new MainToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    connect(m_toolBar, &MainToolBar::Pressed, this, &OperationsWindow::MainToolBar1_Pressed);
    // A window made while the document has unsaved changes shows it at once;
    // a change being typed enables Save as it is typed.
    SaveButtonStateSet();
    PendingEdits::WatchTyping(this, [this] { SaveButtonStateSet(); });

    // The topic selector above the grid, the row detail on the right and
    // the actions grid under the grid (hidden until asked for).
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("MainDataArea"));
    setCentralWidget(m_central);
    m_topics = new SegmentedButton({AppLocalization::kActualLabel(), AppLocalization::kOrderLabel(),
                                    AppLocalization::kProspectLabel(), AppLocalization::kBudgetLabel()},
                                   SegmentSizing{.expanding = true, .stretch = 0}, m_central);
    m_topics->setObjectName(QStringLiteral("MainSegmentedButton"));
    m_topics->SetSelectedSegmentIndex(0);
    m_topics->setFixedWidth(1094);
    m_topics->setMinimumWidth(0);
    m_topics->setMaximumWidth(1094);
    m_topics->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_topics, &SegmentedButton::Pressed, this, &OperationsWindow::MainSegmentedButton_Pressed);
    m_grid = new MainDataViewContainer(m_central);
    m_actions = new ActionsDataViewContainer(m_central);
    m_actions->setObjectName(QStringLiteral("ActionsDataView"));
    m_groupBox = new QGroupBox(AppLocalization::kDetails(), m_central);
    m_groupBox->setObjectName(QStringLiteral("GroupBox1"));
    m_groupBox->setFixedWidth(242);
    m_rowDetail = new RowDetailContainer(m_groupBox);
    auto* boxLayout = new QVBoxLayout(m_groupBox);
    boxLayout->setContentsMargins(0, 8, 0, 8);
    boxLayout->addWidget(m_rowDetail);

    auto* left = new QVBoxLayout();
    left->addWidget(m_grid, 1);
    left->addWidget(m_actions, 1);
    auto* body = new QHBoxLayout();
    body->addLayout(left, 1);
    body->addWidget(m_groupBox);
    auto* layout = new QVBoxLayout(m_central);
    layout->setContentsMargins(20, 8, 10, 10);
    layout->addWidget(m_topics, 0, Qt::AlignHCenter);
    layout->addLayout(body, 1);

    connect(m_grid, &MainDataViewContainer::RowSelected, this, [this](const QString& topic, const QString& id) {
        m_rowDetail->RowSet(topic, id);
        m_actions->RowSet(topic, id);
    });
    connect(m_grid, &MainDataViewContainer::RowUnselected, this, [this] {
        m_rowDetail->RowUnset();
        m_actions->RowUnset();
    });
    connect(m_grid, &MainDataViewContainer::RowInserted, this,
            [this](const QString& topic, const QString& id) { m_rowDetail->RowSet(topic, id); });
    connect(m_rowDetail, &RowDetailContainer::UndoConvertRequested, this, [this] { m_grid->RowConvertUndo(); });
    // Tab goes from the grid to the row detail and on to the actions grid;
    // the topic selector takes no focus.
    FocusOrder::Set(this, {m_grid, m_rowDetail, m_actions});
    m_grid->DataViewListBox()->installEventFilter(this);

    // The counters on the Sync button are taken again from the document after
    // every refill of the grid (once per turn of the event loop), so that they
    // never drift from what the document holds.
    m_recount = new QTimer(this);
    m_recount->setSingleShot(true);
    m_recount->setInterval(0);
    connect(m_recount, &QTimer::timeout, this, [] { DataLayer::DataChangedLocallyDetect(); });
    connect(m_grid->Model(), &QAbstractItemModel::modelReset, m_recount, qOverload<>(&QTimer::start));
    connect(m_grid->Model(), &QAbstractItemModel::layoutChanged, m_recount, qOverload<>(&QTimer::start));
}

OperationsWindow::~OperationsWindow()
{
    SharedWindow<OperationsWindow>::Forget(this);
    if (m_listening) {
        DataLayer::PersistenceSyncCheckForAvailableRegisterUndo(this, kListenerAvailable);
        DataLayer::PersistenceDataChangedLocallyRegisterUndo(this, kListenerAvailable);
        DataLayer::PersistenceSyncStatusRegisterUndo(this, kListenerSyncStatus);
        Communications::ReachableRegisterUndo(this, kListenerReachable);
    }
}

OperationsWindow* OperationsWindow::Instance() { return SharedWindow<OperationsWindow>::Get(); }
OperationsWindow* OperationsWindow::Existing() { return SharedWindow<OperationsWindow>::Existing(); }

OperationsWindow* OperationsWindow::InstanceForDocument()
{
    if (!Existing() && !DataLayer::PersistenceOpened())
        return nullptr;
    return Instance();
}

void OperationsWindow::ForgetSharedInstance() { SharedWindow<OperationsWindow>::Forget(this); }

void OperationsWindow::InstallHooks()
{
    AppState::MainWindowHooks hooks;
    // Only showing makes a main window: an edit, a save or a closing never
    // brings one up (a window made later reads the flag and the file itself).
    hooks.setSaveButtonEnabled = [](bool) {
        if (OperationsWindow* w = Existing())
            w->SaveButtonStateSet();
    };
    hooks.show = [] {
        // A window that was already open lists the document read since,
        // under its file's name.
        const bool existed = Existing() != nullptr;
        OperationsWindow* w = Instance();
        if (existed) {
            w->TopicSet();
            w->TitleSet();
        }
        App::ShowInFront(w);
    };
    hooks.close = [] {
        if (OperationsWindow* w = Existing())
            w->close();
    };
    hooks.setTitle = [](const QString& title) {
        if (OperationsWindow* w = Existing())
            w->setWindowTitle(title);
    };
    AppState::InstallMainWindowHooks(std::move(hooks));
    AppState::InstallTypingCommitHook([] { return PendingEdits::CommitAll(); });
    ActionsWindow::SetShowRowHandler([](const QString& topic, const QString& rowId) {
        OperationsWindow* w = InstanceForDocument();
        if (!w)
            return;
        w->TopicSelectByName(topic);
        w->MainDataView()->RowShow(rowId);
        App::ShowInFront(w);
    });
}

void OperationsWindow::TopicRowsChanged(const QString& topic)
{
    OperationsWindow* w = Existing();
    if (!w)
        return;
    // A value being written has its message up (a refusal): the lists are
    // refilled once the user has closed it, so that nothing is taken from
    // under the editor it belongs to.
    if (CellEditDelegate::Committing()) {
        CellEditDelegate::AfterCommit(w, [topic] { TopicRowsChanged(topic); });
        return;
    }
    if (w->m_grid->Topic() != topic)
        return;
    // What is being typed is the user's until the cell or the note is left:
    // nothing typed is written here, and an item gone is told afterwards.
    // An action goes with its row when the row leaves the grid: the actions
    // grid then shows no row.
    // The user is told why: another device's version or removal of the
    // item, or this computer's own change or filters.
    const QPointer<ActionsDataViewContainer> actionsGrid = w->m_actions;
    const QPointer<MainDataViewContainer> rowsGrid = w->m_grid;
    const std::string actionsRow = Json::ToStd(w->m_actions->RowId());
    const QModelIndex current = w->m_grid->DataViewListBox()->currentIndex();
    const std::string editedRow = current.isValid() ? w->m_grid->Model()->RowTag(current.row()) : std::string();
    const auto leftHere = [rowsGrid](const std::string& id) { return rowsGrid && rowsGrid->LeftTheListHere(id); };
    const CellEditDelegate::KeepAcrossRefill actions(
        w->m_actions->DataViewListBox(), CellEditDelegate::Typed::Carry, [actionsGrid, actionsRow, leftHere] {
            if (actionsGrid && actionsGrid->RowId().isEmpty())
                return leftHere(actionsRow) ? AppLocalization::kEditedActionRowFilteredHere()
                                            : AppLocalization::kEditedActionRowGone();
            return actionsGrid && actionsGrid->CurrentLeftTheListHere() ? AppLocalization::kEditedActionFilteredHere()
                                                                        : AppLocalization::kEditedActionGone();
        });
    const CellEditDelegate::KeepAcrossRefill grid(
        w->m_grid->DataViewListBox(), CellEditDelegate::Typed::Carry, [editedRow, leftHere] {
            return leftHere(editedRow) ? AppLocalization::kEditedRowFilteredHere() : AppLocalization::kEditedRowGone();
        });
    const RowDetailContainer::KeepNoteAcrossSync note(w->m_rowDetail, topic, [leftHere](const QString& rowId) {
        return leftHere(Json::ToStd(rowId)) ? AppLocalization::kEditedRowFilteredHere()
                                            : AppLocalization::kEditedRowGone();
    });
    w->m_grid->RowsPresentKeepingOrder();
}

bool OperationsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == m_grid->DataViewListBox()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            GridTabbedInto();
    }
    return DesktopExtendedWindow::eventFilter(watched, event);
}

void OperationsWindow::GridTabbedInto()
{
    QTableView* view = m_grid->DataViewListBox();
    if (m_grid->SelectedCount() > 0 || view->model()->rowCount() == 0)
        return;
    // The list puts the focus on its first row when it has no current cell.
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        view->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        m_grid->SelectListRow(0);
}

void OperationsWindow::SaveButtonStateSet()
{
    m_toolBar->SaveButton->setEnabled(DataLayer::PersistenceDirty() || PendingEdits::HoldsChanges());
}

void OperationsWindow::Opening()
{
    // The menu bar window is no longer needed once the main window is there.
    App::CloseMenuBarWindow();
    m_actions->hide();
    ActionsViewMenuItemCheck();
    DataViewsResize();
    DataLayer::Listener available{this, kListenerAvailable, [this] { DataAvailableChanged(); }};
    DataLayer::PersistenceSyncCheckForAvailableRegister(available);
    DataLayer::PersistenceDataChangedLocallyRegister(available);
    DataLayer::PersistenceSyncStatusRegister({this, kListenerSyncStatus, [this] { SyncStatusChanged(); }});
    Communications::ReachableRegister({this, kListenerReachable, [this](bool r) { ReachableStatus(r); }});
    m_listening = true;
    // As the service was last found (without a service, disabled: no check
    // comes to say so).
    SyncButtonStateSet(true);
    Start();
}

void OperationsWindow::Start()
{
    m_grid->FreeTextSearchField()->setFocus();
    m_grid->ColumnConfigReset();
    const std::pair<const char*, bool> columns[12] = {
        {"number", false},    {"year", true},          {"month", true}, {"day", true},
        {"stage", true},      {"account", true},       {"reference", true},
        {"transactionid", true}, {"date", true},       {"amount", true}, {"vat", true},
        {"total", false}};
    for (const auto& [field, writable] : columns)
        m_grid->ColumnConfigAdd(QString::fromLatin1(field), writable);
    // The actions grid declares its own four columns when it is built.
    m_grid->CustomizeStageHeader(AppLocalization::kPAYED());
    m_grid->SetTopic(QStringLiteral("actual"));
    TitleSet();
}

void OperationsWindow::TitleSet()
{
    const QString file = DataLayer::PersistenceFolderItem();
    // The export and log files of a document without a file keep the
    // prefix "Untitled" whatever the language of the title.
    const QString name = file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).fileName();
    setWindowTitle(file.isEmpty() ? AppLocalization::kUntitled() : name);
    Utils::FilePrefixSet(name);
}

void OperationsWindow::ActivatedEvent()
{
    App::SetMainWindowActivated(true);
    DataLayer::PersistenceCheckTimerOn();
}

bool OperationsWindow::CancelClosing()
{
    // The one question about unsaved changes, after what is being typed
    // was committed; a refused value keeps the window open with its editor.
    return !DataLayer::PersistenceUnsavedChangesGiveUp();
}

void OperationsWindow::Closing()
{
    if (m_listening) {
        DataLayer::PersistenceSyncCheckForAvailableRegisterUndo(this, kListenerAvailable);
        DataLayer::PersistenceDataChangedLocallyRegisterUndo(this, kListenerAvailable);
        DataLayer::PersistenceSyncStatusRegisterUndo(this, kListenerSyncStatus);
        Communications::ReachableRegisterUndo(this, kListenerReachable);
        m_listening = false;
    }
    DataLayer::PersistenceCheckTimerOff();
    App::SetMainWindowActivated(false);
}

namespace {
// The Windows-menu items that run toolbar commands no toolbar item bears
// (the actions overview and the configuration are the application's, open
// from every window).
const struct {
    const char* item;
    const char* toolbarName;
} kWindowsMenuCommands[] = {{"ActionsViewMenuItem", "ActionViewToggleButton"}};
const char* const kFileMenuItems[] = {"CSVExport", "FileDuplicate", "FileNew", "FileOpen",
                                      "FileSave", "FileSaveAs", "RecentFilesItem"};
} // namespace

bool OperationsWindow::HandlesMenu(const QString& name) const
{
    for (const char* item : kFileMenuItems)
        if (name == QLatin1String(item))
            return true;
    for (const auto& c : kWindowsMenuCommands)
        if (name == QLatin1String(c.item))
            return true;
    return false;
}

bool OperationsWindow::HandleMenu(const QString& name)
{
    for (const auto& c : kWindowsMenuCommands) {
        if (name == QLatin1String(c.item)) {
            ToolbarCommand(QString::fromLatin1(c.toolbarName));
            return true;
        }
    }
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    if (name == QLatin1String("FileDuplicate")) {
        // A document without a file is saved where the user chooses, as
        // Save As does: nothing to close, nothing to ask first.
        if (DataLayer::PersistenceFolderItem().isEmpty()) {
            DataLayer::PersistenceSaveAs();
            return true;
        }
        // The unsaved-data question says the copy takes the changes;
        // Cancel writes nothing.
        const DataLayer::UnsavedChangesGoIntoTheCopy intoTheCopy;
        if (!App::CloseMainWindowForReplace())
            return true;
        DataLayer::PersistenceDuplicate();
        return true;
    }
    if (name == QLatin1String("FileNew")) {
        // Cancel at the unsaved-data question keeps the document.
        if (!App::CloseMainWindowForReplace())
            return true;
        DataLayer::PersistenceNew();
        return true;
    }
    if (name == QLatin1String("FileOpen")) {
        DataLayer::PersistenceLoad(true, QString());
        return true;
    }
    if (name == QLatin1String("FileSave")) {
        DataLayer::PersistenceSave();
        return true;
    }
    if (name == QLatin1String("FileSaveAs")) {
        DataLayer::PersistenceSaveAs();
        return true;
    }
    if (name == QLatin1String("RecentFilesItem"))
        return true;
    return false;
}

void OperationsWindow::CSVExport()
{
    static const char* const names[4] = {"ACTUAL", "ORDER", "PROSPECT", "BUDGET"};
    const int index = m_topics->SelectedSegmentIndex();
    if (index < 0 || index > 3)
        return;
    Utils::CSVExportFromListBox(QString::fromLatin1(names[index]), *m_grid->Model(),
                                m_grid->DataViewListBox()->selectionModel());
}

void OperationsWindow::MainSegmentedButton_Pressed(int) { TopicSet(); }

void OperationsWindow::TopicSet()
{
    static const char* const topics[4] = {"actual", "order", "prospect", "budget"};
    const int index = m_topics->SelectedSegmentIndex();
    if (index < 0 || index > 3)
        return;
    const QString captions[4] = {AppLocalization::kPAYED(), AppLocalization::kSHIPPED(), AppLocalization::kWON(),
                                 AppLocalization::kREACHED()};
    m_grid->CustomizeStageHeader(captions[index]);
    m_grid->SetTopic(QString::fromLatin1(topics[index]));
}

void OperationsWindow::TopicSelectByName(const QString& name)
{
    static const char* const topics[4] = {"actual", "order", "prospect", "budget"};
    for (int i = 0; i < 4; ++i) {
        if (name.compare(QLatin1String(topics[i]), Qt::CaseInsensitive) == 0) {
            m_topics->SetSelectedSegmentIndex(i);
            break;
        }
    }
    TopicSet();
}

void OperationsWindow::ActionsViewToggle()
{
    m_actions->setVisible(m_actions->isHidden());
    DataViewsResize();
    ActionsViewMenuItemCheck();
}

void OperationsWindow::ActionsViewMenuItemCheck()
{
    if (QAction* item = MainMenuBar::Instance().FindItem(QStringLiteral("ActionsViewMenuItem")))
        item->setChecked(!m_actions->isHidden());
}

void OperationsWindow::DataViewsResize()
{
    // The layout shares the height: the grid alone takes it all, with the
    // actions grid shown the two take half each.
    m_central->layout()->activate();
}

bool OperationsWindow::SelectionGuard()
{
    // Only what the user selected in the shown topic is acted on, never a
    // position remembered from an earlier edit.
    if (m_grid->SelectedCount() > 0)
        return true;
    Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTONEROW());
    return false;
}

bool OperationsWindow::SelectionKept(std::vector<std::string> asked) const
{
    // A dialog's event loop lets a sync run: a row it removed is no longer
    // listed, nor selected.
    std::vector<std::string> now = m_grid->SelectedIds();
    std::sort(asked.begin(), asked.end());
    std::sort(now.begin(), now.end());
    if (now == asked)
        return true;
    Dialogs::MessageBox(AppLocalization::kSelectedRowsGone());
    return false;
}

QString OperationsWindow::SelectedRowsDescription() const
{
    constexpr int kNamed = 10;
    QStringList lines;
    const std::vector<std::string> ids = m_grid->SelectedIds();
    for (const std::string& id : ids) {
        if (lines.size() == kNamed) {
            lines << AppLocalization::kAndMoreRows().arg(int(ids.size()) - kNamed);
            break;
        }
        const Json::object* row = m_grid->FindRow(id);
        if (!row)
            continue;
        const QDate day(int(Json::ReadInt(*row, "year", 0)), int(Json::ReadInt(*row, "month", 0)),
                        int(Json::ReadInt(*row, "day", 0)));
        QStringList parts{QStringLiteral("#") + MainDataViewContainer::CellText(*row, 0)};
        parts << (day.isValid() ? Utils::DateShow(day)
                                : MainDataViewContainer::CellText(*row, 1) + '-' + MainDataViewContainer::CellText(*row, 2)
                                      + '-' + MainDataViewContainer::CellText(*row, 3));
        parts << MainDataViewContainer::CellText(*row, 5) << MainDataViewContainer::CellText(*row, 9);
        lines << parts.join(QStringLiteral("   "));
    }
    return lines.join('\n');
}

QString OperationsWindow::HelpPagePath()
{
    return QDir(Utils::ResourcesFolder()).filePath(QStringLiteral("help/Quillmont.html"));
}

void OperationsWindow::MainToolBar1_Pressed(QAction* item)
{
    if (item)
        ToolbarCommand(item->objectName());
}

void OperationsWindow::ToolbarCommand(const QString& name)
{
    auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("HelpButton"))
        Dialogs::OpenWithDefaultApplication(QUrl::fromLocalFile(HelpPagePath()).toString());
    if (is("SaveButton"))
        MainMenuBar::Dispatch(QStringLiteral("FileSave"), this); // the same command as File > Save
    if (is("SyncButton"))
        DataLayer::PersistenceSyncDownStart();
    if (is("PivotButton"))
        App::ShowInFront(PivotWindow::Instance());
    if (is("CashflowButton"))
        App::ShowInFront(CashflowWindow::Instance());
    if (is("ComboButton"))
        App::ComboShow();
    if (is("OperationsButton"))
        App::ShowInFront(ActionsWindow::Instance());
    if (is("AddRowButton"))
        m_grid->RowInsertNew();
    if (is("DeleteButton")) {
        if (!SelectionGuard())
            return;
        // The question names the rows it is about, and Return keeps them.
        Dialogs::Question q;
        q.icon = Dialogs::Icon::Caution;
        q.actionCaption = AppLocalization::kDELETE();
        q.cancelVisible = true;
        q.cancelIsDefault = true;
        q.message = AppLocalization::kDELETEMESSAGE() + QStringLiteral("\n\n") + SelectedRowsDescription();
        q.explanation = AppLocalization::KDELETEEXPLANATION();
        const std::vector<std::string> asked = m_grid->SelectedIds();
        // The question ran an event loop: only the rows it named go.
        if (Dialogs::Ask(q) && SelectionKept(asked))
            m_grid->SeletectedRowsDelete();
    }
    if (is("AnalyticsButton"))
        App::ShowInFront(AnalyticsWindow::Instance());
    if (is("SplitButton")) {
        if (!SelectionGuard())
            return;
        if (m_grid->SelectedCount() > 1) {
            Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTONEROW());
            return;
        }
        const std::vector<std::string> asked = m_grid->SelectedIds();
        // OK checks the series on the row as it is then (a sync may change
        // it while the dialog is open), looked up again by its id.
        const std::string topic = m_grid->Topic().toStdString();
        const std::string id = asked.empty() ? std::string() : asked.front();
        const auto check = [topic, id](const Tools::SplitRequest& r) {
            const Json::object* row = DataLayer::RowFind(topic, id);
            return row ? Tools::SplitSeriesProblem(*row, r.increment, r.count) : QString();
        };
        if (const std::optional<Tools::SplitRequest> r = SplitWindow::Ask(this, check); r && SelectionKept(asked))
            m_grid->RowSplit(r->count, int(r->increment), r->splitAmount, r->copyActions);
    }
    if (is("ConvertButton")) {
        if (!SelectionGuard())
            return;
        m_grid->RowConvert();
    }
    if (is("MultiUpdateButton")) {
        if (!SelectionGuard())
            return;
        const std::vector<std::string> asked = m_grid->SelectedIds();
        if (MultiUpdateWindow::Ask(this) && SelectionKept(asked))
            m_grid->RowMultiUpdate(MultiUpdateWindow::Instance()->Values());
    }
    if (is("ConfigButton"))
        App::ShowInFront(ConfigWindow::Instance());
    if (is("RowRenumberButton"))
        m_grid->RowReNumber();
    if (is("ActionViewToggleButton"))
        ActionsViewToggle();
}

void OperationsWindow::DataAvailableChanged()
{
    const int64_t available = DataLayer::DataAvailableCount();
    const int64_t deleted = DataLayer::DataDeletedLocallyCount();
    const int64_t changed = DataLayer::DataChangedLocallyCount();
    QString caption;
    if (available > 0 || deleted > 0 || changed > 0)
        caption = "<" + QString::number(available) + " | " + QString::number(deleted) + "x |"
                  + QString::number(changed) + ">";
    else
        caption = AppLocalization::kSync(QString());
    m_toolBar->SyncButton->setText(caption);
}

void OperationsWindow::SyncStatusChanged() { SyncButtonStateSet(true); }

void OperationsWindow::ReachableStatus(bool reachable)
{
    if (DataLayer::SyncStatusSyncing())
        return;
    if (App::MainWindowActivated())
        SyncButtonStateSet(reachable);
}

QString OperationsWindow::SyncUnavailableReason() const
{
    using Communications::Problem;
    if (!Communications::ServiceSet())
        return AppLocalization::kSyncNotSet();
    switch (Communications::CurrentProblem()) {
    case Problem::Unreachable: return AppLocalization::kSyncUnreachable();
    case Problem::KeyRefused: return AppLocalization::kSyncKeyRefused();
    case Problem::Certificate: return AppLocalization::kSyncCertificateError();
    case Problem::TimeOut: return AppLocalization::kSyncTimedOut();
    case Problem::NotSecure: return AppLocalization::kSyncNotSecure();
    case Problem::None:
    case Problem::BadAnswers: break;
    }
    return QString();
}

namespace {
// Whether the user has been told that the service refuses the key, since
// it last took one.
bool g_keyRefusalTold = false;

// A refused key is the user's to mend, and no later check mends it: unlike
// a service out of reach for a while, it is told in a message once, not
// only in the Sync button's tooltip. Told after the answer has been
// handled, never from inside it.
void TellKeyRefusalOnce()
{
    if (Communications::CurrentProblem() != Communications::Problem::KeyRefused) {
        if (Communications::CurrentProblem() == Communications::Problem::None)
            g_keyRefusalTold = false;
        return;
    }
    if (g_keyRefusalTold)
        return;
    g_keyRefusalTold = true;
    QTimer::singleShot(0, qApp, [] {
        if (Communications::CurrentProblem() != Communications::Problem::KeyRefused)
            return;
        Dialogs::MessageBox(AppLocalization::kSyncKeyRefused() + '\n'
                            + AppLocalization::kSyncKeyRefusedHint().arg(
                                QDir::toNativeSeparators(SettingsManagement::SettingsFolderItem())));
    });
}
} // namespace

void OperationsWindow::SyncButtonStateSet(bool reachable)
{
    TellKeyRefusalOnce();
    const bool syncing = DataLayer::SyncStatusSyncing();
    QString reason = SyncUnavailableReason();
    if (reason.isEmpty() && !reachable)
        reason = AppLocalization::kSyncUnreachable();
    QAction* button = m_toolBar->SyncButton;
    button->setEnabled(!syncing && reason.isEmpty());
    // While a sync runs the button is disabled without a reason to give.
    const QString tip = syncing ? QString() : reason;
    button->setToolTip(tip);
    button->setProperty("showToolTip", !tip.isEmpty());
}
