// Application-wide state the data layer shares with the windows, and the
// seam through which the data layer reaches the main window without
// depending on widgets. The windowed program installs the hooks; without
// them (tests of the core) the calls only record what they would do.
#pragma once

#include <QString>

#include <functional>

namespace AppState {

// True from the main window's first activation until that window closes.
bool MainWindowActivated();
void SetMainWindowActivated(bool value);

struct MainWindowHooks {
    // Sets the Save button's enabled state of the open main window (none
    // is made for it).
    std::function<void(bool)> setSaveButtonEnabled;
    // Shows the main window (creating it when none exists).
    std::function<void()> show;
    // Asks the open main window to close (its closing question may refuse).
    std::function<void()> close;
    // Sets the title of the open main window (none is made for it).
    std::function<void(const QString&)> setTitle;
};
void InstallMainWindowHooks(MainWindowHooks hooks);

void MainWindowSetSaveButtonEnabled(bool enabled);
void MainWindowShow();
void MainWindowClose();
void MainWindowSetTitle(const QString& title);

// What the user is typing in any window (a cell editor, a note) is
// committed through this hook before the document is written, replaced or
// given up. The windowed program installs it; it returns false when a
// typed value was refused (its message shown, its editor kept open).
// Without it nothing is being typed.
void InstallTypingCommitHook(std::function<bool()> commit);
bool TypingCommit();

// A user command (a menu item, a shortcut) runs while a CommandScope
// exists; scopes nest. The user is asked about unsaved changes once per
// command: an answer giving them up stands until the outermost scope ends,
// so that a command that closes the main window and then replaces the
// document or quits does not ask again.
class CommandScope {
public:
    CommandScope();
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
};
// How many command scopes are open now (0: no command runs).
int CommandDepth();
// Whether the unsaved changes were given up in the command running now.
bool UnsavedChangesGivenUp();
// Records that answer; outside a command it is not kept.
void SetUnsavedChangesGivenUp();

// Long work on a file (reading, writing, exporting) runs inside a
// BusyScope; the windowed program installs hooks that show a busy cursor
// meanwhile. Scopes nest: the hooks run when the outermost one begins and
// when it ends. Keep a scope off any dialog: it would show the busy cursor.
struct BusyHooks {
    std::function<void()> begin;
    std::function<void()> end;
};
void InstallBusyHooks(BusyHooks hooks);
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};
// How many scopes are open now.
int BusyDepth();

// What the seam last did, for tests of the core without windows.
struct MainWindowRecord {
    bool saveButtonEnabled = false;
    int showCount = 0;
    QString title;
};
MainWindowRecord& LastMainWindowRecord();

} // namespace AppState
