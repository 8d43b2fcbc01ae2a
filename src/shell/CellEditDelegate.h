// The cell editor of the program's editable lists: a line edit that writes
// back only what was typed. An editor left with the text it was opened
// with, or last wrote (by a click, Tab, Return, Escape, a loss of focus or
// a refill of its list), writes nothing, so looking at a cell never changes
// or marks its row.
//
// A model refuses a typed value by returning false from setData (after
// telling the user why). A refused value keeps its place: whatever left the
// cell (Tab, Shift+Tab, Return, an arrow key, a click elsewhere, a command),
// the editor stays open on its own cell with the text and has the focus, so
// the next keys correct it. Going to another window, a popup or the menu
// bar (a menu opened and closed, Alt) leaves the editor as it is, neither
// committed nor closed.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>

class QAbstractItemView;
class QLineEdit;

class CellEditDelegate : public QStyledItemDelegate {
public:
    // The role under which the model of an editable list names the item a
    // line shows (a row id, an action, a template), so that the same item
    // is found again after the list has been refilled.
    static constexpr int ItemKeyRole = Qt::UserRole + 64;
    // Optional, for a model whose item key is what the item holds (an
    // action): where the item stood and what stood beside it, read before a
    // refill. The model's match() on this role finds the item again after
    // its content, or that of the items beside it, was changed meanwhile
    // (by another device); it finds nothing when the item is gone. When a
    // line gives it, it is looked up instead of ItemKeyRole.
    static constexpr int ItemPlaceRole = Qt::UserRole + 65;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Commits the cell editor open in view, if any, and closes it (unless
    // keepOpen). When the model refuses the typed value the editor stays
    // open (it is opened again when something closed it) with the text and
    // the focus, and the result is false.
    static bool CommitOpenEditor(QAbstractItemView* view, bool keepOpen = false);
    // True while a typed value is being written (its message may be up).
    static bool Committing();
    // True, once, right after an editor kept a refused value as the focus
    // left it for a click: that click must not act.
    static bool TakeRefusalOnLeave();
    // Whether w is (or lies in) an open cell editor.
    static bool IsCellEditor(const QWidget* w);
    // Whether editor is a cell editor whose text the user changed from the
    // one it was opened with.
    static bool HoldsTypedChange(const QWidget* editor);

    // The cell editor open in a list is kept across a refill of the list,
    // and the current cell stays on its item: declared at the start of a
    // refill, it remembers the item (by ItemPlaceRole or ItemKeyRole) and
    // the column, and makes that cell current again when the refill is
    // done. An open editor is closed first and opened again there, with the
    // focus it had. An editor the user typed nothing into writes nothing
    // and opens again on what the item holds now.
    //
    // What happens to typed text depends on who refills:
    // - Commit (a refill the user asked for: a command, a topic, a filter):
    //   typed text is committed before the list drops its lines and carried
    //   over; a text that was refused already is carried over as it is,
    //   without a second message.
    // - Carry (a refill the user did not ask for, such as a sync bringing
    //   another device's rows): typed text is the user's, not the
    //   document's. Nothing is written; the editor opens again on what the
    //   item holds now with the typed text in it, still uncommitted, so that
    //   leaving the cell writes it onto the item as it is then and Escape
    //   gives it up. A text the model would refuse gets its message only
    //   when the user leaves the cell. When the item is no longer listed,
    //   goneMessage (when not empty) tells the user, with the typed text,
    //   once the refill is over, and no cell is left current under the
    //   user's keys: the keyboard focus leaves the list for its container,
    //   where keys meant for the editor do nothing.
    enum class Typed { Commit, Carry };
    class KeepAcrossRefill {
    public:
        explicit KeepAcrossRefill(QAbstractItemView* view, Typed typed = Typed::Commit,
                                  const QString& goneMessage = QString());
        ~KeepAcrossRefill();
        KeepAcrossRefill(const KeepAcrossRefill&) = delete;
        KeepAcrossRefill& operator=(const KeepAcrossRefill&) = delete;

    private:
        QPointer<QAbstractItemView> m_view;
        QVariant m_key; // invalid: no current cell to find again
        QVariant m_place; // the item's ItemPlaceRole, when its model gives one
        bool m_carry = false; // Typed::Carry
        QString m_goneMessage;
        bool m_typed = false; // the text differs from the one the editor opened with
        int m_column = 0;
        bool m_editor = false;  // an editor was open
        QString m_text;
        int m_cursor = 0;
        bool m_refused = false;
        // What the item held when the editor closed, when its text stood
        // for it (written, or as opened); invalid otherwise.
        QVariant m_held;
        bool m_focus = false;
    };

protected:
    // Tab, Shift+Tab, Return, the arrow and page keys and a loss of focus
    // commit what is typed; a refused value keeps the editor open.
    bool eventFilter(QObject* object, QEvent* event) override;
    // Writes what editor holds into the model: false when the model refused
    // it (after its message); the editor is then still open with the text.
    bool CommitEditor(QWidget* editor) const;
    // CommitEditor for a key that leaves the cell: a refused value keeps the
    // editor open, with the focus, and the result is false.
    bool KeepRefused(QWidget* editor) const;
    // The user left the cell for another control: what is typed is written,
    // and the editor closes; a refused value keeps the editor open with the
    // focus, and the click on its way does not act.
    void LeaveCell(QLineEdit* editor);

private:
    // Set when the model refused a value since the last CommitEditor.
    mutable bool m_refused = false;
    // A commit is running: the same edit reported again while its message
    // box is up (the editor loses the focus to it) is not written twice.
    mutable bool m_committing = false;
};
