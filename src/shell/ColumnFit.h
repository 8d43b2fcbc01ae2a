// Column widths of the program's lists that never cut a figure. Each
// column is as wide as its heading and, for a column of figures (amounts,
// dates, numbers, periods), at least as its widest figure on screen, both
// measured with the list's own font and cell margins. Columns with a
// design width keep at least that width; the stretching columns share what
// the window leaves, in proportion to their weights. When the columns need
// more than the window, the free-text columns give up width first (their
// texts and headings elide), then the headings of the figure columns (down
// to their figures); only then does the list scroll sideways.
//
// A figure is measured when its row is on screen: the fit runs again when
// the list is refilled, scrolled, resized or its headings change, so a wide
// figure scrolled into view widens its column instead of being cut. Within
// one filling a column only grows, so scrolling never makes columns jump
// back and forth; a refill measures afresh.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QTableView;

class ColumnFit : public QObject {
    Q_OBJECT
public:
    struct Column {
        int width = 0;      // design width in pixels; 0: the column stretches
        int stretch = 1;    // share of the spare width among stretching columns
        bool figures = false; // measure its cells (else the heading only: free text may elide)
    };

    // Lays out view's columns; the fit lives as long as the view. Columns
    // beyond the given ones (lists whose column count follows the data)
    // take `others`.
    ColumnFit(QTableView* view, std::vector<Column> columns, Column others = {0, 1, true});

    // Another list whose columns take the same widths and scroll with this
    // one (the totals row under a report); its cells count as figures too.
    void Follow(QTableView* follower);

    void SetColumns(std::vector<Column> columns);

    // Measures and lays out now (the fit also runs by itself, soon after
    // each change of the list). Does nothing while the list is hidden: it
    // is fitted when it shows.
    void Refit();

    // The width that a cell of view needs to show index whole.
    static int CellWidth(const QTableView* view, int row, int column);
    // The width that a column of view needs to show a heading text, or a
    // cell text, whole (for lists not filled yet).
    static int HeadingWidth(const QTableView* view, const QString& text);
    static int TextCellWidth(const QTableView* view, const QString& text);

    // The fit of a list, or nullptr.
    static ColumnFit* Of(const QTableView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule(bool fresh);
    Column ColumnAt(int column) const;
    // The widest figure of a figure column on screen (0 for free text).
    int MeasureFigures(const QTableView* view, int column) const;

    QTableView* m_view;
    const QObject* m_viewport = nullptr;
    std::vector<QTableView*> m_followers;
    std::vector<Column> m_columns;
    Column m_others;
    std::vector<int> m_needed;  // figures as last measured (grown within a filling)
    std::vector<int> m_userWidths; // widths the user dragged a column to (0: none)
    bool m_fresh = true;     // the next fit forgets the grown widths
    bool m_scheduled = false;
    bool m_applying = false;
};
