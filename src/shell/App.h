// The application object, its start-up and the application-level menu
// commands (About, Combo View, Examples, New, Open, Re-center all, Recent
// files, Tutorial).
//
// The commands and the start-up are static so that they also run under a
// plain QApplication (tests); the App object adds the event loop's first
// call to Event_Opening and quitting with the last window.
#pragma once

#include "data/AppState.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

class QMainWindow;

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // The application object, or nullptr when the program runs under
    // another QApplication (tests).
    static App* Instance();

    // True from the main window's first activation until it closes.
    static bool MainWindowActivated();
    static void SetMainWindowActivated(bool value);

    // Start-up, run once when the event loop starts.
    static void Event_Opening();
    // Fills the "Recent files" submenu from the second newest recent file on.
    static void RecentFilesMenuFill();

    // The application's menu handlers; true when handled.
    static bool HandleMenu(const QString& name);
    // Whether the application answers the item (whatever window is in front).
    static bool HandlesMenu(const QString& name);
    static bool ActionsOverviewMenuItem_Action();
    static bool AppInfoItem_Action();
    static bool ComboViewMenuItem_Action();
    static bool ConfigurationMenuItem_Action();
    static bool ExamplesMenuItem_Action();
    static bool FileNew_Action();
    static bool FileOpen_Action();
    static bool RecenterWindowsMenuItem_Action();
    static bool RecentFilesItem_Action();
    static bool TutorialMenuItem_Action();

    // Shows the cash-flow window, then the pivot window.
    static void ComboShow();
    // Shows w, raised and active.
    static void ShowInFront(QWidget* w);

    // Closes the main window when it is open, after the question about
    // unsaved changes, which is asked as well when no main window is open;
    // false when the user kept them (the main window stays open).
    static bool CloseMainWindowForReplace();

    // A menu command is running while a scope exists: closing the last
    // window inside a command does not quit, and a command that ends with
    // no window on screen offers the menu bar window instead.
    class CommandScope {
    public:
        CommandScope();
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        // The command as the data layer counts it (one question per command).
        AppState::CommandScope m_command;
    };

    // Called by every window that closes for good.
    static void WindowClosed();
    // The small window that offers the menu bar when no other window is
    // open (platforms without a menu bar of the application's own).
    static QMainWindow* MenuBarWindow();
    static void ShowMenuBarWindow();
    // Whether a command that leaves no window offers the menu bar window
    // (on for the application object; tests switch it on themselves).
    static void SetMenuBarWindowOffered(bool offered);
    static void CloseMenuBarWindow();
    // True when a window of the program is visible.
    static bool AnyWindowVisible();
    // Whether closing this window, outside any command, leaves no window
    // of the program on screen: the run ends with it.
    static bool LastWindowClosing(const QWidget* closing);
    // The quit entry: asks about unsaved changes whatever window is open
    // (Cancel keeps every window), then closes every window and quits when
    // none is left.
    static void Quit();
};

// One entry of the "Recent files" submenu: "RecentFiles_<index>", the file's
// display name, the file as its data.
class RecentMenuItemClass : public QAction {
    Q_OBJECT
public:
    RecentMenuItemClass(const QString& path, int index, QObject* parent);
    QString Path() const { return m_path; }
    // The entry of the "Recent files" submenu of that name, or nullptr.
    static RecentMenuItemClass* Named(const QString& name);
    // Closes the main window (when open) and reads the file; always false.
    bool Event_MenuItemSelected();

private:
    QString m_path;
};
