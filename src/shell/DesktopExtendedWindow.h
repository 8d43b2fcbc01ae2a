// The base of the program's document and report windows. It remembers each
// window class's position and size in the settings ("windowpositions",
// keyed by the class name), restores them when a window of that class
// opens, and can size and centre a window on the first screen.
//
// Geometry is written only after the window has been activated once, so the
// restore at opening never writes the settings.
#pragma once

#include <QMainWindow>
#include <QRect>

class DesktopExtendedWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DesktopExtendedWindow(QWidget* parent = nullptr);
    ~DesktopExtendedWindow() override;

    // True from the window's first activation on; never reset.
    bool Activated() const { return m_activated; }

    // The key under "windowpositions": the class name without qualifiers.
    QString GeometryKey() const;

    // Stores the current geometry under the key and writes the settings
    // (nothing before the first activation).
    void PositionSave();
    // Applies the stored geometry, if any.
    void PositionSet();
    // 70 % of screen 0's available size, centred in that size.
    void Center();
    // The arithmetic of Center for an available area and the size the
    // window really took (the platform may bound the requested one).
    static QSize CenterSize(int availableWidth, int availableHeight);
    static QPoint CenterPosition(int availableWidth, int availableHeight, QSize actual);

    // Runs the opening: the stored geometry, then the subclass's Opening,
    // then shows the window. The shared-instance accessors call it once.
    void OpenWindow();

    // Answers a menu item by name; true when handled. The front window is
    // offered an item before the application.
    virtual bool HandleMenu(const QString& name);
    // Whether HandleMenu would answer the item now (the menu bar disables
    // the items that neither the front window nor the application answers).
    virtual bool HandlesMenu(const QString& name) const;

protected:
    // Raised after the base's own work.
    virtual void Opening() {}
    virtual void ActivatedEvent() {}
    virtual void ResizedEvent() {}
    // Asked before closing; true keeps the window open. By default the
    // last window the user closes, which ends the run, asks about unsaved
    // changes first, as Quit does.
    virtual bool CancelClosing();
    // The window is closing for good.
    virtual void Closing() {}
    // Drops the shared-instance pointer of the subclass (see SharedWindow).
    virtual void ForgetSharedInstance() {}

    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_activated = false;
    bool m_closed = false;
};

// One shared instance per window class: created by the first reference,
// created again by the first reference after it has been closed.
template <class W>
class SharedWindow {
public:
    static W* Get()
    {
        if (!s_instance) {
            W* w = new W();
            s_instance = w;
            w->OpenWindow();
        }
        return s_instance;
    }
    static W* Existing() { return s_instance; }
    static void Forget(const W* w)
    {
        if (s_instance == w)
            s_instance = nullptr;
    }

private:
    static inline W* s_instance = nullptr;
};
