// Helpers for tests of windows: event delivery, closing every window and
// reading or selecting the lines of a table.
#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QAbstractItemView;
class QLineEdit;
class QTableView;
class QWidget;

namespace Fixture {
// Delivers the posted events, deleting what was closed or deleted later.
void Flush();
// Closes every visible window of the program without questions (the
// document is marked saved first), then flushes.
void CloseAll();
// The horizontal header texts of the table joined by ';'.
QString Headers(const QTableView* view);
// Each line of the table as its cells' texts joined by separator; columns
// counts the cells read from the left (all when negative).
QStringList Rows(const QAbstractItemModel* model, const QString& separator = QStringLiteral(";"), int columns = -1);
QStringList Rows(const QTableView* view, const QString& separator = QStringLiteral(";"), int columns = -1);
// The cell editor open in a list (waiting up to a second for it), or
// nullptr; editors closed before and not yet deleted are passed over.
QLineEdit* OpenEditor(const QAbstractItemView* view);
// Gives up the cell editor open in every list of every window (Escape), so
// that a refused value left typed does not keep its window open.
void GiveUpOpenEditors();
// Selects exactly the lines whose first cell reads one of texts.
void SelectByFirstCell(QTableView* view, const QStringList& texts);
// Types text into the focused control of w as the user does: ASCII
// characters key by key, every other one (full-width digits, accented
// letters) as an input method commits it.
void TypeText(QWidget* w, const QString& text);
} // namespace Fixture
