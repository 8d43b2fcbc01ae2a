/*
 * Holds the process-wide state behind AppState: the activation flag, the installed hooks, the
 * record of main-window calls, and two nesting counters. Each main-window call updates the record
 * first and then forwards to its hook when one is installed, so the record alone shows what
 * happened when no hooks exist.
 */
#include "data/AppState.h"

namespace AppState {

namespace {
bool g_mainWindowActivated = false;
MainWindowHooks g_hooks;
MainWindowRecord g_record;
BusyHooks g_busyHooks;
int g_busyDepth = 0;
std::function<bool()> g_typingCommit;
int g_commandDepth = 0;
bool g_givenUp = false;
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
    if (g_hooks.close)
        g_hooks.close();
}

void MainWindowSetTitle(const QString& title)
{
    g_record.title = title;
    if (g_hooks.setTitle)
        g_hooks.setTitle(title);
}

void InstallTypingCommitHook(std::function<bool()> commit) { g_typingCommit = std::move(commit); }

// With no hook installed the commit counts as succeeded; otherwise the hook's answer decides.
bool TypingCommit() { return !g_typingCommit || g_typingCommit(); }

CommandScope::CommandScope() { ++g_commandDepth; }

CommandScope::~CommandScope()
{
    // The answer is cleared only when the outermost scope ends, so nested commands share one
    // answer.
    if (--g_commandDepth == 0)
        g_givenUp = false;
}

int CommandDepth() { return g_commandDepth; }

bool UnsavedChangesGivenUp() { return g_givenUp; }

// At depth 0 this stores false, so an answer given outside any command is dropped.
void SetUnsavedChangesGivenUp() { g_givenUp = g_commandDepth > 0; }

void InstallBusyHooks(BusyHooks hooks) { g_busyHooks = std::move(hooks); }

BusyScope::BusyScope()
{
    // Post-increment: only the scope taking the depth from 0 to 1 runs begin; a nested scope sees
    // 1 and returns.
    if (g_busyDepth++ > 0)
        return;
    if (g_busyHooks.begin)
        g_busyHooks.begin();
}

BusyScope::~BusyScope()
{
    // End runs only once the depth is back to 0.
    if (--g_busyDepth > 0)
        return;
    if (g_busyHooks.end)
        g_busyHooks.end();
}

int BusyDepth() { return g_busyDepth; }

MainWindowRecord& LastMainWindowRecord() { return g_record; }

} // namespace AppState
