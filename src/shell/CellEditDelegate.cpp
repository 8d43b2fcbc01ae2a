#include "shell/CellEditDelegate.h"

#include "shell/PendingEdits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
const char* const kShownText = "cellShownText";
// What the item held when the editor took kShownText from it (its EditRole).
const char* const kShownValue = "cellShownValue";
// The text the model refused last, while the editor still holds it.
const char* const kRefusedText = "cellRefusedText";
const char* const kCellEditor = "cellEditor";

int g_commits = 0;             // typed values being written
bool g_refusedOnLeave = false; // see TakeRefusalOnLeave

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
} // namespace

void CellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    editor->setProperty(kCellEditor, true);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setProperty(kShownText, line->text());
        line->setProperty(kShownValue, index.data(Qt::EditRole));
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
    QPointer<QLineEdit> guard(line);
    m_committing = true;
    ++g_commits;
    const bool taken = model->setData(index, typed, Qt::EditRole);
    --g_commits;
    m_committing = false;
    if (!taken)
        m_refused = true;
    if (!guard)
        return;
    guard->setProperty(kRefusedText, taken ? QVariant() : QVariant(typed));
    // What was written is what the editor holds now: an editor kept open
    // after it was committed is an edit again only when its text changes.
    if (taken) {
        guard->setProperty(kShownText, typed);
        guard->setProperty(kShownValue, model->data(index, Qt::EditRole));
    }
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

namespace {
// The line of item in a refilled list: by where it stood when its model
// tells that, else by its key.
QModelIndexList FindItemAgain(const QAbstractItemModel* model, const QVariant& key, const QVariant& place)
{
    if (place.isValid())
        return model->match(model->index(0, 0), CellEditDelegate::ItemPlaceRole, place, 1, Qt::MatchExactly);
    return model->match(model->index(0, 0), CellEditDelegate::ItemKeyRole, key, 1, Qt::MatchExactly);
}
} // namespace

CellEditDelegate::KeepAcrossRefill::KeepAcrossRefill(QAbstractItemView* view, Typed typed,
                                                     const QString& goneMessage)
    : m_view(view), m_carry(typed == Typed::Carry), m_goneMessage(goneMessage)
{
    const QPersistentModelIndex at(view->currentIndex());
    if (!at.isValid())
        return;
    m_column = at.column();
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(view->indexWidget(at));
    auto* cell = dynamic_cast<CellEditDelegate*>(view->itemDelegateForIndex(at));
    if (!editor || !cell) {
        // No editor: the current cell alone is kept.
        m_key = at.data(ItemKeyRole);
        m_place = at.data(ItemPlaceRole);
        return;
    }
    m_editor = true;
    m_text = editor->text();
    m_cursor = editor->cursorPosition();
    m_focus = editor->hasFocus();
    // An editor whose text is still the one it was opened with is no edit:
    // nothing is written, and it opens again on what the item holds then.
    m_typed = m_text != editor->property(kShownText).toString();
    if (m_typed) {
        const QVariant refused = editor->property(kRefusedText);
        m_refused = refused.isValid() && refused.toString() == m_text;
        if (!m_refused && !m_carry)
            m_refused = !cell->CommitEditor(editor);
    }
    // Committing may show a message box, whose event loop may have taken
    // the list or the line away.
    if (!m_view || !at.isValid())
        return;
    // The text stands for what the item holds now when it showed it or
    // was written into it.
    if (!m_carry && !m_refused && editor && editor->property(kShownValue) == at.data(Qt::EditRole))
        m_held = at.data(Qt::EditRole);
    m_key = at.data(ItemKeyRole);
    m_place = at.data(ItemPlaceRole);
    // Closed without a commit: the view takes the delegate's event filter
    // off the editor before the focus leaves it.
    if (editor && view->indexWidget(at) == editor)
        Q_EMIT cell->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

CellEditDelegate::KeepAcrossRefill::~KeepAcrossRefill()
{
    if (!m_view || !m_key.isValid() || !m_view->model())
        return;
    const QAbstractItemModel* model = m_view->model();
    const QModelIndexList found = FindItemAgain(model, m_key, m_place);
    const QModelIndex cell = found.isEmpty() ? QModelIndex() : model->index(found.first().row(), m_column);
    if (!cell.isValid()) {
        // No longer listed. The user, who did not ask for this refill, is
        // told when a cell was being edited; keys meant for that editor
        // must not reach another item.
        if (!m_carry || !m_editor)
            return;
        if (m_view->selectionModel())
            m_view->selectionModel()->clearCurrentIndex();
        if (m_focus && m_view->hasFocus()) {
            if (QWidget* container = m_view->parentWidget())
                container->setFocus(Qt::OtherFocusReason);
            else
                m_view->clearFocus();
        }
        if (!m_goneMessage.isEmpty())
            PendingEdits::TellEditedItemGone(m_goneMessage, m_typed ? std::optional<QString>(m_text) : std::nullopt);
        return;
    }
    if (!m_editor) {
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
    // The editor shows what the item holds now (setEditorData).
    bool carried = false;
    if (m_carry) {
        // Typed text is put back as typed, on top of what the item holds
        // now: still an edit, written only when the user leaves the cell.
        // A text refused already stays marked so.
        if (m_typed) {
            editor->setText(m_text);
            if (m_refused)
                editor->setProperty(kRefusedText, m_text);
            carried = true;
        }
    } else if (m_refused) {
        // A refused text is carried over as it is, still to be corrected.
        editor->setText(m_text);
        editor->setProperty(kRefusedText, m_text);
        carried = true;
    } else if (m_held.isValid() && cell.data(Qt::EditRole) == m_held) {
        // Any other text (written, or the one the editor opened with) is
        // carried over while the item still holds what it held when the
        // editor closed, and is no edit then; when the item changed
        // meanwhile (another device's version), the editor shows that,
        // untouched.
        editor->setText(m_text);
        editor->setProperty(kShownText, m_text);
        editor->setProperty(kShownValue, m_held);
        carried = true;
    }
    if (carried)
        editor->setCursorPosition(m_cursor);
    if (m_focus)
        editor->setFocus(Qt::OtherFocusReason);
}
