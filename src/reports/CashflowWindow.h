// The cash-flow window: the summary per year, month or day, with the in,
// out and balance columns of each topic up to a chosen one, the running
// flow drawn as bars, and a totals row.
//
// The report is computed when the window opens and at every press of one
// of its segmented buttons; nothing else refreshes it.
#pragma once

#include "data/Utils.h"
#include "shell/DesktopExtendedWindow.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QTableView;
class SegmentedButton;
namespace Reports {
class TextRowsModel;
} // namespace Reports

class CashflowSummaryModel;

class CashflowWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    CashflowWindow();
    ~CashflowWindow() override;

    // The shared window, created when none is open.
    static CashflowWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static CashflowWindow* Existing();

    // Controls.
    QLabel* Label1() const { return m_label1; }
    SegmentedButton* ResolutionSegmentedButton() const { return m_resolution; }
    QLabel* Label2() const { return m_label2; }
    SegmentedButton* ForecastAtButton() const { return m_forecastAt; }
    QTableView* SummaryListBox() const { return m_summary; }
    QTableView* FooterListBox() const { return m_footer; }
    SegmentedButton* PastAllFutureSegmentedButton() const { return m_pastAllFuture; }

    // The smallest and largest flow of the last report, over every period
    // (also those the past/all/future choice leaves out); +inf and -inf
    // when the report had no periods.
    double FlowMin() const { return m_flowMin; }
    double FlowMax() const { return m_flowMax; }

    // One row of the summary list: its period and the flow of the chosen
    // topic (the value the flow bar draws).
    struct PeriodRecord {
        QString period;
        std::vector<double> values; // Prev, then in/out/balance per shown topic, then Flow
        std::vector<Utils::MoneySum> sums; // the same exactly: what the cells show
        double flow = 0;
    };
    // The record of a summary row; nullptr past the last row.
    const PeriodRecord* RowRecord(int row) const;

    // Recomputes the summary and refills both lists.
    void Run();
    // Whether a period is listed under the past/all/future choice; both
    // keys have the shape of the current resolution.
    bool IsWantedPeriod(const QString& current, const QString& period) const;
    // Today's period key at a resolution (0 year, 1 month, 2 day; else "").
    static QString CurrentPeriodKey(int resolution, const QDate& today = QDate::currentDate());

    // The geometry of a flow bar inside its cell: left edge and width in
    // the cell's coordinates, and whether it is drawn red (flow of 0 or
    // below) or green. nullopt when the scale is not a finite number (every
    // flow equal, or no report yet): nothing is drawn then.
    struct FlowBar {
        double x = 0;
        double width = 0;
        bool red = false;
    };
    static std::optional<FlowBar> FlowBarGeometry(double flow, double flowMin, double flowMax, double cellWidth);

    // The export name: prefix, then the topic and the resolution parts.
    QString FileNameSuffixCompose(const QString& prefix) const;
    bool HandleMenu(const QString& name) override;
    bool HandlesMenu(const QString& name) const override;
    // The CSVExport menu item: writes the summary list to a CSV file.
    bool CSVExport_Action();
    void CSVExport() { CSVExport_Action(); }

protected:
    void Opening() override;
    void ForgetSharedInstance() override;

private:
    void CreateControls();
    // The design width of the flow bars' column.
    int FlowBarColumnWidth() const;
    // The headings of the summary list for the view up to topic k.
    static QStringList Headings(int k);

    QLabel* m_label1 = nullptr;
    SegmentedButton* m_resolution = nullptr;
    QLabel* m_label2 = nullptr;
    SegmentedButton* m_forecastAt = nullptr;
    QTableView* m_summary = nullptr;
    QTableView* m_footer = nullptr;
    SegmentedButton* m_pastAllFuture = nullptr;
    CashflowSummaryModel* m_summaryModel = nullptr;
    Reports::TextRowsModel* m_footerModel = nullptr;
    double m_flowMin = 0;
    double m_flowMax = 0;
};
