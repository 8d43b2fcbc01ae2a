/*
 * Builds the cash-flow report window and fills it on demand. CreateControls lays out three
 * segmented choices, a period table backed by CashflowSummaryModel with FlowBarDelegate painting
 * its last column, and a one-row totals table. Each choice press calls Run, which summarizes the
 * periods at the chosen resolution and builds one record per period: prev, then in/out/balance per
 * topic up to the forecast topic, then flow. Run also tracks the smallest and largest flow, keeps
 * the wanted periods, and refills both models. The delegate reads the records and the flow range
 * back through RowRecord, FlowMin and FlowMax, so the bars always follow the last Run.
 */
#include "reports/CashflowWindow.h"

#include "data/QuillmontSummary.h"
#include "data/Utils.h"
#include "reports/ReportLists.h"
#include "shell/ColumnFit.h"
#include "shell/MainMenuBar.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------- summary model

class CashflowSummaryModel : public Reports::ReportListModel {
public:
    using ReportListModel::ReportListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The model is a flat list, so any valid parent has no children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    // Replaces the rows; headers given keep the column count, an empty
    // list keeps the columns and headers the model had.
    void Set(const QStringList* headers, std::vector<CashflowWindow::PeriodRecord> rows)
    {
        // Only one reset is signalled, so the view never sees new headers paired with the old
        // rows.
        beginResetModel();
        if (headers)
            SetColumnsInReset(int(headers->size()), *headers);
        m_rows = std::move(rows);
        endResetModel();
    }

    const CashflowWindow::PeriodRecord* Record(int row) const
    {
        // Out-of-range rows give nullptr; the delegate relies on this to skip painting.
        if (row < 0 || row >= int(m_rows.size()))
            return nullptr;
        return &m_rows[std::size_t(row)];
    }

protected:
    QString Cell(int row, int column) const override
    {
        // Column 0 is the period; column c reads sums[c-1]. With k=0 there are 7 columns and 5
        // sums, so column 6, the bar column, falls past the end.
        const CashflowWindow::PeriodRecord& r = m_rows[std::size_t(row)];
        if (column == 0)
            return r.period;
        // The last column holds the flow bar and no text.
        if (column - 1 >= int(r.sums.size()))
            return QString();
        return r.sums[std::size_t(column - 1)].Text();
    }

    // A period whose flow text is negative is written in red, every cell.
    QVariant Foreground(int row) const override
    {
        // With 7 columns, the flow figure sits in column 5, just before the bar column. A flow
        // that prints exactly as zero has no minus sign and stays uncoloured, even though its bar
        // counts as red.
        const int flowColumn = columnCount() - 2;
        if (flowColumn < 1)
            return QVariant();
        if (Cell(row, flowColumn).startsWith(QLatin1Char('-')))
            return QColor(255, 0, 0);
        return QVariant();
    }

private:
    std::vector<CashflowWindow::PeriodRecord> m_rows;
};

// ---------------------------------------------------------------- flow bars

namespace {

class FlowBarDelegate : public QStyledItemDelegate {
public:
    FlowBarDelegate(CashflowWindow* window, QObject* parent) : QStyledItemDelegate(parent), m_window(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The default cell is drawn first, so the bar lies on top of its background.
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_window || !index.isValid())
            return;
        const int columns = index.model()->columnCount();
        // Only the bar column, the model's last, gets a bar.
        if (index.column() != columns - 1)
            return;
        const CashflowWindow::PeriodRecord* record = m_window->RowRecord(index.row());
        if (!record)
            return;
        // The scale uses the window's flow range over every period, not just the rows listed.
        const auto bar = CashflowWindow::FlowBarGeometry(record->flow, m_window->FlowMin(), m_window->FlowMax(),
                                                         double(option.rect.width()));
        if (!bar || !(bar->width > 0))
            return;
        QColor colour = bar->red ? QColor(255, 0, 0) : QColor(0, 255, 0);
        colour.setAlpha(204); // 20 % transparent
        painter->save();
        // The clip keeps any bar part outside the cell, such as a long negative bar, from painting
        // over the neighbouring cells.
        painter->setClipRect(option.rect);
        // The bar is inset by one pixel at the top and at the bottom.
        const double height = double(option.rect.height() - 2);
        painter->fillRect(QRectF(option.rect.left() + bar->x, option.rect.top() + 1.0, bar->width, height), colour);
        painter->restore();
    }

private:
    // Because this is a QPointer, a destroyed window turns it null and paint returns early.
    QPointer<CashflowWindow> m_window;
};

// Ordered like the forecast choice's segments: its index k picks the last topic from both this
// table and kTopicHeads.
constexpr const char* kTopics[4] = {"actual", "order", "prospect", "budget"};
constexpr int kMargin = 20; // around the window's controls
QString (*const kTopicHeads[4])(const QString&) = {&AppLocalization::kActualHead, &AppLocalization::kOrderHead,
                                                    &AppLocalization::kProspectHead, &AppLocalization::kBudgetHead};

} // namespace

// ---------------------------------------------------------------- window

int CashflowWindow::FlowBarColumnWidth() const
{
    // The width is that of the sample figure in the table's font, plus 12 pixels.
    return m_summary->fontMetrics().horizontalAdvance(QStringLiteral("-0,000,000.00")) + 12;
}

CashflowWindow::CashflowWindow()
{
    setWindowTitle(AppLocalization::kCashflow(QString()));
    MainMenuBar::Instance().AttachTo(this);
    CreateControls();
    // A view wider than the window scrolls sideways; the headings give
    // way first (ColumnFit).
    Reports::PlaceCentred(this, 992, 478);
}

QStringList CashflowWindow::Headings(int k)
{
    QStringList headers{AppLocalization::kPeriod(QString()), AppLocalization::kPrev(QString())};
    // The headings have 3k+7 entries. For k=1 they are Period, Prev, in/out/head for actual,
    // in/out/head for order, Flow, Flow: 10 in all.
    for (int t = 0; t <= k && t < 4; ++t) {
        const QString head = kTopicHeads[t](QString());
        headers << AppLocalization::kInOf(QString()).arg(head) << AppLocalization::kOutOf(QString()).arg(head) << head;
    }
    // The first Flow heads the flow figures and the second heads the bar column.
    headers << AppLocalization::kFlow(QString()) << AppLocalization::kFlow(QString());
    return headers;
}

CashflowWindow::~CashflowWindow() { SharedWindow<CashflowWindow>::Forget(this); }

CashflowWindow* CashflowWindow::Instance() { return SharedWindow<CashflowWindow>::Get(); }
CashflowWindow* CashflowWindow::Existing() { return SharedWindow<CashflowWindow>::Existing(); }
void CashflowWindow::ForgetSharedInstance() { SharedWindow<CashflowWindow>::Forget(this); }

void CashflowWindow::CreateControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CashflowWindowArea"));
    setCentralWidget(central);

    m_label1 = Reports::NewCaption(AppLocalization::kTIMEBASE(QString()), QStringLiteral("Label1"), central);
    m_resolution = Reports::NewChoice(QStringLiteral("ResolutionSegmentedButton"),
                                      {AppLocalization::kYEAR(QString()), AppLocalization::kMONTH(QString()), AppLocalization::kDAY(QString())}, 2, 47,
                                      central);

    m_label2 = Reports::NewCaption(AppLocalization::kFORECAST_TO(QString()), QStringLiteral("Label2"), central);
    m_label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_forecastAt = Reports::NewChoice(QStringLiteral("ForecastAtButton"),
                                      {AppLocalization::kActualLabel(QString()), AppLocalization::kOrderLabel(QString()),
                                       AppLocalization::kProspectLabel(QString()), AppLocalization::kBudgetLabel(QString())},
                                      2, 79, central);

    m_summaryModel = new CashflowSummaryModel(this);
    m_summary = Reports::NewPeriodList(m_summaryModel, central);
    m_summary->setItemDelegate(new FlowBarDelegate(this, m_summary));
    m_footerModel = new Reports::TextRowsModel(this);
    m_footer = Reports::NewTotalsList(m_footerModel, central);
    Reports::FitColumns(m_summary, m_footer);

    m_pastAllFuture = Reports::NewChoice(
        QStringLiteral("PastAllFutureSegmentedButton"),
        {AppLocalization::kPast(QString()), AppLocalization::kAll(QString()), AppLocalization::kFuture(QString())}, 2, 70,
        central);

    // The segment index is ignored: any press recomputes the whole report.
    for (SegmentedButton* choice : {m_resolution, m_forecastAt, m_pastAllFuture})
        connect(choice, &SegmentedButton::Pressed, this, [this](int) { Run(); });

    // Top row: time base and period choice on the left, the forecast
    // choice kept at the right edge.
    auto* top = new QHBoxLayout;
    top->addWidget(m_label1);
    top->addWidget(m_resolution);
    top->addSpacing(20);
    top->addWidget(m_pastAllFuture);
    top->addStretch(1);
    top->addWidget(m_label2);
    top->addWidget(m_forecastAt);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addLayout(top);
    layout->addWidget(m_summary, 1);
    layout->addWidget(m_footer, 0);

    setTabOrder(m_summary, m_footer);
}

void CashflowWindow::Opening() { Run(); }

QString CashflowWindow::CurrentPeriodKey(int resolution, const QDate& today)
{
    if (resolution < 0 || resolution > 2)
        return QString();
    // Parts are zero-padded to a fixed width, so plain string comparison of keys of one resolution
    // orders them in time.
    QString key = QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0'));
    if (resolution >= 1)
        key += QStringLiteral("-%1").arg(today.month(), 2, 10, QLatin1Char('0'));
    if (resolution >= 2)
        key += QStringLiteral("-%1").arg(today.day(), 2, 10, QLatin1Char('0'));
    return key;
}

bool CashflowWindow::IsWantedPeriod(const QString& current, const QString& period) const
{
    // Past and future each include the current period. With no segment selected, nothing is
    // listed.
    switch (m_pastAllFuture->SelectedSegmentIndex()) {
    case 0:
        return period.compare(current) <= 0;
    case 1:
        return true;
    case 2:
        return period.compare(current) >= 0;
    default:
        return false;
    }
}

const CashflowWindow::PeriodRecord* CashflowWindow::RowRecord(int row) const { return m_summaryModel->Record(row); }

void CashflowWindow::Run()
{
    const int resolution = m_resolution->SelectedSegmentIndex();
    const std::vector<Quillmont::SummaryRow> records = Quillmont::Summarize(resolution);

    // Starting at ±infinity lets the first flow set both bounds. With no periods they stay
    // infinite, and FlowBarGeometry then draws nothing.
    m_flowMin = std::numeric_limits<double>::infinity();
    m_flowMax = -std::numeric_limits<double>::infinity();
    const QString current = CurrentPeriodKey(resolution);

    // Repaints are held off while both models reset, then re-enabled in reverse order.
    m_summary->setUpdatesEnabled(false);
    m_footer->setUpdatesEnabled(false);

    int currentRow = -1;
    const int k = m_forecastAt->SelectedSegmentIndex();
    if (k >= 0 && k <= 3) {
        // The column count is the period, prev, three per topic for the k+1 topics, the flow, and
        // the bar: 1+1+3(k+1)+1+1.
        const int columns = 3 * k + 7;
        const QStringList headers = Headings(k);

        // Column sums over every period, listed or not.
        std::vector<Utils::MoneySum> sums(std::size_t(3 * (k + 1)));
        std::vector<PeriodRecord> rows;
        rows.reserve(records.size());
        for (const Quillmont::SummaryRow& rec : records) {
            PeriodRecord row;
            row.period = rec.Period();
            // Each record holds every cell except the period and the bar: columns-2 values.
            row.values.reserve(std::size_t(columns - 2));
            row.sums.reserve(std::size_t(columns - 2));
            const auto push = [&row](const Utils::MoneySum& sum) {
                row.sums.push_back(sum);
                row.values.push_back(sum.Value());
            };
            // Prev adds the previous sums of every shown topic together.
            Utils::MoneySum prev;
            for (int t = 0; t <= k; ++t)
                prev.Add(rec.Topic(kTopics[t])->prevSum);
            push(prev);
            for (int t = 0; t <= k; ++t) {
                const Quillmont::SummaryTopic* topic = rec.Topic(kTopics[t]);
                push(topic->inSum);
                push(topic->outSum);
                push(topic->balSum);
                sums[std::size_t(3 * t)].Add(topic->inSum);
                sums[std::size_t(3 * t + 1)].Add(topic->outSum);
                sums[std::size_t(3 * t + 2)].Add(topic->balSum);
            }
            // Flow comes from the chosen topic alone and is not summed across topics.
            push(rec.Topic(kTopics[k])->flowSum);
            row.flow = row.values.back();
            // Min and max are taken before filtering, so the bar scale does not change with the
            // past/all/future choice.
            if (m_flowMin > row.flow)
                m_flowMin = row.flow;
            if (row.flow > m_flowMax)
                m_flowMax = row.flow;
            if (IsWantedPeriod(current, row.period)) {
                // The index counts listed rows only; it stays -1 when the current period is not
                // listed.
                if (row.period == current)
                    currentRow = int(rows.size());
                rows.push_back(std::move(row));
            }
        }
        m_summaryModel->Set(&headers, std::move(rows));
        // The flow bars get a column as wide as a figure column, which
        // keeps that width when room is short; the other columns share the
        // width as their figures allow.
        std::vector<ColumnFit::Column> fit(std::size_t(columns), ColumnFit::Column{0, 1, true});
        // Only the bar column gets a fixed design width; the other columns start with zero.
        fit.back() = ColumnFit::Column{FlowBarColumnWidth(), 1, true};
        if (ColumnFit* f = ColumnFit::Of(m_summary))
            f->SetColumns(std::move(fit));

        // The footer has 3k+7 cells: the Totals label, a blank under Prev, the topic sums, and
        // blanks under the flow and bar columns.
        QStringList footer{AppLocalization::kTotals(QString()), QString()};
        for (const Utils::MoneySum& s : sums)
            footer << s.Text();
        footer << QString() << QString();
        m_footerModel->Set(columns, QStringList(), {footer});
    } else {
        // No forecast choice: both lists keep their columns and get no rows.
        m_summaryModel->Set(nullptr, {});
        m_footerModel->Set(m_footerModel->columnCount(), QStringList(), {});
    }

    Reports::SelectPeriodRow(m_summary, currentRow);

    m_footer->setUpdatesEnabled(true);
    m_summary->setUpdatesEnabled(true);
}

std::optional<CashflowWindow::FlowBar> CashflowWindow::FlowBarGeometry(double flow, double flowMin, double flowMax,
                                                                       double cellWidth)
{
    // Only 20 % of the smallest flow's magnitude is reserved left of zero. Take min -100, max 400,
    // width 210: range 420, scale 0.5, zero at 10. Flow 400 spans 10 to 210, while flow -100
    // starts at -40 and is clipped by the delegate.
    const double range = flowMax - 0.2 * flowMin;
    const double scale = cellWidth / range;
    const double zero = scale * std::fabs(0.2 * flowMin);
    if (!std::isfinite(scale) || !std::isfinite(zero) || !std::isfinite(flow))
        return std::nullopt;
    FlowBar bar;
    // A flow of 0 is red with width 0, and the delegate skips zero widths.
    if (flow <= 0) {
        bar.width = std::fabs(flow * scale);
        bar.x = zero - bar.width;
        bar.red = true;
    } else {
        bar.x = zero;
        bar.width = flow * scale;
        bar.red = false;
    }
    // A negative scale (every flow negative) puts the bar left of the cell:
    // keep the width positive so the rectangle stays well formed.
    if (bar.width < 0) {
        bar.x += bar.width;
        bar.width = -bar.width;
    }
    return bar;
}

// ---------------------------------------------------------------- menu and export

QString CashflowWindow::FileNameSuffixCompose(const QString& prefix) const
{
    return prefix
           + Reports::TopicResolutionParts(m_forecastAt->SelectedSegmentIndex(), m_resolution->SelectedSegmentIndex());
}

// CSVExport is the only menu item this window claims.
bool CashflowWindow::HandlesMenu(const QString& name) const { return name == QLatin1String("CSVExport"); }

bool CashflowWindow::HandleMenu(const QString& name)
{
    if (name == QLatin1String("CSVExport"))
        return CSVExport_Action();
    return false;
}

bool CashflowWindow::CSVExport_Action()
{
    // The whole summary model is handed over along with the table's selection model. Returning
    // true marks the menu item as handled.
    Utils::CSVExportFromListBox(FileNameSuffixCompose(QStringLiteral("CASHFLOW")), *m_summaryModel,
                                m_summary->selectionModel());
    return true;
}
