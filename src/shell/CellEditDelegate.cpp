#include "shell/CellEditDelegate.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>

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
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (m_committing || line->text() == line->property(kShownText).toString())
        return;
    m_committing = true;
    const bool taken = model->setData(index, line->text(), Qt::EditRole);
    m_committing = false;
    if (!taken)
        m_refused = true;
}

bool CellEditDelegate::CommitOpenEditor(QAbstractItemView* view)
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
    if (cell)
        cell->m_refused = false;
    QPointer<QAbstractItemView> guard(view);
    Q_EMIT delegate->commitData(editor);
    const bool refused = delegate && cell && cell->m_refused;
    if (!guard || !delegate)
        return !refused;
    if (!refused) {
        if (editor && view->indexWidget(at) == editor)
            Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // The message box took the focus and so closed the editor: it opens
    // again on the same cell with what was typed.
    if (!editor || view->indexWidget(at) != editor) {
        if (!at.isValid())
            return true; // the line has gone: there is nothing to correct
        view->edit(at);
        editor = view->indexWidget(at);
        if (auto* again = qobject_cast<QLineEdit*>(editor))
            again->setText(typed);
    }
    if (editor)
        editor->setFocus();
    return false;
}
