// What the report windows share: the amount format, a read-only list
// model whose cells are computed on demand, a plain one for the totals row,
// the list views, captions and choices both windows build, the selection of
// the current period and the parts of the export names.
#pragma once

#include "data/Utils.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class QAbstractItemModel;
class QLabel;
class QTableView;
class QWidget;
class SegmentedButton;

namespace Reports {

// Amounts show as everywhere else: "-###,##0.00" in the current locale.
using Utils::AmountText;

// Applies the settings of the report lists: whole-row selection (several
// rows when multiSelect), grid lines, columns sharing the width, no sorting,
// no column resizing or dragging, vertical scroll bar only when needed.
void SetUpList(QTableView* view, bool headerShown, bool multiSelect);

// Gives a report window its design size, no wider than the primary
// screen, centred on it (a stored geometry, restored at opening, wins
// over it).
void PlaceCentred(QWidget* window, int width, int height);
// A caption in black beside a choice.
QLabel* NewCaption(const QString& text, const QString& objectName, QWidget* parent);
// A choice of the report windows: segments at least segmentWidth wide that
// share the row's width equally, the one at selected selected.
SegmentedButton* NewChoice(const QString& objectName, const QStringList& captions, int selected, int segmentWidth,
                           QWidget* parent);
// The list of periods on model: headed, several rows selectable.
QTableView* NewPeriodList(QAbstractItemModel* model, QWidget* parent);
// The totals row under it on model: no header, one row high.
QTableView* NewTotalsList(QAbstractItemModel* model, QWidget* parent);
// Lays out the columns of both lists alike (ColumnFit): shared width, none
// narrower than its heading or widest figure, scrolling sideways together.
void FitColumns(QTableView* periods, QTableView* totals);
// Makes a row of the period list current and selected and scrolls it to
// the top; row -1 (no current period listed) clears the selection.
void SelectPeriodRow(QTableView* list, int row);
// The topic and resolution parts of an export name: "_ACTUAL", "_ORDER",
// "_PROSPECT" or "_BUDGET", then "_YEAR", "_MONTH" or "_DAY"; a part whose
// index is out of range is left out.
QString TopicResolutionParts(int topic, int resolution);

// A read-only table: headings, and cells given by the subclass. Columns from
// rightAlignedFrom on are right-aligned.
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QStringList Headers() const { return m_headers; }
    QString CellText(int row, int column) const;

protected:
    // Call between beginResetModel and endResetModel.
    void SetColumnsInReset(int count, const QStringList& headers);
    void SetRightAlignedFromInReset(int column) { m_rightFrom = column; }
    virtual QString Cell(int row, int column) const = 0;
    virtual QVariant Foreground(int) const { return QVariant(); }

private:
    int m_columns = 0;
    QStringList m_headers;
    int m_rightFrom = 1;
};

// Rows of ready texts (the totals row).
class TextRowsModel : public ReportListModel {
    Q_OBJECT
public:
    using ReportListModel::ReportListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Replaces everything; rows shorter than count show empty cells.
    void Set(int count, const QStringList& headers, const std::vector<QStringList>& rows);

protected:
    QString Cell(int row, int column) const override;

private:
    std::vector<QStringList> m_rows;
};

} // namespace Reports
