#include "reports/PivotWindow.h"

#include "shell/MainMenuBar.h"
#include "shell/core/AppLocalization.h"

#include <QWidget>

PivotWindow::PivotWindow()
{
    setWindowTitle(AppLocalization::kPivot(QString()));
    MainMenuBar::Instance().AttachTo(this);
    resize(1000, 600);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PivotWindowArea"));
    setCentralWidget(central);
}

PivotWindow::~PivotWindow() { SharedWindow<PivotWindow>::Forget(this); }

PivotWindow* PivotWindow::Instance() { return SharedWindow<PivotWindow>::Get(); }
PivotWindow* PivotWindow::Existing() { return SharedWindow<PivotWindow>::Existing(); }
void PivotWindow::ForgetSharedInstance() { SharedWindow<PivotWindow>::Forget(this); }

bool PivotWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    return false;
}

void PivotWindow::CSVExport()
{
    // The list of this window exports itself once the window shows one.
}
