#include "shell/CellEditDelegate.h"

#include <QLineEdit>

namespace {
const char* const kShownText = "cellShownText";
}

void CellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setProperty(kShownText, line->text());
}

void CellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        if (line->text() == line->property(kShownText).toString())
            return;
    QStyledItemDelegate::setModelData(editor, model, index);
}
