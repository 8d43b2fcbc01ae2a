// The main window: the toolbar, the title, the data layer's listeners, the
// unsaved-data question and the File menu commands. The grid and the row
// detail fill its central area.
#pragma once

#include "shell/DesktopExtendedWindow.h"

class MainToolBar;
class QAction;

class OperationsWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    OperationsWindow();
    ~OperationsWindow() override;

    // The shared main window, created when none is open.
    static OperationsWindow* Instance();
    // The open main window, or nullptr (creates nothing).
    static OperationsWindow* Existing();
    // Installs the main-window seam of the data layer (AppState hooks).
    static void InstallHooks();

    MainToolBar* MainToolBar1() const { return m_toolBar; }
    QWidget* CentralArea() const { return m_central; }

    // Sets the title and the file prefix from the current data file.
    void Start();

    bool HandleMenu(const QString& name) override;
    void MainToolBar1_Pressed(QAction* item);
    void CSVExport();

    // The data layer's listeners.
    void DataAvailableChanged();
    void SyncStatusChanged();
    void ReachableStatus(bool reachable);

    // The help page among the application's resources.
    static QString HelpPagePath();

protected:
    void Opening() override;
    void ActivatedEvent() override;
    bool CancelClosing() override;
    void Closing() override;
    void ForgetSharedInstance() override;

private:
    MainToolBar* m_toolBar = nullptr;
    QWidget* m_central = nullptr;
    bool m_listening = false;
};
