// The program's one menu bar: File, Edit, Help and Windows, built once per
// run and shown by every window that carries a menu bar. Entries are found
// by name (QAction objectName); what an entry does is decided by the menu
// handlers of the front window and of the application (see Dispatch).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenuBar : public QObject {
    Q_OBJECT
public:
    // The shared bar, built by the first call.
    static MainMenuBar& Instance();
    // True once the shared bar exists.
    static bool Exists();

    // The four menus, in bar order: File, Edit, Help, Windows.
    QList<QMenu*> Menus() const { return m_menus; }
    // The entry (menu, item or separator) of that name anywhere in the bar.
    QAction* FindItem(const QString& name) const;
    // The submenu under "RecentFilesItem".
    QMenu* RecentFilesMenu() const { return m_recentMenu; }

    // Gives window a menu bar that shows the shared menus.
    void AttachTo(QMainWindow* window);
    // A stand-alone menu bar showing the shared menus (no parent).
    QMenuBar* CreateMenuBar(QWidget* parent = nullptr);

    // "Cmd+n" -> Ctrl+N; "Cmd+Shift+s" -> Ctrl+Shift+S.
    static QString ShortcutToPortable(const QString& shortcutText);

    // Offers the item to front's handler (when it is one of the program's
    // windows), then to the application's. True when some handler answered.
    // A command first commits what is being typed (PendingEdits); when a
    // typed value is refused it goes no further (and counts as answered).
    // The mark of a checkable item is its handler's to set: choosing the
    // item does not turn it by itself.
    static bool Dispatch(const QString& name, QWidget* front);
    // Whether the item's command commits what is being typed before it
    // acts: every command but the Edit items.
    static bool CommitsTypingFirst(const QString& name);
    // Dispatch with the application's active window in front.
    static bool Dispatch(const QString& name);
    // Whether Dispatch would answer the item with front in front (the Edit
    // items: whether the focused control can do it).
    static bool Answered(const QString& name, QWidget* front);

    // Enables the items that the front window or the application answers
    // and disables the others; runs whenever the focus or the front window
    // changes and before a menu opens.
    void UpdateItemStates();

protected:
    // Lets the menu shortcuts through while a text field has the focus
    // (the field would otherwise keep keys such as Ctrl+E for itself), and
    // closes a menu opened with the mouse on Escape, the focus back where it
    // was.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainMenuBar();
    ~MainMenuBar() override;
    void FileMenu();
    void EditMenu();
    void HelpMenu();
    void WindowsMenu();
    QMenu* AddMenu(const QString& name, const QString& caption);
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                     bool visible = true);
    void EditAction(const QString& name);
    static bool CanEdit(const QString& name, QWidget* focus);
    // The control the Edit items act on: the focused one, or the one that
    // had the focus before a menu took it.
    static QWidget* EditTarget();

    QList<QMenu*> m_menus;
    QList<QAction*> m_items; // every entry but the menus and separators
    QMenu* m_recentMenu = nullptr;
    QPointer<QWidget> m_editTarget;
};
