// The program's windows by a short name, for tests that go through all of
// them: "main", "overview", "cashflow", "pivot", "analytics",
// "configuration", "split", "multiple update", "templates", "sync log".
// Each is the shared instance (created when none is open); nullptr for
// "none" and unknown names. Header only: tests of windows include it.
#pragma once

#include "actions/ActionsWindow.h"
#include "actions/TemplatesWindow.h"
#include "analytics/AnalyticsWindow.h"
#include "mainwindow/OperationsWindow.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/SyncLogWindow.h"
#include "tools/ConfigWindow.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitWindow.h"

#include <QString>

namespace Fixture {

inline QWidget* WindowNamed(const QString& name)
{
    if (name == QLatin1String("main"))
        return OperationsWindow::Instance();
    if (name == QLatin1String("overview"))
        return ActionsWindow::Instance();
    if (name == QLatin1String("cashflow"))
        return CashflowWindow::Instance();
    if (name == QLatin1String("pivot"))
        return PivotWindow::Instance();
    if (name == QLatin1String("analytics"))
        return AnalyticsWindow::Instance();
    if (name == QLatin1String("configuration"))
        return ConfigWindow::Instance();
    if (name == QLatin1String("split"))
        return SplitWindow::Instance();
    if (name == QLatin1String("multiple update"))
        return MultiUpdateWindow::Instance();
    if (name == QLatin1String("templates"))
        return TemplatesWindow::Instance();
    if (name == QLatin1String("sync log"))
        return LogWindow::Instance();
    return nullptr;
}

} // namespace Fixture
