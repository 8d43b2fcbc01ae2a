// The main window: the topic selector, the operations grid, the row detail
// and the actions grid of the selected row, the toolbar, the title, the
// data layer's listeners, the unsaved-data question and the File menu.
#pragma once

#include "shell/DesktopExtendedWindow.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class ActionsDataViewContainer;
class SegmentedButton;
class MainDataViewContainer;
class MainToolBar;
class QAction;
class QGroupBox;
class QTimer;
class RowDetailContainer;

class OperationsWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    OperationsWindow();
    ~OperationsWindow() override;

    // The shared main window, created when none is open.
    static OperationsWindow* Instance();
    // The open main window, or nullptr (creates nothing).
    static OperationsWindow* Existing();
    // The shared main window when a document is open (created when none
    // is), or nullptr: the main window is never made on the empty document
    // of a start-up that read no file, which its Save would write as it is.
    static OperationsWindow* InstanceForDocument();
    // Installs the main-window seam of the data layer (AppState hooks) and
    // the jump from the actions overview to a row.
    static void InstallHooks();
    // The rows of a topic changed under the grid (sync down): the open main
    // window lists them again when it shows that topic, in the order shown.
    // The lists report what changed, so the selection, the current cells
    // and the open cell editors (grid, actions grid) stay where they were,
    // and so does a note being typed; nothing typed is written, and no
    // message comes in the middle of the typing. An item being edited that
    // is no longer listed is told, with what was typed, after the refill.
    // While a typed value's message is up, all of this waits until it is
    // closed.
    static void TopicRowsChanged(const QString& topic);

    MainToolBar* MainToolBar1() const { return m_toolBar; }
    QWidget* CentralArea() const { return m_central; }
    MainDataViewContainer* MainDataView() const { return m_grid; }
    SegmentedButton* MainSegmentedButton() const { return m_topics; }
    QGroupBox* GroupBox1() const { return m_groupBox; }
    RowDetailContainer* RowDetail() const { return m_rowDetail; }
    ActionsDataViewContainer* ActionsDataView() const { return m_actions; }

    // Configures the grid, loads "actual", sets the title and file prefix.
    void Start();
    // The title and the prefix of export and log files name the current
    // file ("Untitled" when there is none).
    void TitleSet();

    // The topic switch.
    void MainSegmentedButton_Pressed(int index);
    void TopicSet();
    void TopicSelectByName(const QString& name);

    // Shows or hides the actions grid.
    void ActionsViewToggle();
    // The Windows menu's "Actions" item shows whether the actions grid is shown.
    void ActionsViewMenuItemCheck();
    void DataViewsResize();

    bool HandleMenu(const QString& name) override;
    bool HandlesMenu(const QString& name) const override;
    void MainToolBar1_Pressed(QAction* item);
    // The toolbar command of that item name (the Windows menu runs the
    // commands that no toolbar item bears through it).
    void ToolbarCommand(const QString& name);
    void CSVExport();

    // The data layer's listeners.
    void DataAvailableChanged();
    void SyncStatusChanged();
    void ReachableStatus(bool reachable);
    // Why the Sync button is disabled (its tooltip), or empty.
    QString SyncUnavailableReason() const;

    // The help page among the application's resources.
    static QString HelpPagePath();

protected:
    // Tab into the grid selects the row under the focus (see GridTabbedInto).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Opening() override;
    void ActivatedEvent() override;
    bool CancelClosing() override;
    void Closing() override;
    void ForgetSharedInstance() override;

private:
    // True when a row is selected; false, after a message, when none is.
    bool SelectionGuard();
    // True when the rows selected are still those a dialog was asked for;
    // false, after a message, when a row has gone meanwhile.
    bool SelectionKept(std::vector<std::string> asked) const;
    // Enables the Sync button when a sync may start; its tooltip says why not.
    void SyncButtonStateSet(bool reachable);
    // Enables the Save button while there is something to save: unsaved
    // changes, or a change being typed (a click on Save commits and saves it).
    void SaveButtonStateSet();
    // Tab brought the focus into the grid: with no row selected, the row
    // under the focus becomes the selected one, so that the row detail shows
    // it and Tab goes on into its note and attachments.
    void GridTabbedInto();

    QTimer* m_recount = nullptr;

    // The selected rows named one a line ("#12   1/20/2027   Rent   1,075.50").
    QString SelectedRowsDescription() const;

    MainToolBar* m_toolBar = nullptr;
    QWidget* m_central = nullptr;
    SegmentedButton* m_topics = nullptr;
    MainDataViewContainer* m_grid = nullptr;
    QGroupBox* m_groupBox = nullptr;
    RowDetailContainer* m_rowDetail = nullptr;
    ActionsDataViewContainer* m_actions = nullptr;
    bool m_listening = false;
};
