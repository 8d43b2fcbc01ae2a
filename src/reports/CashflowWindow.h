// The cash-flow window: the summary per year, month or day.
#pragma once

#include "shell/DesktopExtendedWindow.h"

class CashflowWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    CashflowWindow();
    ~CashflowWindow() override;

    // The shared window, created when none is open.
    static CashflowWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static CashflowWindow* Existing();

    bool HandleMenu(const QString& name) override;
    // Exports the window's list as a CSV file.
    void CSVExport();

protected:
    void ForgetSharedInstance() override;
};
