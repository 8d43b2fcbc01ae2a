#include "data/AppState.h"

namespace AppState {

namespace {
bool g_mainWindowActivated = false;
MainWindowHooks g_hooks;
MainWindowRecord g_record;
} // namespace

bool MainWindowActivated() { return g_mainWindowActivated; }
void SetMainWindowActivated(bool value) { g_mainWindowActivated = value; }

void InstallMainWindowHooks(MainWindowHooks hooks) { g_hooks = std::move(hooks); }

void MainWindowSetSaveButtonEnabled(bool enabled)
{
    g_record.saveButtonEnabled = enabled;
    if (g_hooks.setSaveButtonEnabled)
        g_hooks.setSaveButtonEnabled(enabled);
}

void MainWindowShow()
{
    ++g_record.showCount;
    if (g_hooks.show)
        g_hooks.show();
}

void MainWindowClose()
{
    ++g_record.closeCount;
    if (g_hooks.close)
        g_hooks.close();
}

void MainWindowSetTitle(const QString& title)
{
    g_record.title = title;
    if (g_hooks.setTitle)
        g_hooks.setTitle(title);
}

MainWindowRecord& LastMainWindowRecord() { return g_record; }

} // namespace AppState
