/*
 * Drives Qt widgets in tests as a user would: it flushes events, closes windows, finds an open
 * cell editor, reads a model's cells as lines of text, selects rows and types characters. Each
 * helper works on the view or model it is given, or on every top-level widget, and none keeps
 * state between calls.
 */
#include "UiFixture.h"

#include "data/DataLayer.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QItemSelection>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QWidget>

namespace Fixture {

void Flush()
{
    // Deferred deletes are sent both before and after processing, so objects scheduled for
    // deletion by the processed events are gone on return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CloseAll()
{
    // The main window commits what is being typed before it decides on its
    // question: a second round closes what the first kept open for that.
    for (int round = 0; round < 2; ++round) {
        // Cleared in each round, so no window asks about unsaved changes when it closes.
        DataLayer::SetPersistenceDirty(false);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
    }
    Flush();
}

void GiveUpOpenEditors()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>())
            if (auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())))
                QTest::keyClick(editor, Qt::Key_Escape);
}

QLineEdit* OpenEditor(const QAbstractItemView* view)
{
    // Polls 100 times, 10 ms apart, and qWait processes events meanwhile, so an editor whose
    // opening is pending can appear.
    for (int i = 0; i < 100; ++i) {
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        QTest::qWait(10);
    }
    return nullptr;
}

QString Headers(const QTableView* view)
{
    const QAbstractItemModel* m = view->model();
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out.join(';');
}

QStringList Rows(const QAbstractItemModel* model, const QString& separator, int columns)
{
    // With columns 2 on a five-column model, each line holds only the first two cells, for example
    // "a;b".
    const int count = columns < 0 ? model->columnCount() : columns;
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < count; ++c)
            cells << model->data(model->index(r, c)).toString();
        out << cells.join(separator);
    }
    return out;
}

QStringList Rows(const QTableView* view, const QString& separator, int columns)
{
    return Rows(view->model(), separator, columns);
}

void SelectByFirstCell(QTableView* view, const QStringList& texts)
{
    const QAbstractItemModel* m = view->model();
    QItemSelection sel;
    for (int r = 0; r < m->rowCount(); ++r)
        if (texts.contains(m->index(r, 0).data().toString()))
            sel.select(m->index(r, 0), m->index(r, m->columnCount() - 1));
    // ClearAndSelect drops any earlier selection, so when no first cell matches, the view ends
    // with nothing selected.
    view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TypeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // Below 0x80 the character is ASCII and fits a key click's char; 'é' (0xE9) goes through
        // an input method commit instead.
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, char(c.unicode()));
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(w, &commit);
    }
}

} // namespace Fixture
