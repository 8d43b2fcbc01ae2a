#include "actions/ActionsWindow.h"

#include "shell/MainMenuBar.h"
#include "shell/core/AppLocalization.h"

#include <QWidget>

ActionsWindow::ActionsWindow()
{
    setWindowTitle(AppLocalization::kOperations(QString()));
    MainMenuBar::Instance().AttachTo(this);
    resize(1134, 514);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ActionsWindowArea"));
    setCentralWidget(central);
}

ActionsWindow::~ActionsWindow() { SharedWindow<ActionsWindow>::Forget(this); }

ActionsWindow* ActionsWindow::Instance() { return SharedWindow<ActionsWindow>::Get(); }
ActionsWindow* ActionsWindow::Existing() { return SharedWindow<ActionsWindow>::Existing(); }
void ActionsWindow::ForgetSharedInstance() { SharedWindow<ActionsWindow>::Forget(this); }

bool ActionsWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport")) {
        CSVExport();
        return true;
    }
    return false;
}

void ActionsWindow::CSVExport()
{
    // The list of this window exports itself once the window shows one.
}
