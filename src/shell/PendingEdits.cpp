#include "shell/PendingEdits.h"

#include "mainwindow/RowDetailContainer.h"
#include "shell/CellEditDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include <vector>

namespace PendingEdits {

bool CommitAll()
{
    // A refused value shows a message box, whose event loop may close
    // windows: every list and panel is held weakly.
    std::vector<QPointer<QAbstractItemView>> views;
    std::vector<QPointer<RowDetailContainer>> details;
    for (QWidget* top : QApplication::topLevelWidgets()) {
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

} // namespace PendingEdits
