#include "reports/CashflowWindow.h"

#include "shell/MainMenuBar.h"
#include "shell/core/AppLocalization.h"

#include <QWidget>

CashflowWindow::CashflowWindow()
{
    setWindowTitle(AppLocalization::kCashflow(QString()));
    MainMenuBar::Instance().AttachTo(this);
    resize(1000, 600);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CashflowWindowArea"));
    setCentralWidget(central);
}

CashflowWindow::~CashflowWindow() { SharedWindow<CashflowWindow>::Forget(this); }

CashflowWindow* CashflowWindow::Instance() { return SharedWindow<CashflowWindow>::Get(); }
CashflowWindow* CashflowWindow::Existing() { return SharedWindow<CashflowWindow>::Existing(); }
void CashflowWindow::ForgetSharedInstance() { SharedWindow<CashflowWindow>::Forget(this); }

bool CashflowWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    return false;
}

void CashflowWindow::CSVExport()
{
    // The list of this window exports itself once the window shows one.
}
