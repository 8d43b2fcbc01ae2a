// The cash-flow window: the table per resolution and topic, the period
// filter, the current period, the flow extremes and bars, the menu and the
// CSV export.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "reports/CashflowWindow.h"
#include "reports/ReportLists.h"
#include "shell/SegmentedButton.h"
#include "shell/MainMenuBar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include <cmath>
#include <limits>

namespace {

using Fixture::Flush;
using Fixture::Headers;
using Fixture::Rows;

// Closes the cash-flow window if one is open, then flushes so that it is gone before the next test
// starts. After close plus Flush, Existing() no longer returns it, as controlsAndDefaults checks.
void CloseReports()
{
    if (CashflowWindow* w = CashflowWindow::Existing())
        w->close();
    Flush();
}

// Returns the numbers of the fully selected rows in ascending order. The sort makes the result
// independent of the order in which rows were selected, so it can be compared with a fixed list.
QList<int> SelectedRows(const QTableView* v)
{
    QList<int> rows;
    for (const QModelIndex& i : v->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Adds an actual row dated today.
void AddTodayRow(double total)
{
    // The row is stored under the fixed key "today", so a second call replaces the first instead
    // of adding another. Both amount and total get the value, and a positive value lands in Actual
    // In (the 100.00 of the fixture becomes 105.00 after AddTodayRow(5)).
    const QDate today = QDate::currentDate();
    Json::object row;
    row["year"] = today.year();
    row["month"] = today.month();
    row["day"] = today.day();
    row["account"] = "Sales";
    row["amount"] = total;
    row["total"] = total;
    DataLayer::Persistence()["actual"].as_object()["today"] = std::move(row);
}

} // namespace

class TestReportsCashflow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The window is closed before the document is swapped so that no window from an earlier
        // test holds on to the old data. The fixture document is then loaded fresh for every test.
        CloseReports();
        Fixture::ResetCoreAndSettings();
        DataLayer::PersistenceReplace(Fixture::Load("reports_document.json"));
    }
    void cleanup() { CloseReports(); }

    void amountPattern_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Expected texts pass through Fixture::Num like every expected figure in this file.
        // Negative zero and values that round to zero show no minus sign.
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("negative zero") << -0.0 << "0.00";
        QTest::newRow("rounds to zero") << -0.001 << "0.00";
        QTest::newRow("small") << 5.5 << "5.50";
        QTest::newRow("negative") << -40.0 << "-40.00";
        QTest::newRow("thousands") << 1234567.891 << "1,234,567.89";
        QTest::newRow("negative thousands") << -1200.0 << "-1,200.00";
        // No false zero for a sum that is no number (as in every window).
        QTest::newRow("not a number") << std::nan("") << "";
    }
    void amountPattern()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Reports::AmountText(value), Fixture::Num(text));
    }

    void controlsAndDefaults()
    {
        // Instance() creates the window and runs the report once at its defaults.
        CashflowWindow* w = CashflowWindow::Instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Cashflow"));
        QCOMPARE(w->Label1()->text(), QStringLiteral("Time base"));
        QCOMPARE(w->Label2()->text(), QStringLiteral("Forecast to"));
        auto captions = [](SegmentedButton* b) {
            QStringList out;
            for (int i = 0; i < b->SegmentCount(); ++i)
                out << b->SegmentCaption(i);
            return out.join(',');
        };
        QCOMPARE(captions(w->ResolutionSegmentedButton()), QStringLiteral("Year,Month,Day"));
        QCOMPARE(captions(w->ForecastAtButton()), QStringLiteral("Actual,Orders,Prospects,Budget"));
        QCOMPARE(captions(w->PastAllFutureSegmentedButton()), QStringLiteral("Past,All,Future"));
        // Index 2 on each control is the default: Day, Prospects and Future.
        QCOMPARE(w->ResolutionSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->ForecastAtButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->PastAllFutureSegmentedButton()->SelectedSegmentIndex(), 2);
        QVERIFY(w->menuBar());
        // The window's own menu bar starts with the application's first menu.
        QCOMPARE(w->menuBar()->actions().at(0), MainMenuBar::Instance().Menus().at(0)->menuAction());

        // Opening ran the report: Day, Prospects, Future leaves the one
        // period after today.
        QCOMPARE(Headers(w->SummaryListBox()),
                 QStringLiteral("Period;Prev;Actual In;Actual Out;Actual;Order In;Order Out;Order;"
                                "Prospect In;Prospect Out;Prospect;Flow;Flow"));
        // Each row ends in an empty field because the last "Flow" column holds the painted bar,
        // not text. The one row left is 2099-12-31, with Prev 1,285.00 carried from every earlier
        // period.
        QCOMPARE(Rows(w->SummaryListBox()),
                 Fixture::Num(QStringList({"2099-12-31;1,285.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;1,285.00;"})));

        // Other choices do not survive closing the window.
        w->ResolutionSegmentedButton()->Press(0);
        w->ForecastAtButton()->Press(0);
        w->PastAllFutureSegmentedButton()->Press(1);
        w->close();
        Flush();
        QVERIFY(!CashflowWindow::Existing());
        CashflowWindow* again = CashflowWindow::Instance();
        QCOMPARE(again->ResolutionSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(again->ForecastAtButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(again->PastAllFutureSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(again->SummaryListBox()->model()->rowCount(), 1);
    }

    // The whole table for each resolution and topic choice, every period shown.
    void tables_data()
    {
        // One row per resolution (0 Year, 1 Month, 2 Day) and topic (0 Actual up to 3 Budget),
        // with the expected headers, body rows, footer, and flow extremes over every period.
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<double>("flowMin");
        QTest::addColumn<double>("flowMax");

        QTest::newRow("year, actual")
            << 0 << 0 << "Period;Prev;Actual In;Actual Out;Actual;Flow;Flow"
            << Fixture::Num(QStringList({"2024;0.00;100.00;-70.00;30.00;30.00;", "2099;30.00;0.00;0.00;0.00;30.00;"}))
            << "Totals;;100.00;-70.00;30.00;;" << 30.0 << 30.0;
        // Worked example for 2024-02: Prev 60 + Actual -30 + Order 55 gives a flow of 85. FlowMin
        // and FlowMax are the smallest (60) and largest (85) period flows.
        QTest::newRow("month, orders")
            << 1 << 1 << "Period;Prev;Actual In;Actual Out;Actual;Order In;Order Out;Order;Flow;Flow"
            << Fixture::Num(QStringList({"2024-01;0.00;100.00;-40.00;60.00;0.00;0.00;0.00;60.00;",
                            "2024-02;60.00;0.00;-30.00;-30.00;55.00;0.00;55.00;85.00;",
                            "2024-03;85.00;0.00;0.00;0.00;0.00;0.00;0.00;85.00;",
                            "2099-12;85.00;0.00;0.00;0.00;0.00;0.00;0.00;85.00;"}))
            << "Totals;;100.00;-70.00;30.00;55.00;0.00;55.00;;" << 60.0 << 85.0;
        QTest::newRow("month, prospects")
            << 1 << 2
            << "Period;Prev;Actual In;Actual Out;Actual;Order In;Order Out;Order;Prospect In;Prospect Out;Prospect;"
               "Flow;Flow"
            << Fixture::Num(QStringList({"2024-01;0.00;100.00;-40.00;60.00;0.00;0.00;0.00;0.00;0.00;0.00;60.00;",
                            "2024-02;60.00;0.00;-30.00;-30.00;55.00;0.00;55.00;0.00;0.00;0.00;85.00;",
                            "2024-03;85.00;0.00;0.00;0.00;0.00;0.00;0.00;1,200.00;0.00;1,200.00;1,285.00;",
                            "2099-12;1,285.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;1,285.00;"}))
            << "Totals;;100.00;-70.00;30.00;55.00;0.00;55.00;1,200.00;0.00;1,200.00;;" << 60.0 << 1285.0;
        // 2024-03 here: 85 + 1,200 (prospect) - 2,000 (budget) = -715, then 2099-12 adds a budget
        // of 10 for -705. The extremes span -715 to 85.
        QTest::newRow("month, budget")
            << 1 << 3
            << "Period;Prev;Actual In;Actual Out;Actual;Order In;Order Out;Order;Prospect In;Prospect Out;Prospect;"
               "Budget In;Budget Out;Budget;Flow;Flow"
            << Fixture::Num(QStringList(
                   {"2024-01;0.00;100.00;-40.00;60.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;60.00;",
                    "2024-02;60.00;0.00;-30.00;-30.00;55.00;0.00;55.00;0.00;0.00;0.00;0.00;0.00;0.00;85.00;",
                    "2024-03;85.00;0.00;0.00;0.00;0.00;0.00;0.00;1,200.00;0.00;1,200.00;0.00;-2,000.00;-2,000.00;"
                    "-715.00;",
                    "2099-12;-715.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;10.00;0.00;10.00;-705.00;"}))
            << "Totals;;100.00;-70.00;30.00;55.00;0.00;55.00;1,200.00;0.00;1,200.00;10.00;-2,000.00;-1,990.00;;"
            << -715.0 << 85.0;
        // At day resolution, 2024-02-14 and later dates carry no actual data but still appear, so
        // Prev and Flow stay at 30.
        QTest::newRow("day, actual")
            << 2 << 0 << "Period;Prev;Actual In;Actual Out;Actual;Flow;Flow"
            << Fixture::Num(QStringList({"2024-01-05;0.00;100.00;0.00;100.00;100.00;",
                            "2024-01-20;100.00;0.00;-40.00;-40.00;60.00;",
                            "2024-02-02;60.00;0.00;-30.00;-30.00;30.00;",
                            // periods of later topics still get a row
                            "2024-02-14;30.00;0.00;0.00;0.00;30.00;", "2024-03-01;30.00;0.00;0.00;0.00;30.00;",
                            "2024-03-10;30.00;0.00;0.00;0.00;30.00;", "2099-12-31;30.00;0.00;0.00;0.00;30.00;"}))
            << "Totals;;100.00;-70.00;30.00;;" << 30.0 << 100.0;
    }
    void tables()
    {
        QFETCH(int, resolution);
        QFETCH(int, view);
        QFETCH(QString, headers);
        QFETCH(QStringList, rows);
        QFETCH(QString, footer);
        QFETCH(double, flowMin);
        QFETCH(double, flowMax);

        CashflowWindow* w = CashflowWindow::Instance();
        // The first two choices are set without a press, and only the final Press runs the report,
        // so the report runs once with all three choices in place.
        w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(resolution);
        w->ForecastAtButton()->Press(view);
        QCOMPARE(Headers(w->SummaryListBox()), headers);
        QCOMPARE(Rows(w->SummaryListBox()), rows);
        QCOMPARE(Rows(w->FooterListBox()), Fixture::Num(QStringList({footer})));
        // The footer has Period and Prev, three columns per topic up to the chosen one, and two
        // Flow columns: 2 + 3·(view+1) + 2 = 3·view + 7, for example 7 for Actual and 16 for
        // Budget.
        QCOMPARE(w->FooterListBox()->model()->columnCount(), 3 * view + 7);
        QCOMPARE(w->FlowMin(), flowMin);
        QCOMPARE(w->FlowMax(), flowMax);

        // Prev plus the shown balances is the flow, which the record keeps.
        const QAbstractItemModel* m = w->SummaryListBox()->model();
        // In a record, values[0] is Prev and the net of topic t is at 3t+3 (In at 3t+1, Out at
        // 3t+2). For "month, orders" row 2024-02 this gives 60 + (-30) + 55 = 85.
        for (int r = 0; r < m->rowCount(); ++r) {
            const CashflowWindow::PeriodRecord* rec = w->RowRecord(r);
            QVERIFY(rec);
            double sum = rec->values[0];
            for (int t = 0; t <= view; ++t)
                sum += rec->values[std::size_t(3 * t + 3)];
            QCOMPARE(sum, rec->flow);
            // The next-to-last column holds the flow as text, and the last holds the bar.
            QCOMPARE(m->data(m->index(r, m->columnCount() - 2)).toString(), Reports::AmountText(rec->flow));
            // Number columns are right-aligned, the period is not.
            QCOMPARE(m->data(m->index(r, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
            QCOMPARE(m->data(m->index(r, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);
        }
        // Asking for a record one past the last row yields null.
        QVERIFY(!w->RowRecord(m->rowCount()));
    }

    // Every figure is the exact sum of the totals it adds up, rounded once:
    // half a cent that adding the doubles one by one would lose, and a
    // figure of 16 or more digits with its own cents; the running balances
    // and the footer too.
    void figuresAreExactlyRoundedSums()
    {
        // The keys are not in date order. January sums to 42.605 + 67.82 + 87.98 = 198.405, which
        // shows as 198.41.
        DataLayer::PersistenceReplace(Fixture::Object(
            R"({"actual":{"c":{"year":2024,"month":1,"day":5,"account":"Sales","total":42.605},)"
            R"("a":{"year":2024,"month":1,"day":6,"account":"Bank","total":67.82},)"
            R"("b":{"year":2024,"month":1,"day":7,"account":"Rent","total":87.98},)"
            R"("d":{"year":2024,"month":2,"day":1,"account":"Bank","total":1000000001501909.875}},)"
            R"("order":{},"prospect":{},"budget":{},"_accounts":{}})"));
        CashflowWindow* w = CashflowWindow::Instance();
        w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ForecastAtButton()->Press(0);
        // The February balance adds the unrounded 198.405: 1,000,000,001,501,909.875 + 198.405 =
        // …108.280, shown as .28. Adding the already rounded 198.41 would give …108.285 instead.
        QCOMPARE(Rows(w->SummaryListBox()),
                 Fixture::Num(QStringList({"2024-01;0.00;198.41;0.00;198.41;198.41;",
                                           "2024-02;198.41;1,000,000,001,501,909.88;0.00;1,000,000,001,501,909.88;"
                                           "1,000,000,001,502,108.28;"})));
        QCOMPARE(Rows(w->FooterListBox()),
                 Fixture::Num(QStringList({"Totals;;1,000,000,001,502,108.28;0.00;1,000,000,001,502,108.28;;"})));
        // The record keeps the flow that the row shows.
        QCOMPARE(w->RowRecord(1)->flow, 1000000001502108.28);
    }

    // Past and Future include the current period, which is selected; the
    // footer and the extremes take in every period whatever is listed.
    void pastAllFuture_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<int>("selected");
        // These rows expect the current year to lie between the fixture's 2024 and 2099 periods.
        const QString now = QString::number(QDate::currentDate().year());
        QTest::newRow("past") << 0 << QStringList({"2024", now}) << 1;
        QTest::newRow("all") << 1 << QStringList({"2024", now, "2099"}) << 1;
        QTest::newRow("future") << 2 << QStringList({now, "2099"}) << 0;
    }
    void pastAllFuture()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, periods);
        QFETCH(int, selected);
        // The row for today adds a period for the current year with 5 in, so its flow and 2099's
        // become 35.
        AddTodayRow(5);
        CashflowWindow* w = CashflowWindow::Instance();
        // The view is set without rerunning. Pressing the resolution runs the report, and pressing
        // the choice runs it again with the filter.
        w->ForecastAtButton()->SetSelectedSegmentIndex(0);
        w->ResolutionSegmentedButton()->Press(0);
        w->PastAllFutureSegmentedButton()->Press(choice);
        const QAbstractItemModel* m = w->SummaryListBox()->model();
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->data(m->index(r, 0)).toString();
        QCOMPARE(shown, periods);
        QCOMPARE(SelectedRows(w->SummaryListBox()), QList<int>({selected}));
        // The footer and the extremes stay the same for all three choices: 105 in, and a range of
        // 30 (2024) to 35, even when 2024 is not listed.
        QCOMPARE(Rows(w->FooterListBox()), Fixture::Num(QStringList({"Totals;;105.00;-70.00;35.00;;"})));
        QCOMPARE(w->FlowMin(), 30.0);
        QCOMPARE(w->FlowMax(), 35.0);
    }

    void currentPeriodAtEachResolution()
    {
        const QDate today = QDate::currentDate();
        // The year is padded to four digits. An unknown resolution such as 3 gives an empty key.
        QCOMPARE(CashflowWindow::CurrentPeriodKey(0, QDate(987, 3, 4)), QStringLiteral("0987"));
        QCOMPARE(CashflowWindow::CurrentPeriodKey(1, QDate(2024, 3, 4)), QStringLiteral("2024-03"));
        QCOMPARE(CashflowWindow::CurrentPeriodKey(2, QDate(2024, 3, 4)), QStringLiteral("2024-03-04"));
        QCOMPARE(CashflowWindow::CurrentPeriodKey(3, today), QString());

        CashflowWindow* w = CashflowWindow::Instance();
        // No row today: nothing selected.
        w->PastAllFutureSegmentedButton()->Press(1);
        QVERIFY(SelectedRows(w->SummaryListBox()).isEmpty());
        // A negative total still creates a period for today. Each Press below reruns the report at
        // that resolution.
        AddTodayRow(-5);
        for (int resolution : {0, 1, 2}) {
            w->ResolutionSegmentedButton()->Press(resolution);
            const QList<int> sel = SelectedRows(w->SummaryListBox());
            QCOMPARE(sel.size(), 1);
            const QAbstractItemModel* m = w->SummaryListBox()->model();
            // The one-argument form gives today's key, and it must match the period of the single
            // selected row.
            QCOMPARE(m->data(m->index(sel.first(), 0)).toString(), CashflowWindow::CurrentPeriodKey(resolution));
        }
    }

    void emptyDocumentAndNoView()
    {
        // With no periods, the extremes stay at their starting values of +infinity for the minimum
        // and -infinity for the maximum. The footer still shows zero totals for the three default
        // topics.
        DataLayer::PersistenceReplace(Json::object());
        CashflowWindow* w = CashflowWindow::Instance();
        QCOMPARE(w->SummaryListBox()->model()->rowCount(), 0);
        QCOMPARE(w->FlowMin(), std::numeric_limits<double>::infinity());
        QCOMPARE(w->FlowMax(), -std::numeric_limits<double>::infinity());
        QCOMPARE(Rows(w->FooterListBox()),
                 Fixture::Num(QStringList({"Totals;;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;;"})));

        // No forecast segment selected: no rows, no footer, columns kept.
        DataLayer::PersistenceReplace(Fixture::Load("reports_document.json"));
        // Index -1 means no forecast segment is selected. The document is reloaded first, but
        // nothing is shown until the press below.
        w->ForecastAtButton()->SetSelectedSegmentIndex(-1);
        QCOMPARE(w->ForecastAtButton()->SelectedSegmentIndex(), -1);
        w->PastAllFutureSegmentedButton()->Press(1);
        QCOMPARE(w->SummaryListBox()->model()->rowCount(), 0);
        // The 13 columns of the earlier Prospects report remain, and only the rows and the footer
        // go.
        QCOMPARE(w->SummaryListBox()->model()->columnCount(), 13);
        QCOMPARE(w->FooterListBox()->model()->rowCount(), 0);
        QCOMPARE(w->FlowMin(), std::numeric_limits<double>::infinity());
        // With no topic selected, the topic part is left out of the file name.
        QCOMPARE(FileName(w), QStringLiteral("CASHFLOW_DAY"));
    }

    void onlyAPressRefreshes()
    {
        CashflowWindow* w = CashflowWindow::Instance();
        w->PastAllFutureSegmentedButton()->Press(1);
        const QStringList before = Rows(w->SummaryListBox());
        // The fixture entry a1 is the 100.00 in actual on 2024-01-05. Changing it and flushing
        // must not refresh the list.
        Json::object& a1 = DataLayer::Persistence()["actual"].as_object()["a1"].as_object();
        a1["total"] = 300;
        Flush();
        QCOMPARE(Rows(w->SummaryListBox()), before);
        // Pressing the selected segment again reruns the report.
        w->PastAllFutureSegmentedButton()->Press(1);
        QCOMPARE(Rows(w->SummaryListBox()).first(),
                 Fixture::Num("2024-01-05;0.00;300.00;0.00;300.00;0.00;0.00;0.00;0.00;0.00;0.00;300.00;"));
    }

    void negativeFlowRowsAreRed()
    {
        // Month, All, Budget gives rows with both positive and negative flows (-715 and -705 in
        // the tables case).
        CashflowWindow* w = CashflowWindow::Instance();
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(1);
        w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ForecastAtButton()->Press(3);
        const QAbstractItemModel* m = w->SummaryListBox()->model();
        const QColor red(255, 0, 0);
        // Every cell of a row with a negative flow is red, and no cell of any other row is red.
        for (int r = 0; r < m->rowCount(); ++r) {
            const bool negative = w->RowRecord(r)->flow < 0;
            for (int c = 0; c < m->columnCount(); ++c) {
                const QVariant fg = m->data(m->index(r, c), Qt::ForegroundRole);
                QCOMPARE(fg.isValid() && fg.value<QColor>() == red, negative);
            }
        }
        // The footer row has no foreground colour of its own.
        QVERIFY(!w->FooterListBox()->model()->data(w->FooterListBox()->model()->index(0, 0), Qt::ForegroundRole).isValid());
    }

    void flowBarGeometry_data()
    {
        QTest::addColumn<double>("flow");
        QTest::addColumn<double>("flowMin");
        QTest::addColumn<double>("flowMax");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("red");
        // For -1000 to 4000 the scale is 136/4200 (4200 = 4000 + 200, a fifth of the negative
        // minimum) and the zero line sits at 200 of those units, about 6.48 px. Worked: 2100 gives
        // 2100·136/4200 = 68 px wide starting at the zero line. 4000 ends exactly at 136. -1000
        // starts at (200-1000)·scale, about -25.9, and runs 32.4 px back to the zero line. A flow
        // of 0 has no width and counts as red.
        const double scale = 136.0 / 4200.0;
        const double zero = scale * 200.0;
        QTest::newRow("positive") << 2100.0 << -1000.0 << 4000.0 << zero << 68.0 << false;
        QTest::newRow("largest ends at the edge") << 4000.0 << -1000.0 << 4000.0 << zero << 136.0 - zero << false;
        QTest::newRow("negative ends at zero line") << -1000.0 << -1000.0 << 4000.0 << zero - 1000.0 * scale
                                                    << 1000.0 * scale << true;
        QTest::newRow("zero is red and empty") << 0.0 << -1000.0 << 4000.0 << zero << 0.0 << true;
        // Every flow positive: the zero line moves right of the edge.
        QTest::newRow("all positive") << 500.0 << 100.0 << 500.0 << 136.0 / 480.0 * 20.0 << 136.0 / 480.0 * 500.0
                                      << false;
    }
    void flowBarGeometry()
    {
        QFETCH(double, flow);
        QFETCH(double, flowMin);
        QFETCH(double, flowMax);
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(bool, red);
        // The result is empty when no bar is drawn, otherwise it gives x, width and colour in cell
        // pixels.
        const auto bar = CashflowWindow::FlowBarGeometry(flow, flowMin, flowMax, 136.0);
        QVERIFY(bar);
        QVERIFY(std::fabs(bar->x - x) < 1e-9);
        QVERIFY(std::fabs(bar->width - width) < 1e-9);
        QCOMPARE(bar->red, red);
    }

    void flowBarEdgeScales()
    {
        // Every flow equal to zero: no finite scale, nothing drawn.
        QVERIFY(!CashflowWindow::FlowBarGeometry(0, 0, 0, 136));
        // No report yet.
        QVERIFY(!CashflowWindow::FlowBarGeometry(0, std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(), 136));
        // Every flow negative with a negative range: the bars lie left of the cell.
        for (double f : {-1000.0, -300.0}) {
            // Whatever the scale, widths stay non-negative and each bar ends at or left of the
            // cell's left edge.
            const auto bar = CashflowWindow::FlowBarGeometry(f, -1000, -300, 136);
            QVERIFY(bar);
            QVERIFY(bar->width >= 0);
            QVERIFY(bar->x + bar->width <= 0);
        }
    }

    // The bars are painted in the last column only, green for a positive
    // flow and red for a negative one.
    void flowBarsArePainted()
    {
        CashflowWindow* w = CashflowWindow::Instance();
        // Month, All, Budget at this size gives rows 0 to 2 as 2024-01, 2024-02 and 2024-03.
        w->resize(992, 478);
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(1);
        w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ForecastAtButton()->Press(3);
        QTableView* v = w->SummaryListBox();
        // The selection is cleared so that the highlight cannot cover the bar colours in the grab.
        v->selectionModel()->clearSelection();
        Flush();
        const int last = v->model()->columnCount() - 1;
        // Sixteen columns of whole figures need more than the window: the
        // list scrolls sideways to the bars.
        v->scrollTo(v->model()->index(0, last));
        Flush();
        // Colours are sampled from a grab of the viewport at the vertical centre of each cell.
        const QImage img = v->viewport()->grab().toImage();
        auto pixel = [&](int row, int column, double atX) {
            const QRect cell = v->visualRect(v->model()->index(row, column));
            return img.pixelColor(cell.left() + int(atX), cell.center().y());
        };
        // The geometry is computed with the real cell width so that the sample points match what
        // was painted.
        const double cw = v->visualRect(v->model()->index(0, last)).width();
        // Here FlowMin is -715 and FlowMax is 85.
        const auto barPositive = CashflowWindow::FlowBarGeometry(85, w->FlowMin(), w->FlowMax(), cw);
        const auto barNegative = CashflowWindow::FlowBarGeometry(-715, w->FlowMin(), w->FlowMax(), cw);
        // Row 1 (2024-02) has flow 85, the largest: green to the right of the zero line.
        QColor c = pixel(1, last, barPositive->x + barPositive->width / 2);
        QVERIFY2(c.green() > 200 && c.red() < 120 && c.blue() < 120, qPrintable(c.name()));
        // Row 2 (2024-03) has flow -715, below 0.2 x FlowMin: red from the
        // zero line past the cell's left edge.
        QVERIFY(barNegative->x < 0);
        // This point lies halfway between the cell's left edge and the bar's end at the zero line,
        // the visible part of a bar that starts left of the cell.
        c = pixel(2, last, (barNegative->x + barNegative->width) / 2);
        QVERIFY2(c.red() > 200 && c.green() < 120 && c.blue() < 120, qPrintable(c.name()));
        // The flow text column holds no bar.
        c = pixel(1, last - 1, 4);
        QVERIFY2(!(c.green() > 200 && c.red() < 120), qPrintable(c.name()));
    }

    void exportName_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("name");
        // The topic name is singular (ORDER, PROSPECT), and the resolution follows it.
        QTest::newRow("defaults") << 2 << 2 << "CASHFLOW_PROSPECT_DAY";
        QTest::newRow("actual year") << 0 << 0 << "CASHFLOW_ACTUAL_YEAR";
        QTest::newRow("budget month") << 3 << 1 << "CASHFLOW_BUDGET_MONTH";
        QTest::newRow("orders day") << 1 << 2 << "CASHFLOW_ORDER_DAY";
    }
    void exportName()
    {
        QFETCH(int, view);
        QFETCH(int, resolution);
        QFETCH(QString, name);
        CashflowWindow* w = CashflowWindow::Instance();
        w->ForecastAtButton()->SetSelectedSegmentIndex(view);
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(resolution);
        // The Past/All/Future choice never changes the name.
        for (int choice : {0, 1, 2}) {
            w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(choice);
            QCOMPARE(FileName(w), name);
        }
    }

    // The menu item writes the summary list (never the totals) to Documents.
    void csvExport()
    {
        CashflowWindow* w = CashflowWindow::Instance();
        // The next Press runs Year, All, Actual, which gives rows 2024 and 2099 with the current
        // period selected or none.
        w->ForecastAtButton()->SetSelectedSegmentIndex(0);
        w->PastAllFutureSegmentedButton()->SetSelectedSegmentIndex(1);
        w->ResolutionSegmentedButton()->Press(0);
        auto& dialogs = ScriptedDialogs::Instance();

        // One row selected (or none): every row.
        dialogs.messages.clear();
        // Dispatch routes the item through the main menu bar to this window and reports that it
        // was handled. Exactly one message follows, naming the file.
        QVERIFY(MainMenuBar::Dispatch(QStringLiteral("CSVExport"), w));
        QCOMPARE(dialogs.messages.size(), 1);
        QString path = ExportedPath(dialogs.messages.first());
        // The file name starts with the application prefix, then the composed name and an
        // underscore, and ends in .csv, inside the test Documents folder.
        QVERIFY2(QFileInfo(path).fileName().startsWith(Utils::FilePrefix() + "_CASHFLOW_ACTUAL_YEAR_"),
                 qPrintable(path));
        QVERIFY(QFileInfo(path).fileName().endsWith(".csv"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(TestEnv::Documents()).absoluteFilePath());
        // Lines are joined by '\r' with no end mark after the last line. The bar column stays
        // empty as in the list.
        QCOMPARE(QString::fromUtf8(Fixture::ReadFile(path)),
                 Fixture::Num("Period;Prev;Actual In;Actual Out;Actual;Flow;Flow\r"
                              "2024;0.00;100.00;-70.00;30.00;30.00;\r"
                              "2099;30.00;0.00;0.00;0.00;30.00;"));
        QFile::remove(path);

        // Two rows selected of three: only those.
        AddTodayRow(5);
        w->ResolutionSegmentedButton()->Press(0);
        QTableView* v = w->SummaryListBox();
        // ClearAndSelect drops the current-period selection that the report made, and the second
        // call adds row 2, for the rows 2024 and 2099.
        v->selectionModel()->select(v->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        v->selectionModel()->select(v->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialogs.messages.clear();
        QVERIFY(w->CSVExport_Action());
        path = ExportedPath(dialogs.messages.first());
        // The current year's row is left out, but 2099 still carries Prev 35, which includes
        // today's 5.
        QCOMPARE(QString::fromUtf8(Fixture::ReadFile(path)),
                 Fixture::Num("Period;Prev;Actual In;Actual Out;Actual;Flow;Flow\r"
                              "2024;0.00;100.00;-70.00;30.00;30.00;\r"
                              "2099;35.00;0.00;0.00;0.00;35.00;"));
        QFile::remove(path);

        // No rows: the heading line alone.
        DataLayer::PersistenceReplace(Json::object());
        w->ResolutionSegmentedButton()->Press(0);
        dialogs.messages.clear();
        QVERIFY(w->CSVExport_Action());
        path = ExportedPath(dialogs.messages.first());
        QCOMPARE(QString::fromUtf8(Fixture::ReadFile(path)),
                 QStringLiteral("Period;Prev;Actual In;Actual Out;Actual;Flow;Flow"));
    }

    // Only CSVExport is answered by the window itself.
    void menuHandlers()
    {
        CashflowWindow* w = CashflowWindow::Instance();
        // HandleMenu returns false for each of these items, leaving them to the main menu, and
        // none of them shows a message.
        for (const char* item : {"FileSave", "FileSaveAs", "FileDuplicate", "FileNew", "AppInfoItem"})
            QVERIFY2(!w->HandleMenu(QLatin1String(item)), item);
        QVERIFY(!ScriptedDialogs::Instance().messages.size());
    }

private:
    // Composes the export name from the base "CASHFLOW" and the window's current view and
    // resolution, as in "CASHFLOW_PROSPECT_DAY".
    static QString FileName(const CashflowWindow* w) { return w->FileNameSuffixCompose(QStringLiteral("CASHFLOW")); }
    static QString ExportedPath(const QString& message)
    {
        // The path is what follows this fixed lead in the export message. Any other message yields
        // an empty path, so the file checks that follow fail.
        const QString lead = QStringLiteral("Data exported to file: ");
        if (!message.startsWith(lead))
            return QString();
        // Native separators are turned into '/' so that the path compares equal to the one built
        // by QFileInfo.
        return QDir::fromNativeSeparators(message.mid(lead.size()));
    }
};

QM_TEST_MAIN(TestReportsCashflow)
#include "test_reports_cashflow.moc"
