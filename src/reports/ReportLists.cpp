/*
 * Helpers shared by the report windows. Factory functions build and configure captions, choices
 * and the two tables, place a window, select the current period and compose export-name parts.
 * ReportListModel answers views from a column count and headings set during a model reset, and
 * asks the subclass for each cell's text through Cell. TextRowsModel serves rows of ready strings,
 * and FitColumns ties the widths of the two lists together.
 */
#include "reports/ReportLists.h"

#include "data/Utils.h"
#include "shell/ColumnFit.h"
#include "shell/SegmentedButton.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Reports {

void SetUpList(QTableView* view, bool headerShown, bool multiSelect)
{
    // A click selects the whole row. The pivot reads the selected rows, not the cells.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    // Without sorting, view row i stays model row i, which the report code relies on when it
    // indexes periods by row.
    view->setSortingEnabled(false);
    view->setDragEnabled(false);
    view->setWordWrap(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Row numbers are hidden; only the horizontal heading may show.
    view->verticalHeader()->hide();
    view->horizontalHeader()->setVisible(headerShown);
    // The widths are the column fit's (ColumnFit): the user does not drag them.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setHighlightSections(false);
}

// Only the width is clamped to the screen's available width. Example: 992 on an 800-wide area
// becomes 800, while the height stays as given.
void PlaceCentred(QWidget* window, int width, int height)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    window->resize(width, height);
    // With no primary screen the window keeps its size but is not moved. Centring uses the actual
    // size after resize.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        window->move(avail.x() + (avail.width() - window->width()) / 2,
                     avail.y() + (avail.height() - window->height()) / 2);
    }
}

QLabel* NewCaption(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("color: black"));
    return label;
}

SegmentedButton* NewChoice(const QString& objectName, const QStringList& captions, int selected, int segmentWidth,
                           QWidget* parent)
{
    auto* choice = new SegmentedButton(captions, SegmentSizing{.minWidth = segmentWidth, .expanding = true}, parent);
    choice->setObjectName(objectName);
    choice->SetSelectedSegmentIndex(selected);
    return choice;
}

QTableView* NewPeriodList(QAbstractItemModel* model, QWidget* parent)
{
    auto* list = new QTableView(parent);
    list->setObjectName(QStringLiteral("SummaryListBox"));
    SetUpList(list, true, true);
    // Turns off the focus rectangle macOS draws around a focused list.
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setModel(model);
    return list;
}

QTableView* NewTotalsList(QAbstractItemModel* model, QWidget* parent)
{
    auto* list = new QTableView(parent);
    list->setObjectName(QStringLiteral("FooterListBox"));
    SetUpList(list, false, false);
    list->setModel(model);
    // Exactly one default row plus the frame on both sides. Example: a row of 30 and a frame of 1
    // give 32.
    list->setFixedHeight(list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth());
    return list;
}

void FitColumns(QTableView* periods, QTableView* totals)
{
    // Every column shares the width; none is narrower than its heading or
    // its widest figure in either list, and the totals scroll with the periods.
    auto* fit = new ColumnFit(periods, {}, ColumnFit::Column{0, 1, true});
    fit->Follow(totals);
}

void SelectPeriodRow(QTableView* list, int row)
{
    QItemSelectionModel* selection = list->selectionModel();
    if (row >= 0) {
        // Column 0 is enough, because the Rows flag extends the selection to the whole row.
        const QModelIndex index = list->model()->index(row, 0);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->scrollTo(index, QAbstractItemView::PositionAtTop);
    } else {
        selection->clearSelection();
    }
}

QString TopicResolutionParts(int topic, int resolution)
{
    static constexpr const char* kTopicParts[4] = {"_ACTUAL", "_ORDER", "_PROSPECT", "_BUDGET"};
    static constexpr const char* kResolutionParts[3] = {"_YEAR", "_MONTH", "_DAY"};
    // Each known part is appended in turn, so two out-of-range indexes give an empty string.
    QString parts;
    if (topic >= 0 && topic < 4)
        parts += QLatin1String(kTopicParts[topic]);
    if (resolution >= 0 && resolution < 3)
        parts += QLatin1String(kResolutionParts[resolution]);
    return parts;
}

int ReportListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

// Unlike Cell, this checks both bounds and returns an empty string outside the table.
QString ReportListModel::CellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return QString();
    return Cell(row, column);
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    // Rows or columns beyond the current counts give no data, so Cell only sees valid positions.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return Cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // With the default m_rightFrom of 1, the first column is left-aligned and every column
        // after it is right-aligned.
        return QVariant::fromValue(index.column() >= m_rightFrom ? (Qt::AlignRight | Qt::AlignVCenter)
                                                                  : (Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        // Colour is per row. The base returns an invalid value, which keeps the view's default
        // colour.
        return Foreground(index.row());
    default:
        return QVariant();
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return QVariant();
    // A heading cut short for room shows whole as the column's tip.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return section < m_headers.size() ? m_headers.at(section) : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= m_rightFrom ? (Qt::AlignRight | Qt::AlignVCenter)
                                                          : (Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

void ReportListModel::SetColumnsInReset(int count, const QStringList& headers)
{
    // A negative count is treated as zero columns.
    m_columns = count < 0 ? 0 : count;
    m_headers = headers;
}

int TextRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

void TextRowsModel::Set(int count, const QStringList& headers, const std::vector<QStringList>& rows)
{
    beginResetModel();
    SetColumnsInReset(count, headers);
    m_rows = rows;
    endResetModel();
}

QString TextRowsModel::Cell(int row, int column) const
{
    // A row shorter than the column count shows empty cells at its end.
    const QStringList& cells = m_rows[std::size_t(row)];
    return column < cells.size() ? cells.at(column) : QString();
}

} // namespace Reports
