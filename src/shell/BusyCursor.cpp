/*
 * Each BusyCursor pushes the wait cursor for its lifetime; InstallForDataLayer hands the data
 * layer's busy hooks one shared instance to create and destroy.
 */
#include "shell/BusyCursor.h"

#include "data/AppState.h"

#include <QApplication>
#include <QCursor>

#include <memory>

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void BusyCursor::InstallForDataLayer()
{
    // Lives between the start and end hooks; a second start replaces it, so the overrides stay
    // balanced.
    static std::unique_ptr<BusyCursor> current;
    AppState::InstallBusyHooks({[] { current = std::make_unique<BusyCursor>(); }, [] { current.reset(); }});
}
