// The row detail: the selected row's number, note, synced mark,
// attachments and conversion history, with the undo of a conversion.
//
// The panel keeps the shown row's topic and id, never a reference into the
// document, and looks the row up whenever it reads or writes it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class HistoryElementContainer;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class RowDetailContainer : public QWidget {
    Q_OBJECT
public:
    explicit RowDetailContainer(QWidget* parent = nullptr);
    ~RowDetailContainer() override;

    // The shown row: empty topic and id when none; HasRow tells whether the
    // last RowSet found the row.
    QString Topic() const { return m_topic; }
    QString RowId() const { return m_rowId; }
    bool HasRow() const { return m_hasRow; }

    void RowSet(const QString& topic, const QString& rowId);
    void RowUnset();
    void AttachmentsListboxPopulate();

    QPlainTextEdit* NoteTextArea() const { return m_note; }
    QLabel* Label1() const { return m_label1; }
    QLabel* RowNumberLabel() const { return m_number; }
    HistoryElementContainer* HistoryElementOrder() const { return m_histOrder; }
    HistoryElementContainer* HistoryElementProspect() const { return m_histProspect; }
    HistoryElementContainer* HistoryElementBudget() const { return m_histBudget; }
    QLabel* Label2() const { return m_label2; }
    QLabel* Label3() const { return m_label3; }
    QLabel* Label4() const { return m_label4; }
    QPushButton* UndoConvertButton() const { return m_undo; }
    QLabel* Label5() const { return m_label5; }
    QLabel* isSyncedLabel() const { return m_synced; }
    QListWidget* AttachmentsListBox() const { return m_attachments; }
    QToolButton* AttachmentAddButton() const { return m_add; }
    QToolButton* AttachmentRemoveButton() const { return m_remove; }
    QToolButton* AttachmentOpenButton() const { return m_open; }

    // Commits what is typed in the note now, without a loss of focus (a
    // command is about to read or write the document); what is typed next
    // still belongs to the same row.
    void NoteCommit();
    // Whether the note holds typed text that differs from the note its row
    // has (typed back to it, it holds none).
    bool NoteHoldsChange() const;

    // Declared when a sync is about to change the rows of a topic under the
    // panel, and kept until the refill that shows them is done. Meanwhile
    // what is typed in the note for a row of that topic is the user's, not
    // the document's: nothing is written. The refill shows the row as it is
    // then with the typed text still in the note area, its cursor where it
    // was, uncommitted: leaving the note writes it onto the row as it is
    // then, and Undo takes it back to the row's note (another device's
    // included). A note only entered, or typed back to its text, shows the
    // row's note as it is then. When the row is no longer shown after the
    // refill (deleted, or no longer listed), the user is told, with the
    // typed text, once the refill is over, and the keys meant for the note
    // no longer reach it; goneMessage, given the row's id, says why (by
    // default: changed or deleted on another device). Other refills (a
    // command, a filter, another row selected) write what is typed first,
    // as they always do.
    class KeepNoteAcrossSync {
    public:
        KeepNoteAcrossSync(RowDetailContainer* detail, const QString& topic,
                           std::function<QString(const QString& rowId)> goneMessage = nullptr);
        ~KeepNoteAcrossSync();
        KeepNoteAcrossSync(const KeepNoteAcrossSync&) = delete;
        KeepNoteAcrossSync& operator=(const KeepNoteAcrossSync&) = delete;

    private:
        QPointer<RowDetailContainer> m_detail;
        std::function<QString(const QString& rowId)> m_goneMessage;
    };

    // Handlers.
    void NoteTextArea_FocusLost();
    // The user left the note (its focus went to another control).
    void NoteLeft();
    void UndoConvertButton_Pressed();
    void AttachmentsListBox_SelectionChanged();
    void AttachmentsListBox_DoublePressed();
    void AttachmentAddButton_Pressed();
    void AttachmentRemoveButton_Pressed();
    void AttachmentOpenButton_Pressed();

Q_SIGNALS:
    // The undo of the conversion of the grid's selected rows is asked for.
    void UndoConvertRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CommitPendingNote();
    // What becomes of the note when the panel is about to show another row
    // (rowId empty: none), or the same one again: committed, or during a
    // sync kept (true: the note area still holds what is typed for the row
    // shown next) or set aside to be told.
    bool LeavePendingNote(const QString& topic, const QString& rowId);
    // During a sync: what is typed is not written, and told when it was
    // typed; the note area is left.
    void NoteSetAside();
    // During a sync, the row shown again: the typed text stays in the note
    // area, on top of the row's note as it is now.
    void NoteKeepTyped(const QString& rowNote);
    // The row the note area's text belongs to: the one it was typed for,
    // or the shown one.
    QString NoteTopic() const { return m_noteOpen ? m_noteTopic : m_topic; }
    QString NoteRowId() const { return m_noteOpen ? m_noteRowId : m_rowId; }
    // The synced mark of the shown row, read again after an edit.
    void SyncedMarkShow();
    // Shows note in the note area; inPlace: the cursor and the selection
    // stay where they were, as far as the note goes.
    void ShowNote(const QString& note, bool inPlace);

    QString m_topic, m_rowId;
    bool m_hasRow = false;
    // The row the note area belongs to while it has the focus.
    QString m_noteTopic, m_noteRowId;
    bool m_noteOpen = false;
    // The note was committed by a selection change before its focus loss.
    bool m_noteCommitted = false;
    // The row's note the note area showed last (as read, written, or come
    // back to by Undo): what its untyped text stands for.
    QString m_noteShown;
    // The row's note when the typing began (shown as the note area was
    // entered, or last written from it); another device's note shown in
    // the area meanwhile leaves it (PendingEdits::TypedOverAnotherVersion).
    QString m_noteBase;
    // While a sync's refill runs (see KeepNoteAcrossSync).
    struct SyncCarry {
        bool active = false;
        bool typed = false;  // the note area holds text typed for its row
        QString rowNote;     // the row's note the area's untyped text stands for
        bool lost = false;   // typed for a row no longer shown
        QString lostText;
        QString lostRowId;
    } m_sync;

    QPlainTextEdit* m_note;
    QLabel *m_label1, *m_number, *m_label2, *m_label3, *m_label4, *m_label5, *m_synced;
    HistoryElementContainer *m_histOrder, *m_histProspect, *m_histBudget;
    QPushButton* m_undo;
    QListWidget* m_attachments;
    QToolButton *m_add, *m_remove, *m_open;
};
