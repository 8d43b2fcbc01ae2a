/*
 * Builds and refreshes the pivot report window. Each press of one of its four choices calls Run,
 * which asks Quillmont::Pivotize for a result, sorts the account columns by name, sums each
 * period's row and the grand total, and passes all of it to PivotSummaryModel, which formats cells
 * only when they are drawn. The model's order vector is the one column map read by the cells,
 * headings, footer and SortedAccountSKeys, so all of them line up. FooterFill writes the totals
 * row: first from the pivot's own account sums, then from the selected periods whenever the
 * selection changes.
 */
#include "reports/PivotWindow.h"

#include "data/Utils.h"
#include "reports/CashflowWindow.h"
#include "reports/ReportLists.h"
#include "shell/MainMenuBar.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

// ---------------------------------------------------------------- summary model

// The rows of the pivot: one per period, one column per account in the
// sorted order, and the period's total. Cells are formatted when drawn.
class PivotSummaryModel : public Reports::ReportListModel {
public:
    using ReportListModel::ReportListModel;

    // A valid parent asks for child rows, and a flat table has none; at the top level there is one
    // row per period.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_result.periods.size());
    }

    // All four members are swapped inside one model reset, so a view never sees new columns paired
    // with old rows. rowSums must hold one entry per period and order must index result.accounts,
    // because Cell and RowSum index them without checks.
    void Set(Quillmont::PivotResult result, std::vector<uint32_t> order, std::vector<Utils::MoneySum> rowSums,
             const QStringList& headers)
    {
        beginResetModel();
        SetColumnsInReset(int(headers.size()), headers);
        m_result = std::move(result);
        m_order = std::move(order);
        m_rowSums = std::move(rowSums);
        endResetModel();
    }

    const Quillmont::PivotResult& Result() const { return m_result; }
    const std::vector<uint32_t>& Order() const { return m_order; }
    // row must lie in [0, rowCount()); there is no bounds check.
    const Utils::MoneySum& RowSum(int row) const { return m_rowSums[std::size_t(row)]; }

protected:
    // Column 0 is the period key. Columns 1 to order.size() map through m_order to an account
    // index, and the last column is the row sum. Example: with order {2,0,1}, column 1 shows
    // account 2, column 3 shows account 1 and column 4 shows the row total. An account with no
    // amount in that period shows a formatted zero, not a blank.
    QString Cell(int row, int column) const override
    {
        // row is in range because data() and CellText check it against rowCount before they call
        // Cell.
        const Quillmont::PivotResult::Period& p = m_result.periods[std::size_t(row)];
        if (column == 0)
            return Json::ToQString(p.period);
        if (column - 1 < int(m_order.size())) {
            const Utils::MoneySum* sum = p.Sum(m_order[std::size_t(column - 1)]);
            return sum ? sum->Text() : Reports::AmountText(0.0);
        }
        return m_rowSums[std::size_t(row)].Text();
    }

private:
    Quillmont::PivotResult m_result;
    std::vector<uint32_t> m_order; // account indexes in column order
    // One exact sum per period, in the order of m_result.periods, computed in Run so drawing never
    // re-adds.
    std::vector<Utils::MoneySum> m_rowSums;
};

// ---------------------------------------------------------------- window

PivotWindow::PivotWindow()
{
    setWindowTitle(AppLocalization::kPivot(QString()));
    MainMenuBar::Instance().AttachTo(this);
    Reports::PlaceCentred(this, 992, 478);
    CreateControls();
}

PivotWindow::~PivotWindow() { SharedWindow<PivotWindow>::Forget(this); }

PivotWindow* PivotWindow::Instance() { return SharedWindow<PivotWindow>::Get(); }
PivotWindow* PivotWindow::Existing() { return SharedWindow<PivotWindow>::Existing(); }
void PivotWindow::ForgetSharedInstance() { SharedWindow<PivotWindow>::Forget(this); }

void PivotWindow::CreateControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PivotWindowArea"));
    setCentralWidget(central);

    m_label1 = Reports::NewCaption(AppLocalization::kTIMEBASE(QString()), QStringLiteral("Label1"), central);
    // The arguments after the captions are the initial segment (1, the month) and the minimum
    // segment width.
    m_resolution = Reports::NewChoice(QStringLiteral("ResolutionSegmentedButton"),
                                      {AppLocalization::kYEAR(QString()), AppLocalization::kMONTH(QString()), AppLocalization::kDAY(QString())}, 1, 47,
                                      central);

    m_label2 = Reports::NewCaption(AppLocalization::kConsider_to(QString()), QStringLiteral("Label2"), central);
    // Starts on segment 2, the prospect caption.
    m_forecastAt = Reports::NewChoice(QStringLiteral("ForecastAtButton"),
                                      {AppLocalization::kActualLabel(QString()), AppLocalization::kOrderLabel(QString()),
                                       AppLocalization::kProspectLabel(QString()), AppLocalization::kBudgetLabel(QString())},
                                      2, 143, central);

    m_summaryModel = new PivotSummaryModel(this);
    m_summary = Reports::NewPeriodList(m_summaryModel, central);
    // Any selection change in the period list recomputes the totals row from the selected periods.
    connect(m_summary->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SummaryListBox_SelectionChanged(); });
    m_footerModel = new Reports::TextRowsModel(this);
    m_footer = Reports::NewTotalsList(m_footerModel, central);
    // Called after both lists have their models, so the two tables share one column layout.
    Reports::FitColumns(m_summary, m_footer);

    // Starts on All (segment 2).
    m_fixedVariableAll = Reports::NewChoice(
        QStringLiteral("FixedVariableAllSegmentedButton"),
        {AppLocalization::kFixed(QString()), AppLocalization::kVariable(QString()), AppLocalization::kAll(QString())}, 2,
        101, central);
    // Starts on All (segment 3).
    m_direction = Reports::NewChoice(QStringLiteral("AccountDirectionSegmentedButton"),
                                     {AppLocalization::kIncome(QString()), AppLocalization::kOutcome(QString()),
                                      AppLocalization::kNone(QString()), AppLocalization::kAll(QString())},
                                     3, 78, central);

    // Any press reruns the whole report, even a press on the segment that is already selected.
    for (SegmentedButton* choice : {m_resolution, m_forecastAt, m_fixedVariableAll, m_direction})
        connect(choice, &SegmentedButton::Pressed, this, [this](int) { Run(); });

    // First row: time base on the left, the topic choice at the right edge;
    // second row: account type on the left, direction at the right edge.
    auto* top = new QHBoxLayout;
    top->addWidget(m_label1);
    top->addWidget(m_resolution);
    top->addStretch(1);
    top->addWidget(m_label2);
    top->addWidget(m_forecastAt);
    auto* second = new QHBoxLayout;
    second->addWidget(m_fixedVariableAll);
    second->addStretch(1);
    second->addWidget(m_direction);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addSpacing(8);
    layout->addWidget(m_summary, 1);
    layout->addWidget(m_footer, 0);

    setTabOrder(m_summary, m_footer);
}

void PivotWindow::Opening() { Run(); }

// Reads the names through the model's Order, so entry k is the heading of column k + 1 in the
// summary list.
QStringList PivotWindow::SortedAccountSKeys() const
{
    QStringList names;
    const Quillmont::PivotResult& r = m_summaryModel->Result();
    for (uint32_t i : m_summaryModel->Order())
        names << Json::ToQString(r.accounts[i]);
    return names;
}

const Quillmont::PivotResult& PivotWindow::Result() const { return m_summaryModel->Result(); }

// Segments 2 and 3 both give 2. Any other value, including -1 for no selection, also falls to 2.
int PivotWindow::DirectionCode(int segment)
{
    switch (segment) {
    case 0:
        return 0; // income: amounts above 0
    case 1:
        return 1; // outcome: amounts of 0 or below
    default:
        return 2; // none and all: every amount
    }
}

// Only the None segment (2) limits the accounts. Income, Outcome and All pass -1.
int PivotWindow::AccountDirectionCode(int segment) { return segment == 2 ? 2 : -1; }

void PivotWindow::Run()
{
    const int resolution = m_resolution->SelectedSegmentIndex();
    const int direction = m_direction->SelectedSegmentIndex();
    Quillmont::PivotResult result = Quillmont::Pivotize(resolution, m_forecastAt->SelectedSegmentIndex(),
                                                        m_fixedVariableAll->SelectedSegmentIndex(),
                                                        DirectionCode(direction), AccountDirectionCode(direction));
    // The key of today's period at the chosen resolution, matched below against each period key so
    // that row can be selected.
    const QString current = CashflowWindow::CurrentPeriodKey(resolution);

    // Repaints stay off while both models reset and refill, and come back on in reverse order at
    // the end.
    m_summary->setUpdatesEnabled(false);
    m_footer->setUpdatesEnabled(false);

    // Accounts in ascending order of their names, letter case ignored
    // first, so "bank" and "Bank" stand side by side.
    std::vector<QString> names;
    names.reserve(result.accounts.size());
    for (const std::string& a : result.accounts)
        names.push_back(Json::ToQString(a));
    std::vector<uint32_t> order(result.accounts.size());
    std::iota(order.begin(), order.end(), 0u);
    // The byte comparison only breaks ties, which makes the order total and repeatable. Example:
    // "cash", "Bank" and "bank" give Bank, bank, cash, because "Bank" and "bank" are equal without
    // case and 'B' is lower than 'b'.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = names[a].compare(names[b], Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return result.accounts[a] < result.accounts[b];
    });

    // Headings are Period, the accounts in sorted order, then Amount: order.size() + 2 columns,
    // the layout Cell expects.
    QStringList headers{AppLocalization::kPeriod(QString())};
    for (uint32_t i : order)
        headers << names[i];
    headers << AppLocalization::kAmount(QString());

    // Every figure is the exact sum of the amounts it adds up, rounded once
    // when shown. A row sum adds its cells in column order.
    std::vector<Utils::MoneySum> rowSums;
    rowSums.reserve(result.periods.size());
    Utils::MoneySum grandTotal;
    // The first period whose key equals the current one. It stays -1 when that period is not
    // listed, and the selection is then cleared.
    int currentRow = -1;
    for (std::size_t i = 0; i < result.periods.size(); ++i) {
        const Quillmont::PivotResult::Period& p = result.periods[i];
        if (currentRow < 0 && Json::ToQString(p.period) == current)
            currentRow = int(i);
        // An account with no entry in this period adds nothing.
        Utils::MoneySum sum;
        for (uint32_t account : order)
            if (const Utils::MoneySum* cell = p.Sum(account))
                sum.Add(*cell);
        // The grand total is the sum of the row sums, so it covers every cell of every period.
        grandTotal.Add(sum);
        rowSums.push_back(std::move(sum));
    }
    // Copied before result is moved into the model, because after the move its accountSums can no
    // longer be read here.
    const std::vector<Utils::MoneySum> totals = result.accountSums;
    m_summaryModel->Set(std::move(result), std::move(order), std::move(rowSums), headers);
    // The first footer uses the pivot's own per-account sums rather than re-adding the cells.
    FooterFill(totals, grandTotal);

    // If this changes the selection, SummaryListBox_SelectionChanged runs. With fewer than two
    // rows selected it totals every period again.
    Reports::SelectPeriodRow(m_summary, currentRow);

    m_footer->setUpdatesEnabled(true);
    m_summary->setUpdatesEnabled(true);
}

// Writes the label, one total for each column in the model's Order, then the grand total, giving
// the same column count as the summary list. An account index beyond totals shows the text of an
// empty MoneySum.
void PivotWindow::FooterFill(const std::vector<Utils::MoneySum>& totals, const Utils::MoneySum& grandTotal)
{
    QStringList footer{AppLocalization::kTotals(QString())};
    for (uint32_t i : m_summaryModel->Order())
        footer << (i < totals.size() ? totals[i] : Utils::MoneySum()).Text();
    footer << grandTotal.Text();
    // No headings are passed, because the totals list hides its header.
    m_footerModel->Set(int(footer.size()), QStringList(), {footer});
}

void PivotWindow::SummaryListBox_SelectionChanged()
{
    const Quillmont::PivotResult& r = m_summaryModel->Result();
    const int rows = m_summaryModel->rowCount();
    // A flag per row, so rows covered by overlapping ranges are counted once in selectedCount.
    std::vector<char> selected(std::size_t(rows), 0);
    int selectedCount = 0;
    // Walk the selection's ranges, not its cells: a selection of every row
    // of a wide pivot holds rows x columns indexes.
    for (const QItemSelectionRange& range : m_summary->selectionModel()->selection()) {
        // Clamped to [0, rows - 1] so the flags are never indexed outside the vector.
        for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), rows - 1); ++row) {
            if (!selected[std::size_t(row)]) {
                selected[std::size_t(row)] = 1;
                ++selectedCount;
            }
        }
    }
    // Indexed by account index, not by column. FooterFill maps them through Order.
    std::vector<Utils::MoneySum> totals(r.accounts.size());
    Utils::MoneySum grandTotal;
    for (int row = 0; row < rows; ++row) {
        // With one or no selected rows every period counts; with two or more, only the selected
        // ones do. Example: selecting one month shows the full totals, and selecting two months
        // shows only their sum.
        if (selectedCount >= 2 && !selected[std::size_t(row)])
            continue;
        const Quillmont::PivotResult::Period& p = r.periods[std::size_t(row)];
        // Each amounts entry pairs an account index (first) with the sum at the same position in
        // sums. Indexes outside the account list are skipped.
        for (std::size_t k = 0; k < p.amounts.size(); ++k)
            if (p.amounts[k].first < totals.size())
                totals[p.amounts[k].first].Add(p.sums[k]);
        // Reuses the row sum computed in Run instead of re-adding the row's cells.
        grandTotal.Add(m_summaryModel->RowSum(row));
    }
    FooterFill(totals, grandTotal);
}

// ---------------------------------------------------------------- menu and export

QString PivotWindow::FileNameSuffixCompose(const QString& prefix) const
{
    // Example: prefix "PIVOT", prospect (2), month (1) and All (2) give
    // "PIVOT_PROSPECT_MONTH_ALL".
    static constexpr const char* kTypeParts[3] = {"_FIXED", "_VARIABLE", "_ALL"};
    QString name = prefix
                   + Reports::TopicResolutionParts(m_forecastAt->SelectedSegmentIndex(),
                                                   m_resolution->SelectedSegmentIndex());
    const int type = m_fixedVariableAll->SelectedSegmentIndex();
    // A type outside 0..2, such as -1 when nothing is selected, adds no part.
    if (type >= 0 && type < 3)
        name += QLatin1String(kTypeParts[type]);
    return name;
}

bool PivotWindow::HandlesMenu(const QString& name) const { return name == QLatin1String("CSVExport"); }

bool PivotWindow::HandleMenu(const QString& name)
{
    // Other names return false, leaving them to other handlers.
    if (name == QLatin1String("CSVExport"))
        return CSVExport_Action();
    return false;
}

bool PivotWindow::CSVExport_Action()
{
    // Returns true afterwards, so the menu item counts as handled.
    Utils::CSVExportFromListBox(FileNameSuffixCompose(QStringLiteral("PIVOT")), *m_summaryModel,
                                m_summary->selectionModel());
    return true;
}
