// The pivot window: amounts by period and account.
#pragma once

#include "shell/DesktopExtendedWindow.h"

class PivotWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    PivotWindow();
    ~PivotWindow() override;

    // The shared window, created when none is open.
    static PivotWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static PivotWindow* Existing();

    bool HandleMenu(const QString& name) override;
    // Exports the window's list as a CSV file.
    void CSVExport();

protected:
    void ForgetSharedInstance() override;
};
