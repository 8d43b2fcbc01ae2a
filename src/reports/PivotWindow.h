// The pivot window: net amounts by period and account, filtered by how far
// the plan is taken into account, by account type and by direction, with
// a row total per period and a totals row that follows the selection.
//
// The report is computed when the window opens and at every press of one
// of its segmented buttons; nothing else refreshes it.
#pragma once

#include "data/QuillmontPivot.h"
#include "shell/DesktopExtendedWindow.h"

#include <QDate>
#include <QStringList>

class QLabel;
class QTableView;
class SegmentedButton;
namespace Reports {
class TextRowsModel;
} // namespace Reports

class PivotSummaryModel;

class PivotWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    PivotWindow();
    ~PivotWindow() override;

    // The shared window, created when none is open.
    static PivotWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static PivotWindow* Existing();

    // Controls.
    QLabel* Label1() const { return m_label1; }
    SegmentedButton* ResolutionSegmentedButton() const { return m_resolution; }
    QLabel* Label2() const { return m_label2; }
    SegmentedButton* ForecastAtButton() const { return m_forecastAt; }
    QTableView* SummaryListBox() const { return m_summary; }
    QTableView* FooterListBox() const { return m_footer; }
    SegmentedButton* FixedVariableAllSegmentedButton() const { return m_fixedVariableAll; }
    SegmentedButton* AccountDirectionSegmentedButton() const { return m_direction; }

    // The account names of the last report in the order of their columns;
    // empty before the first report.
    QStringList SortedAccountSKeys() const;
    // The pivot of the last report (the rows of the summary list are its
    // periods, in the same order).
    const Quillmont::PivotResult& Result() const;

    // Recomputes the pivot and refills both lists.
    void Run();
    // Rebuilds the totals row from the selected periods (every listed
    // period when fewer than two are selected).
    void SummaryListBox_SelectionChanged();

    // The direction code handed to the pivot for a segment of the
    // direction button: Income 0, Outcome 1, None and All 2.
    static int DirectionCode(int segment);
    // The catalog direction the accounts must have for a segment: None
    // keeps the accounts whose direction is none (2); the others any (-1).
    static int AccountDirectionCode(int segment);

    // The export name: prefix, then the topic, resolution and account type parts.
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
    void FooterFill(const std::vector<Utils::MoneySum>& totals, const Utils::MoneySum& grandTotal);

    QLabel* m_label1 = nullptr;
    SegmentedButton* m_resolution = nullptr;
    QLabel* m_label2 = nullptr;
    SegmentedButton* m_forecastAt = nullptr;
    QTableView* m_summary = nullptr;
    QTableView* m_footer = nullptr;
    SegmentedButton* m_fixedVariableAll = nullptr;
    SegmentedButton* m_direction = nullptr;
    PivotSummaryModel* m_summaryModel = nullptr;
    Reports::TextRowsModel* m_footerModel = nullptr;
};
