#include "shell/PendingEdits.h"

#include "mainwindow/RowDetailContainer.h"
#include "shell/CellEditDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <vector>

namespace PendingEdits {

namespace {

int g_depth = 0;

// Whether a click on w leaves what is being typed: a click on a button (the
// toolbar's, a selector's segment, a push button) or on a control that takes
// the focus (a list, a field), outside the editor or note being typed. A
// click in a menu (its command goes through the menu bar's dispatch), on a
// scroll bar or on what belongs to the cell being typed does not.
bool ClickLeavesTyping(QWidget* w)
{
    if (!w || !w->isEnabled())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (w == focus || focus->isAncestorOf(w)))
        return false;
    if (CellEditDelegate::IsCellEditor(w))
        return false;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QMenu*>(p) || qobject_cast<QMenuBar*>(p) || qobject_cast<QScrollBar*>(p)
            || p->property(kKeepsTyping).toBool())
            return false;
        if (p->isWindow())
            break;
    }
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(p) || (p->focusPolicy() & Qt::ClickFocus))
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

// The widget under a point of a window of the program.
QWidget* WidgetAt(const QWindow* window, const QPoint& pos)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        QWidget* child = top->childAt(pos);
        return child ? child : top;
    }
    return nullptr;
}

// Sees every click before the control under it: the click of a window (the
// platform's, before the focus moves) and the click of a widget (delivered
// to it directly, as tests and synthetic events do).
class CommandGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonRelease) {
            // The release of a click that was held back goes with it.
            if (m_heldBack && watched == m_heldBack) {
                m_heldBack = nullptr;
                return true;
            }
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        QWidget* target = nullptr;
        if (watched->isWidgetType()) {
            target = static_cast<QWidget*>(watched);
            // The focus left an editor for this click and the editor kept its
            // refused value: the click does nothing.
            if (CellEditDelegate::TakeRefusalOnLeave())
                return HoldBack(watched);
        } else if (const auto* window = qobject_cast<QWindow*>(watched)) {
            target = WidgetAt(window, static_cast<QMouseEvent*>(event)->position().toPoint());
        } else {
            return false;
        }
        if (g_depth > 0 || CellEditDelegate::Committing() || !ClickLeavesTyping(target))
            return false;
        return CommitAll() ? false : HoldBack(watched);
    }

private:
    bool HoldBack(QObject* watched)
    {
        m_heldBack = watched;
        return true;
    }

    QPointer<QObject> m_heldBack;
};

// Commits the typing of the given windows.
bool CommitIn(const QWidgetList& windows)
{
    // A commit's message box runs an event loop: a click on it, or a command
    // it lets through, is not a new round.
    if (g_depth > 0 || CellEditDelegate::Committing())
        return true;
    ++g_depth;
    struct Leave {
        ~Leave() { --g_depth; }
    } leave;
    // A refused value shows a message box, whose event loop may close
    // windows: every list and panel is held weakly.
    std::vector<QPointer<QAbstractItemView>> views;
    std::vector<QPointer<RowDetailContainer>> details;
    for (QWidget* top : windows) {
        for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>())
            views.emplace_back(view);
        for (RowDetailContainer* detail : top->findChildren<RowDetailContainer*>())
            details.emplace_back(detail);
    }
    for (const QPointer<QAbstractItemView>& view : views)
        if (view && !CellEditDelegate::CommitOpenEditor(view))
            return false;
    for (const QPointer<RowDetailContainer>& detail : details)
        if (detail)
            detail->NoteCommit();
    return true;
}
} // namespace

bool CommitAll() { return CommitIn(QApplication::topLevelWidgets()); }

bool CommitWindow(QWidget* window) { return !window || CommitIn({window}); }

void InstallCommandGate()
{
    static QPointer<CommandGate> gate;
    if (gate || !qApp)
        return;
    gate = new CommandGate(qApp);
    qApp->installEventFilter(gate);
}

} // namespace PendingEdits
