// The cell editor of the program's editable lists: a line edit that writes
// back only what was typed. An editor left with the text it was opened
// with (by a click, Tab, Return, Escape or a loss of focus) writes nothing,
// so looking at a cell never changes or marks its row.
#pragma once

#include <QStyledItemDelegate>

class CellEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
