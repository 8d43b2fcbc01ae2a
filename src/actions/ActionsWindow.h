// The actions overview window: the actions of all rows by owner.
#pragma once

#include "shell/DesktopExtendedWindow.h"

class ActionsWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    ActionsWindow();
    ~ActionsWindow() override;

    // The shared window, created when none is open.
    static ActionsWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static ActionsWindow* Existing();

    bool HandleMenu(const QString& name) override;
    // Exports the window's list as a CSV file.
    void CSVExport();

protected:
    void ForgetSharedInstance() override;
};
