#include "mainwindow/OperationsWindow.h"

#include "actions/ActionsWindow.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/Utils.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "shell/core/AppLocalization.h"
#include "sync/Communications.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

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
    // A window made while the document has unsaved changes shows it at once.
    m_toolBar->SaveButton->setEnabled(DataLayer::PersistenceDirty());

    // The grid and the row detail take this area.
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("MainDataArea"));
    m_central->setLayout(new QVBoxLayout());
    setCentralWidget(m_central);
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

void OperationsWindow::ForgetSharedInstance() { SharedWindow<OperationsWindow>::Forget(this); }

void OperationsWindow::InstallHooks()
{
    AppState::MainWindowHooks hooks;
    hooks.setSaveButtonEnabled = [](bool enabled) { Instance()->MainToolBar1()->SaveButton->setEnabled(enabled); };
    hooks.show = [] {
        OperationsWindow* w = Instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    hooks.close = [] { Instance()->close(); };
    hooks.setTitle = [](const QString& title) { Instance()->setWindowTitle(title); };
    AppState::InstallMainWindowHooks(std::move(hooks));
}

void OperationsWindow::Opening()
{
    // The menu bar window is no longer needed once the main window is there.
    App::CloseMenuBarWindow();
    DataLayer::Listener available{this, kListenerAvailable, [this] { DataAvailableChanged(); }};
    DataLayer::PersistenceSyncCheckForAvailableRegister(available);
    DataLayer::PersistenceDataChangedLocallyRegister(available);
    DataLayer::PersistenceSyncStatusRegister({this, kListenerSyncStatus, [this] { SyncStatusChanged(); }});
    Communications::ReachableRegister({this, kListenerReachable, [this](bool r) { ReachableStatus(r); }});
    m_listening = true;
    Start();
}

void OperationsWindow::Start()
{
    const QString file = DataLayer::PersistenceFolderItem();
    const QString title = file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).fileName();
    setWindowTitle(title);
    Utils::FilePrefixSet(title);
}

void OperationsWindow::ActivatedEvent()
{
    App::SetMainWindowActivated(true);
    DataLayer::PersistenceCheckTimerOn();
}

bool OperationsWindow::CancelClosing()
{
    if (!DataLayer::PersistenceDirty())
        return false;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kPERSISTENCEDIRTYMESSAGE(QString());
    q.explanation = AppLocalization::kPERSISTENCEDIRTYEXPLANATION(QString());
    q.actionCaption = QStringLiteral("OK");
    q.cancelVisible = true;
    return !Dialogs::Ask(q);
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

bool OperationsWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    if (name == QLatin1String("FileDuplicate")) {
        if (App::MainWindowActivated())
            close();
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
    // The grid exports its list once it fills the central area.
}

QString OperationsWindow::HelpPagePath()
{
    return QDir(Utils::ResourcesFolder()).filePath(QStringLiteral("help/Quillmont.html"));
}

void OperationsWindow::MainToolBar1_Pressed(QAction* item)
{
    if (!item)
        return;
    const QString name = item->objectName();
    auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    auto showWindow = [](QWidget* w) {
        w->show();
        w->raise();
        w->activateWindow();
    };
    if (is("HelpButton"))
        Dialogs::OpenWithDefaultApplication(QUrl::fromLocalFile(HelpPagePath()).toString());
    if (is("SaveButton"))
        DataLayer::PersistenceSave();
    if (is("PivotButton"))
        showWindow(PivotWindow::Instance());
    if (is("CashflowButton"))
        showWindow(CashflowWindow::Instance());
    if (is("ComboButton"))
        App::ComboShow();
    if (is("OperationsButton"))
        showWindow(ActionsWindow::Instance());
    // AddRow, Delete, Analytics, Split, Convert, MultiUpdate, Sync, Config,
    // RowRenumber and ActionViewToggle act on the grid, the sync engine and
    // the tool windows, which this window does not hold yet.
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

void OperationsWindow::SyncStatusChanged() { m_toolBar->SyncButton->setEnabled(!DataLayer::SyncStatusSyncing()); }

void OperationsWindow::ReachableStatus(bool reachable)
{
    if (DataLayer::SyncStatusSyncing())
        return;
    if (App::MainWindowActivated())
        m_toolBar->SyncButton->setEnabled(reachable);
}
