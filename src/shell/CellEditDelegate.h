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
//
// The lists report what a refill changed (rows changed, added, gone, put in
// another order) rather than starting over, so an open editor stays open
// across a refill with its text, cursor, selection and undo. When its item
// changes meanwhile (another device's version), an editor the user typed
// nothing into shows what the item holds now, its cursor and selection kept
// as far as the new text goes; typed text stays as it is. Typed text written
// onto an item whose value changed since the typing began (the editor
// opened, or last wrote) replaces another device's version, whether the
// untouched editor showed it meanwhile or the user never saw it: the value
// replaced is logged with the record it belonged to, and the user is told
// once, when the cell is left.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>

class QAbstractItemView;
class QLineEdit;

class CellEditDelegate : public QStyledItemDelegate {
public:
    // The role under which the model of an editable list names the item a
    // line shows (a row id, an action, a template), so that the same item
    // is found again after a list that starts over has been refilled.
    static constexpr int ItemKeyRole = Qt::UserRole + 64;
    // Optional: the record an item belongs to as the log writes it (the
    // row, compact JSON), and where it lies (" topic : T, id: I"), for the
    // line that keeps a value typed text replaced.
    static constexpr int RecordTextRole = Qt::UserRole + 66;
    static constexpr int RecordPlaceRole = Qt::UserRole + 67;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // An editor is never deleted while its own commit runs (its message
    // may be up, and the list refilled under it): it goes once that commit
    // has returned.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Commits the cell editor open in view, if any, and closes it (unless
    // keepOpen). When the model refuses the typed value the editor stays
    // open (it is opened again when something closed it) with the text and
    // the focus, and the result is false.
    static bool CommitOpenEditor(QAbstractItemView* view, bool keepOpen = false);
    // True while a typed value is being written (its message may be up).
    static bool Committing();
    // Calls f (in context) once no typed value is being written: at once
    // when none is, else when the last commit has returned. A list is not
    // refilled under a commit whose message is up.
    static void AfterCommit(QObject* context, std::function<void()> f);
    // True, once, right after an editor kept a refused value as the focus
    // left it for a click: that click must not act.
    static bool TakeRefusalOnLeave();
    // Whether w is (or lies in) an open cell editor.
    static bool IsCellEditor(const QWidget* w);
    // Whether editor is a cell editor whose text the user changed from the
    // one it was opened with.
    static bool HoldsTypedChange(const QWidget* editor);
    // Closes the cell editor open at `at` in view, if any, writing nothing
    // (its line is about to leave the list).
    static void CloseEditorUnwritten(QAbstractItemView* view, const QModelIndex& at);

    // Declared around a refill of a list: what is typed in its open editor,
    // and where the current cell is.
    //
    // What happens to typed text depends on who refills:
    // - Commit (a refill the user asked for: a command, a topic, a filter):
    //   typed text is committed first (the editor stays open with it); a
    //   text that was refused already is kept as it is, without a second
    //   message.
    // - Carry (a refill the user did not ask for, such as a sync bringing
    //   another device's rows): typed text is the user's, not the
    //   document's. Nothing is written; the editor stays open with the
    //   text, to be written when the user leaves the cell onto the item as
    //   it is then (Escape gives it up). A text the model would refuse gets
    //   its message only then. When the item is no longer listed, the text
    //   goneMessage gives once the refill is over (when not empty) tells the
    //   user why, with the typed text, and no cell is left current under
    //   the user's keys: the keyboard focus leaves the list for its
    //   container, where keys meant for the editor do nothing, and no other
    //   list gets it on the way, nor its own controls (Tab and Shift+Tab
    //   stay there: the first of those controls are the list's filters).
    //   Up and Down go on from the place the line left (KeepRowInView).
    // A keeper declared while another one keeps the same list does nothing:
    // the outer one decides (a sync's refill that refills the list again).
    //
    // A list whose model starts over (a reset) loses its editor: the keeper
    // closes it first, writing nothing, the keys staying with the list,
    // then finds the item again by ItemKeyRole and opens the editor there
    // again with the text kept as Commit keeps it (and the value the typing
    // began from).
    enum class Typed { Commit, Carry };
    class KeepAcrossRefill {
    public:
        explicit KeepAcrossRefill(QAbstractItemView* view, Typed typed = Typed::Commit,
                                  std::function<QString()> goneMessage = nullptr);
        ~KeepAcrossRefill();
        KeepAcrossRefill(const KeepAcrossRefill&) = delete;
        KeepAcrossRefill& operator=(const KeepAcrossRefill&) = delete;

    private:
        // After a model reset: the item is looked up by its key.
        void FindAgain();
        // The item is no longer listed.
        void Gone();

        QPointer<QAbstractItemView> m_view;
        bool m_active = false; // false: an outer keeper keeps the list
        bool m_reset = false;  // the model started over meanwhile
        QMetaObject::Connection m_resetWatch;
        QPersistentModelIndex m_at; // the current cell
        QVariant m_key;             // its ItemKeyRole, for a model that starts over
        int m_column = 0;
        bool m_carry = false; // Typed::Carry
        std::function<QString()> m_goneMessage;
        QPointer<QLineEdit> m_editor; // the editor open on the current cell
        bool m_hadEditor = false;
        bool m_typed = false;         // its text differs from the one it opened with
        QString m_text;
        int m_cursor = 0;
        bool m_refused = false;
        // What the item held when the editor closed, when its text stood
        // for it (written, or as opened); invalid otherwise.
        QVariant m_held;
        // What the item held when the typing began (see
        // PendingEdits::TypedOverAnotherVersion).
        QVariant m_base;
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
