#include "shell/PendingEdits.h"

#include "data/AppLocalization.h"
#include "data/Dialogs.h"
#include "data/Utils.h"
#include "mainwindow/RowDetailContainer.h"
#include "shell/CellEditDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

namespace PendingEdits {

namespace {

int g_depth = 0;

// Fires once the events of the moment are done, after what is typed may
// have changed (see WatchTyping).
QTimer* TypingTimer()
{
    static QPointer<QTimer> timer;
    if (!timer && qApp) {
        timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setInterval(0);
    }
    return timer;
}

// Tells the watchers about the typing in a cell editor that takes the
// focus: its text as it changes, and its closing.
void WatchEditor(QWidget* w)
{
    auto* line = qobject_cast<QLineEdit*>(w);
    QTimer* timer = TypingTimer();
    if (!line || !timer || !CellEditDelegate::IsCellEditor(line))
        return;
    QObject::connect(line, &QLineEdit::textChanged, timer, qOverload<>(&QTimer::start), Qt::UniqueConnection);
    QObject::connect(line, &QObject::destroyed, timer, qOverload<>(&QTimer::start), Qt::UniqueConnection);
    timer->start();
}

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
//
// A click whose commit was refused is held back whole: its press, the double
// click the platform may add to it, and its release. Only that click: the
// refusal's message box is modal, and a release made while it is up reaches
// no window of the program; the next press, wherever it lands, begins a new
// click that nothing holds back.
class CommandGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonRelease) {
            if (!IsHeldBack(watched, mouse->button()))
                return false;
            m_heldBack = nullptr;
            return true;
        }
        if (m_heldBack) {
            if (type == QEvent::MouseButtonDblClick && IsHeldBack(watched, mouse->button()))
                return true;
            // A new click: the one held back has ended, its release seen
            // here or not.
            m_heldBack = nullptr;
        }
        QWidget* target = nullptr;
        if (watched->isWidgetType()) {
            target = static_cast<QWidget*>(watched);
            // The focus left an editor for this click and the editor kept its
            // refused value: the click does nothing.
            if (CellEditDelegate::TakeRefusalOnLeave())
                return HoldBack(watched, *mouse);
        } else if (const auto* window = qobject_cast<QWindow*>(watched)) {
            target = WidgetAt(window, mouse->position().toPoint());
        } else {
            return false;
        }
        if (g_depth > 0 || CellEditDelegate::Committing() || !ClickLeavesTyping(target))
            return false;
        return CommitAll() ? false : HoldBack(watched, *mouse);
    }

private:
    bool IsHeldBack(const QObject* watched, Qt::MouseButton button) const
    {
        return m_heldBack && watched == m_heldBack && button == m_button;
    }

    // Holds back the press just seen on watched, and its release when it is
    // still to come: a button let go while the refusal's message was up has
    // been released already, out of sight. (A press made by the program
    // itself leaves no trace in the buttons' state: its release is awaited.)
    bool HoldBack(QObject* watched, const QMouseEvent& press)
    {
        if (!press.spontaneous() || (QGuiApplication::mouseButtons() & press.button())) {
            m_heldBack = watched;
            m_button = press.button();
        } else {
            m_heldBack = nullptr;
        }
        return true;
    }

    QPointer<QObject> m_heldBack;
    Qt::MouseButton m_button = Qt::NoButton;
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

bool HoldsChanges()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>())
            if (CellEditDelegate::HoldsTypedChange(view->indexWidget(view->currentIndex())))
                return true;
        for (RowDetailContainer* detail : top->findChildren<RowDetailContainer*>())
            if (detail->NoteHoldsChange())
                return true;
    }
    return false;
}

void WatchTyping(QObject* context, std::function<void()> f)
{
    if (QTimer* timer = TypingTimer())
        QObject::connect(timer, &QTimer::timeout, context, std::move(f));
}

void TypingChanged()
{
    if (QTimer* timer = TypingTimer())
        timer->start();
}

namespace {
const char* const kAwaits = "awaitsMenuBar";
}

bool AwaitsMenuBar(const QWidget* typing) { return typing && typing->property(kAwaits).toBool(); }

void AwaitMenuBar(QWidget* typing, std::function<void()> leave)
{
    if (!typing || !qApp || typing->property(kAwaits).toBool())
        return;
    typing->setProperty(kAwaits, true);
    QPointer<QWidget> guard(typing);
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(qApp, &QApplication::focusChanged, typing,
                              [guard, watch, leave = std::move(leave)](QWidget*, QWidget* now) {
        const auto done = [&] {
            QObject::disconnect(*watch);
            if (guard)
                guard->setProperty(kAwaits, QVariant());
        };
        if (!guard || !guard->isVisible())
            return done();
        if (now && (now == guard || guard->isAncestorOf(now)))
            return done(); // given back
        if (qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now))
            return; // still in the bar and its menus
        done();
        if (now && now->window() == guard->window())
            leave();
        else
            guard->setFocus(Qt::OtherFocusReason);
    });
}

void TellEditedItemGone(const QString& why, const std::optional<QString>& typed)
{
    QString message = why;
    if (typed)
        message += QStringLiteral("\n\n") + AppLocalization::kTypedTextNotWritten() + QStringLiteral("\n") + *typed;
    QTimer::singleShot(0, qApp, [message] { Dialogs::MessageBox(message); });
}

bool TypedOverAnotherVersion(const QVariant& base, const QVariant& now) { return base.isValid() && now != base; }

void TellTypedOverChange(const QString& field, const QString& theirs, const QString& place, const QString& record)
{
    Utils::LogToOpenWindow(QStringLiteral("???? ") + Utils::LogTimeText()
                           + QStringLiteral(" : Row changed on another device while it was typed here, the typed value "
                                            "replaces its ")
                           + field + QStringLiteral(", the version replaced was, for") + place + QStringLiteral(" | ")
                           + record);
    const QString message = AppLocalization::kTypedOverChange().arg(field, theirs);
    QTimer::singleShot(0, qApp, [message] { Dialogs::MessageBox(message); });
}

bool CommitWindow(QWidget* window) { return !window || CommitIn({window}); }

void InstallCommandGate()
{
    static QPointer<CommandGate> gate;
    if (gate || !qApp)
        return;
    gate = new CommandGate(qApp);
    qApp->installEventFilter(gate);
    QObject::connect(qApp, &QApplication::focusChanged, gate, [](QWidget*, QWidget* now) { WatchEditor(now); });
}

} // namespace PendingEdits
