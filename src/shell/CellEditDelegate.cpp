#include "shell/CellEditDelegate.h"

#include "shell/PendingEdits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {
const char* const kShownText = "cellShownText";
// What the item held when the editor took kShownText from it (its EditRole).
const char* const kShownValue = "cellShownValue";
// What the item held when the typing began: as the editor opened, or last
// wrote it. The editor showing the item's new value while nothing is typed
// into it leaves it: what is typed over that value replaces another
// device's version (PendingEdits::TypedOverAnotherVersion).
const char* const kBaseValue = "cellBaseValue";
// The text the model refused last, while the editor still holds it.
const char* const kRefusedText = "cellRefusedText";
const char* const kCellEditor = "cellEditor";
// The editor's own commit runs (its message may be up).
const char* const kInCommit = "cellInCommit";
// The list let the editor go while its commit ran: it goes after it.
const char* const kReleased = "cellReleasedInCommit";
// On a list: a KeepAcrossRefill keeps it.
const char* const kKept = "cellListKept";

int g_commits = 0;             // typed values being written
bool g_refusedOnLeave = false; // see TakeRefusalOnLeave

std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& AfterCommitQueue()
{
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> queue;
    return queue;
}

void RunAfterCommit()
{
    if (g_commits > 0)
        return; // another commit began meanwhile: its end runs them
    const auto queue = std::exchange(AfterCommitQueue(), {});
    for (const auto& [context, f] : queue)
        if (context)
            f();
}

// The focus goes back to the editor, its window in front (a message box
// that closed, or a click in another window, may have left it inactive).
void Refocus(QWidget* editor)
{
    QWidget* window = editor->window();
    if (window->isVisible() && !window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }
    editor->setFocus(Qt::OtherFocusReason);
}

// An editor nothing was typed into shows text, the item's value now: the
// cursor and the selection stay where they were as far as the new text
// goes (at its end when they were at the end, the whole of it when the
// whole text was selected).
void ShowInPlace(QLineEdit* line, const QString& text)
{
    const int length = int(line->text().size());
    const int cursor = line->cursorPosition();
    const bool selected = line->hasSelectedText();
    const int start = line->selectionStart();
    const int count = int(line->selectedText().size());
    // The end of the selection the cursor is not at.
    const int anchor = !selected ? cursor : (cursor == start ? start + count : start);
    line->setText(text);
    const int n = int(text.size());
    const auto clamp = [n](int p) { return std::clamp(p, 0, n); };
    const int to = cursor == length ? n : clamp(cursor);
    if (selected && count == length)
        line->setSelection(anchor == 0 ? 0 : n, anchor == 0 ? n : -n);
    else if (selected)
        line->setSelection(clamp(anchor), to - clamp(anchor));
    else
        line->setCursorPosition(to);
}
// Set on the container that holds the keys of an editor whose line left
// the list: Tab and Shift+Tab do not take them on into its own controls
// (the first of which are filters: the next keys would change them), until
// the user moves the focus elsewhere (a click, Up or Down to a line).
class KeysStayPut : public QObject {
public:
    static void On(QWidget* container)
    {
        if (!container->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
            container->installEventFilter(new KeysStayPut(container));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::FocusOut) {
            // A window or a popup in front (the message itself) gives the
            // focus back here afterwards.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                watched->removeEventFilter(this);
                deleteLater();
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress || QApplication::focusWidget() != watched)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }

private:
    static constexpr QLatin1StringView kName{"cellKeysStayPut"};

    explicit KeysStayPut(QWidget* container) : QObject(container) { setObjectName(kName); }
};
} // namespace

void CellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->property(kShownText).isValid()) {
        // The item changed while its editor is open (a refill, a write):
        // typed text stays as typed; an editor nothing was typed into shows
        // what the item holds now.
        const QVariant value = index.data(Qt::EditRole);
        if (value == line->property(kShownValue) || HoldsTypedChange(line))
            return;
        ShowInPlace(line, value.toString());
        line->setProperty(kShownText, line->text());
        line->setProperty(kShownValue, value);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
    editor->setProperty(kCellEditor, true);
    if (line) {
        line->setProperty(kShownText, line->text());
        line->setProperty(kShownValue, index.data(Qt::EditRole));
        line->setProperty(kBaseValue, index.data(Qt::EditRole));
    }
}

void CellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (m_committing)
        return;
    const QString typed = line->text();
    if (typed == line->property(kShownText).toString()) {
        line->setProperty(kRefusedText, QVariant());
        return;
    }
    // What the item holds now, and whether that is another device's version
    // the typing replaces.
    const QPersistentModelIndex at(index);
    const QVariant before = index.data(Qt::EditRole);
    const bool changedUnder = PendingEdits::TypedOverAnotherVersion(line->property(kBaseValue), before);
    const QString record = changedUnder ? index.data(RecordTextRole).toString() : QString();
    const QString place = changedUnder ? index.data(RecordPlaceRole).toString() : QString();
    QPointer<QLineEdit> guard(line);
    m_committing = true;
    ++g_commits;
    line->setProperty(kInCommit, true);
    const bool taken = model->setData(index, typed, Qt::EditRole);
    --g_commits;
    m_committing = false;
    if (!taken)
        m_refused = true;
    if (g_commits == 0 && !AfterCommitQueue().empty())
        QTimer::singleShot(0, qApp, RunAfterCommit);
    if (taken && changedUnder && !record.isEmpty() && at.isValid() && at.data(Qt::EditRole) != before)
        PendingEdits::TellTypedOverChange(model->headerData(at.column(), Qt::Horizontal).toString(),
                                          before.toString(), place, record);
    if (!guard)
        return;
    guard->setProperty(kInCommit, QVariant());
    if (guard->property(kReleased).toBool()) {
        // The list let it go meanwhile: it goes once this commit is over.
        guard->deleteLater();
        return;
    }
    guard->setProperty(kRefusedText, taken ? QVariant() : QVariant(typed));
    // What was written is what the editor holds now: an editor kept open
    // after it was committed is an edit again only when its text changes.
    if (taken) {
        const QVariant written = at.isValid() ? at.data(Qt::EditRole) : QVariant();
        guard->setProperty(kShownText, typed);
        guard->setProperty(kShownValue, written);
        guard->setProperty(kBaseValue, written);
    }
}

void CellEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor && editor->property(kInCommit).toBool()) {
        editor->setProperty(kReleased, true);
        editor->hide();
        return;
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool CellEditDelegate::CommitEditor(QWidget* editor) const
{
    m_refused = false;
    Q_EMIT const_cast<CellEditDelegate*>(this)->commitData(editor);
    return !m_refused;
}

bool CellEditDelegate::KeepRefused(QWidget* editor) const
{
    QPointer<QWidget> guard(editor);
    if (CommitEditor(editor))
        return true;
    if (guard)
        Refocus(guard);
    return false;
}

bool CellEditDelegate::Committing() { return g_commits > 0; }

void CellEditDelegate::AfterCommit(QObject* context, std::function<void()> f)
{
    if (!context || !f)
        return;
    if (g_commits == 0) {
        f();
        return;
    }
    AfterCommitQueue().emplace_back(context, std::move(f));
}

void CellEditDelegate::CloseEditorUnwritten(QAbstractItemView* view, const QModelIndex& at)
{
    if (!view || !at.isValid())
        return;
    QWidget* editor = view->indexWidget(at);
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(at);
    if (editor && delegate)
        Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool CellEditDelegate::TakeRefusalOnLeave()
{
    const bool was = g_refusedOnLeave;
    g_refusedOnLeave = false;
    return was;
}

bool CellEditDelegate::IsCellEditor(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->property(kCellEditor).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool CellEditDelegate::HoldsTypedChange(const QWidget* editor)
{
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    return line && line->property(kCellEditor).toBool() && line->text() != line->property(kShownText).toString();
}

bool CellEditDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel))
            return QStyledItemDelegate::eventFilter(object, event); // Escape: what was typed is dropped
        EndEditHint hint = NoHint;
        bool listMoves = false; // the list moves to another line itself
        switch (key->key()) {
        case Qt::Key_Tab: hint = EditNextItem; break;
        case Qt::Key_Backtab: hint = EditPreviousItem; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: hint = SubmitModelCache; break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: listMoves = true; break;
        default: return QStyledItemDelegate::eventFilter(object, event);
        }
        QPointer<QLineEdit> guard(editor);
        if (!KeepRefused(editor))
            return true; // the key is spent
        if (listMoves || !guard)
            return false;
        Q_EMIT closeEditor(editor, hint);
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // A commit's own message box, another window, a popup (a menu, the
        // editor's context menu): the edit goes on where it is.
        if (m_committing || Committing())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (reason == Qt::MenuBarFocusReason) {
            // The menu bar's keyboard mode (Alt, a menu's shortcut, Escape
            // in a menu opened from the keyboard): the bar gives the focus
            // back when the mode ends. Should it go on to another control
            // instead, the user has left the cell.
            QPointer<CellEditDelegate> self(this);
            QPointer<QLineEdit> guard(editor);
            PendingEdits::AwaitMenuBar(editor, [self, guard] {
                if (self && guard)
                    self->LeaveCell(guard);
            });
            return false;
        }
        const QWidget* now = QApplication::focusWidget();
        if (now && (now == editor || editor->isAncestorOf(now)))
            return false;
        LeaveCell(editor);
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void CellEditDelegate::LeaveCell(QLineEdit* editor)
{
    QPointer<QLineEdit> guard(editor);
    if (!KeepRefused(editor)) {
        // The click that took the focus is on its way: it must not act.
        g_refusedOnLeave = true;
        QTimer::singleShot(0, qApp, [] { g_refusedOnLeave = false; });
        return;
    }
    if (guard)
        Q_EMIT closeEditor(guard, NoHint);
}

bool CellEditDelegate::CommitOpenEditor(QAbstractItemView* view, bool keepOpen)
{
    const QPersistentModelIndex at(view->currentIndex());
    if (!at.isValid())
        return true;
    // The view places no widgets of its own: a widget on the current cell
    // is its open editor.
    QPointer<QWidget> editor = view->indexWidget(at);
    QPointer<QAbstractItemDelegate> delegate = view->itemDelegateForIndex(at);
    if (!editor || !delegate)
        return true;
    auto* cell = dynamic_cast<CellEditDelegate*>(delegate.data());
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString typed = line ? line->text() : QString();
    QPointer<QAbstractItemView> guard(view);
    bool taken = true;
    if (cell)
        taken = cell->CommitEditor(editor);
    else
        Q_EMIT delegate->commitData(editor);
    if (!guard || !delegate)
        return taken;
    if (taken) {
        if (!keepOpen && editor && view->indexWidget(at) == editor)
            Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // Something closed the editor meanwhile: it opens again on the same
    // cell with what was typed.
    if (!editor || view->indexWidget(at) != editor) {
        if (!at.isValid())
            return true; // the line has gone: there is nothing to correct
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        view->edit(at);
        editor = view->indexWidget(at);
        if (auto* again = qobject_cast<QLineEdit*>(editor)) {
            again->setText(typed);
            again->setProperty(kRefusedText, typed);
        }
    }
    if (editor)
        Refocus(editor);
    return false;
}

CellEditDelegate::KeepAcrossRefill::KeepAcrossRefill(QAbstractItemView* view, Typed typed,
                                                     std::function<QString()> goneMessage)
    : m_view(view), m_carry(typed == Typed::Carry), m_goneMessage(std::move(goneMessage))
{
    if (!view || view->property(kKept).toBool())
        return; // an outer keeper keeps the list
    m_active = true;
    view->setProperty(kKept, true);
    if (QAbstractItemModel* model = view->model())
        m_resetWatch = QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [this] {
            m_reset = true;
            // The editor goes with the lines. It is closed first, writing
            // nothing (what it held is kept here), as when its line leaves
            // the list: the keys it had stay with the list rather than pass
            // on along the window's Tab order to another list, which would
            // make one of its lines current.
            if (m_editor && m_view && m_at.isValid() && m_view->indexWidget(m_at) == m_editor)
                CloseEditorUnwritten(m_view, m_at);
        });
    m_at = view->currentIndex();
    if (!m_at.isValid())
        return;
    m_column = m_at.column();
    m_key = m_at.data(ItemKeyRole);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(m_at));
    auto* cell = dynamic_cast<CellEditDelegate*>(view->itemDelegateForIndex(m_at));
    if (!editor || !cell)
        return; // the current cell alone
    m_editor = editor;
    m_hadEditor = true;
    m_text = editor->text();
    m_cursor = editor->cursorPosition();
    // The focus its window gives back to it when it is active again counts
    // (a message box, or another program, in front meanwhile).
    m_focus = editor->hasFocus() || editor->window()->focusWidget() == editor;
    // An editor whose text is still the one it was opened with is no edit.
    m_typed = m_text != editor->property(kShownText).toString();
    if (m_typed) {
        const QVariant refused = editor->property(kRefusedText);
        m_refused = refused.isValid() && refused.toString() == m_text;
        // Asked for by the user: what is typed is written first, the editor
        // staying open with it (its message may run an event loop).
        if (!m_refused && !m_carry)
            m_refused = !cell->CommitEditor(editor);
    }
    m_base = m_editor ? m_editor->property(kBaseValue) : QVariant();
    // The text stands for what the item holds now when it showed it or
    // was written into it (kept for a list that starts over).
    if (!m_carry && !m_refused && m_editor && m_at.isValid()
        && m_editor->property(kShownValue) == m_at.data(Qt::EditRole))
        m_held = m_at.data(Qt::EditRole);
}

CellEditDelegate::KeepAcrossRefill::~KeepAcrossRefill()
{
    if (!m_active)
        return;
    QObject::disconnect(m_resetWatch);
    if (!m_view)
        return;
    m_view->setProperty(kKept, QVariant());
    if (!m_key.isValid() || !m_view->model())
        return; // there was no current cell
    if (!m_reset) {
        // The list reported what changed: its line, the current cell and an
        // open editor on it stayed, unless the line left the list.
        if (!m_at.isValid())
            Gone();
        return;
    }
    FindAgain();
}

void CellEditDelegate::KeepAcrossRefill::Gone()
{
    // The user, who did not ask for this refill, is told when a cell was
    // being edited; keys meant for that editor must not reach another item.
    if (!m_carry || !m_hadEditor)
        return;
    if (m_view->selectionModel())
        m_view->selectionModel()->clearCurrentIndex();
    // Where the window's keys go (now, or when it is active again).
    const QWidget* keys = m_view->window()->focusWidget();
    if (m_focus && (!keys || keys == m_view || m_view->isAncestorOf(keys))) {
        if (QWidget* container = m_view->parentWidget()) {
            container->setFocus(Qt::OtherFocusReason);
            KeysStayPut::On(container);
        } else {
            m_view->clearFocus();
        }
    }
    const QString why = m_goneMessage ? m_goneMessage() : QString();
    if (!why.isEmpty())
        PendingEdits::TellEditedItemGone(why, m_typed ? std::optional<QString>(m_text) : std::nullopt);
}

void CellEditDelegate::KeepAcrossRefill::FindAgain()
{
    const QAbstractItemModel* model = m_view->model();
    const QModelIndexList found = model->match(model->index(0, 0), ItemKeyRole, m_key, 1, Qt::MatchExactly);
    const QModelIndex cell = found.isEmpty() ? QModelIndex() : model->index(found.first().row(), m_column);
    if (!cell.isValid()) {
        Gone();
        return;
    }
    if (!m_hadEditor) {
        // The current cell stays on its item, unless the refill made
        // another line current on purpose (a row to show).
        const QModelIndex now = m_view->currentIndex();
        if (!now.isValid() || now.row() == cell.row())
            m_view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        return;
    }
    m_view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    m_view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(m_view->indexWidget(cell));
    if (!editor)
        return;
    // The editor shows what the item holds now (setEditorData). Typed text
    // not written (refused, or kept unwritten) is put back as typed, still
    // an edit; a text that stood for what the item holds (written, or as
    // opened) comes back while the item still holds that.
    bool carried = false;
    if (m_typed && (m_refused || m_carry)) {
        editor->setText(m_text);
        if (m_refused)
            editor->setProperty(kRefusedText, m_text);
        carried = true;
    } else if (m_held.isValid() && cell.data(Qt::EditRole) == m_held) {
        editor->setText(m_text);
        editor->setProperty(kShownText, m_text);
        editor->setProperty(kShownValue, m_held);
        carried = true;
    }
    if (carried)
        editor->setCursorPosition(m_cursor);
    // The typing goes on from where it began.
    if (m_base.isValid())
        editor->setProperty(kBaseValue, m_base);
    if (m_focus)
        editor->setFocus(Qt::OtherFocusReason);
}
