// The cell editor of the program's editable lists: a line edit that writes
// back only what was typed. An editor left with the text it was opened
// with (by a click, Tab, Return, Escape or a loss of focus) writes nothing,
// so looking at a cell never changes or marks its row.
//
// A model refuses a typed value by returning false from setData (after
// telling the user why).
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

class CellEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Commits and closes the cell editor open in view, if any. When the
    // model refuses the typed value the editor stays open (it is opened
    // again when the refusal closed it) with the text, and the result is
    // false.
    static bool CommitOpenEditor(QAbstractItemView* view);

private:
    // Set when the model refused a value since the last CommitOpenEditor.
    mutable bool m_refused = false;
    // A commit is running: the same edit reported again while its message
    // box is up (the editor loses the focus to it) is not written twice.
    mutable bool m_committing = false;
};
