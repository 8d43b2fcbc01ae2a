// Pieces shared by the report windows: the amount format, a read-only list
// model whose cells are computed on demand, a plain one for the totals row,
// and the list view settings both windows use.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class QTableView;

namespace Reports {

// An amount with the pattern "-###,##0.00" in the current locale: a minus
// sign only below zero, grouped thousands, always two decimals. A value
// that rounds to zero shows without a sign.
QString AmountText(double value);

// Applies the settings of the report lists: whole-row selection (several
// rows when multiSelect), grid lines, columns sharing the width, no sorting,
// no column resizing or dragging, vertical scroll bar only when needed.
void SetUpList(QTableView* view, bool headerShown, bool multiSelect);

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
