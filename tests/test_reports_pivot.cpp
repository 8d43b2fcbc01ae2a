// The pivot window: the table under each filter, the current period, the
// totals of the selected periods, the menu and the CSV export.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/SegmentedButton.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>

namespace {

using Fixture::Flush;
using Fixture::Headers;
using Fixture::Rows;

// Closes whichever report windows are open, then flushes once after both closes. This is why
// recenterCreatesWithReport can expect PivotWindow::Existing() to be null right after init.
void CloseReports()
{
    if (PivotWindow* w = PivotWindow::Existing())
        w->close();
    if (CashflowWindow* w = CashflowWindow::Existing())
        w->close();
    Flush();
}

// Returns the single footer row as text, or "<N rows>" when the footer does not hold exactly one
// row. For example, an empty footer gives "<0 rows>", so a comparison against a one-row string
// fails with a readable count.
QString Footer(const PivotWindow* w)
{
    const QStringList rows = Rows(w->FooterListBox());
    return rows.size() == 1 ? rows.first() : QStringLiteral("<%1 rows>").arg(rows.size());
}

void SelectRows(QTableView* v, const QList<int>& rows)
{
    // Clearing first makes the selection exactly the given rows; an empty list leaves nothing
    // selected.
    v->selectionModel()->clearSelection();
    // Select adds to what earlier iterations chose, and the Rows flag widens the column-0 index to
    // the whole row, which is what selectedRows() reports back.
    for (int r : rows)
        v->selectionModel()->select(v->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Joins the segment captions in index order with commas, e.g. "Year,Month,Day".
QString Captions(SegmentedButton* b)
{
    QStringList out;
    for (int i = 0; i < b->SegmentCount(); ++i)
        out << b->SegmentCaption(i);
    return out.join(',');
}

} // namespace

// Every test starts from reset core and settings and the reports_document.json document, with
// report windows closed both before and after. Tests needing other data replace the document
// again.
class TestReportsPivot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Windows are closed before the reset and reload, so a window left open by an earlier test
        // does not see the data change under it.
        CloseReports();
        Fixture::ResetCoreAndSettings();
        DataLayer::PersistenceReplace(Fixture::Load("reports_document.json"));
    }
    void cleanup() { CloseReports(); }

    void controlsDefaultsAndFirstRun()
    {
        PivotWindow* w = PivotWindow::Instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Balance"));
        QCOMPARE(w->Label1()->text(), QStringLiteral("Time base"));
        QCOMPARE(w->Label2()->text(), QStringLiteral("Consider to"));
        QCOMPARE(Captions(w->ResolutionSegmentedButton()), QStringLiteral("Year,Month,Day"));
        QCOMPARE(Captions(w->ForecastAtButton()), QStringLiteral("Actual,Orders,Prospects,Budget"));
        QCOMPARE(Captions(w->FixedVariableAllSegmentedButton()), QStringLiteral("Fixed,Variable,All"));
        QCOMPARE(Captions(w->AccountDirectionSegmentedButton()), QStringLiteral("Income,Outcome,None,All"));
        // Indices read against the captions above: 1 is Month, 2 is Prospects, 2 is All, 3 is All.
        QCOMPARE(w->ResolutionSegmentedButton()->SelectedSegmentIndex(), 1);
        QCOMPARE(w->ForecastAtButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->FixedVariableAllSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), 3);

        // Month, Prospects, All, All. Accounts sorted by name, letter case
        // ignored first; the amounts are net of VAT.
        QCOMPARE(w->SortedAccountSKeys(), QStringList({"Misc", "Rent", "Sales", "sales"}));
        // The header is Period, then one column per sorted account key, then the row total Amount.
        QCOMPARE(Headers(w->SummaryListBox()), QStringLiteral("Period;Misc;Rent;Sales;sales;Amount"));
        // Amount sums the row's cells; for 2024-01 that is 0 - 40 + 100 + 0 = 60.
        QCOMPARE(Rows(w->SummaryListBox()), Fixture::Num(QStringList({"2024-01;0.00;-40.00;100.00;0.00;60.00",
                                                         "2024-02;0.00;-30.00;50.00;0.00;20.00",
                                                         "2024-03;0.00;0.00;0.00;1,200.00;1,200.00"})));
        // Each footer cell sums its column over all periods; Amount is 60 + 20 + 1,200 = 1,280.
        QCOMPARE(Footer(w), Fixture::Num("Totals;0.00;-70.00;150.00;1,200.00;1,280.00"));
        // With this document no period row starts out selected.
        QVERIFY(w->SummaryListBox()->selectionModel()->selectedRows().isEmpty());

        // A closed window comes back with its defaults.
        w->ResolutionSegmentedButton()->Press(0);
        // Year and Income are chosen here only to prove that these choices do not survive the
        // close.
        w->AccountDirectionSegmentedButton()->Press(0);
        w->close();
        Flush();
        QVERIFY(!PivotWindow::Existing());
        // The combo view action reopens both the pivot and the cashflow window. The pivot is back
        // at Month and All, with the three monthly rows.
        QVERIFY(App::ComboViewMenuItem_Action());
        PivotWindow* again = PivotWindow::Existing();
        QVERIFY(again && CashflowWindow::Existing());
        QCOMPARE(again->ResolutionSegmentedButton()->SelectedSegmentIndex(), 1);
        QCOMPARE(again->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), 3);
        QCOMPARE(again->SummaryListBox()->model()->rowCount(), 3);
    }

    // Each column holds a segment index: resolution 0 Year, 1 Month, 2 Day; level 0 Actual to 3
    // Budget; type 0 Fixed, 1 Variable, 2 All; direction 0 Income to 3 All. The expected rows
    // begin with the header line.
    void filters_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("footer");

        // Sales and sales hold only positive amounts, so they stay; Misc and Rent drop out, and
        // the total is 150 + 1,200 = 1,350.
        QTest::newRow("income keeps amounts above 0")
            << 1 << 2 << 2 << 0
            << Fixture::Num(QStringList({"Period;Sales;sales;Amount", "2024-01;100.00;0.00;100.00", "2024-02;50.00;0.00;50.00",
                            "2024-03;0.00;1,200.00;1,200.00"}))
            << "Totals;150.00;1,200.00;1,350.00";
        QTest::newRow("outcome keeps 0 and below")
            << 1 << 2 << 2 << 1
            << Fixture::Num(QStringList({"Period;Misc;Rent;Amount", "2024-01;0.00;-40.00;-40.00", "2024-02;0.00;-30.00;-30.00"}))
            << "Totals;0.00;-70.00;-70.00";
        // None keeps the accounts whose catalog direction is none: here
        // every catalogued account has a direction, and Misc has no entry.
        QTest::newRow("none keeps accounts of direction none")
            << 0 << 2 << 2 << 2 << QStringList({"Period;Amount"}) << "Totals;0.00";
        // An account without a catalog entry (Misc) is neither fixed nor variable.
        QTest::newRow("fixed") << 1 << 2 << 0 << 3
                               << Fixture::Num(QStringList({"Period;Rent;Amount", "2024-01;-40.00;-40.00", "2024-02;-30.00;-30.00"}))
                               << "Totals;-70.00;-70.00";
        // At Budget level the Plan account and a 2099 period appear. Per year, 2024 is -2,000 +
        // 150 + 1,200 = -650, and the footer is -650 + 10 = -640.
        QTest::newRow("variable")
            << 0 << 3 << 1 << 3
            << Fixture::Num(QStringList({"Period;Plan;Sales;sales;Amount", "2024;-2,000.00;150.00;1,200.00;-650.00",
                            "2099;10.00;0.00;0.00;10.00"}))
            << "Totals;-1,990.00;150.00;1,200.00;-640.00";
        // At Actual level the 2024-03 row and the sales column vanish, and Sales keeps only
        // January's 100. That gives 60 and -30, totalling 30.
        QTest::newRow("actual only")
            << 1 << 0 << 2 << 3
            << Fixture::Num(QStringList({"Period;Misc;Rent;Sales;Amount", "2024-01;0.00;-40.00;100.00;60.00",
                            "2024-02;0.00;-30.00;0.00;-30.00"}))
            << "Totals;0.00;-70.00;100.00;30.00";
        // Day resolution keys each period as yyyy-mm-dd. The footer total is -1,990 - 70 + 150 +
        // 1,200 = -710.
        QTest::newRow("day, budget")
            << 2 << 3 << 2 << 3
            << Fixture::Num(QStringList({"Period;Misc;Plan;Rent;Sales;sales;Amount", "2024-01-05;0.00;0.00;0.00;100.00;0.00;100.00",
                            "2024-01-20;0.00;0.00;-40.00;0.00;0.00;-40.00",
                            "2024-02-02;0.00;0.00;-30.00;0.00;0.00;-30.00",
                            "2024-02-14;0.00;0.00;0.00;50.00;0.00;50.00",
                            "2024-03-01;0.00;0.00;0.00;0.00;1,200.00;1,200.00",
                            "2024-03-10;0.00;-2,000.00;0.00;0.00;0.00;-2,000.00",
                            "2099-12-31;0.00;10.00;0.00;0.00;0.00;10.00"}))
            << "Totals;0.00;-1,990.00;-70.00;150.00;1,200.00;-710.00";
    }
    // All four selections are set first; then a single Press starts one run, so this checks that
    // the run reads every button, not only the one pressed.
    void filters()
    {
        QFETCH(int, resolution);
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(int, direction);
        QFETCH(QStringList, rows);
        QFETCH(QString, footer);
        PivotWindow* w = PivotWindow::Instance();
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(resolution);
        w->ForecastAtButton()->SetSelectedSegmentIndex(level);
        w->FixedVariableAllSegmentedButton()->SetSelectedSegmentIndex(type);
        // Whichever button is pressed, the four choices are read.
        w->AccountDirectionSegmentedButton()->SetSelectedSegmentIndex(direction);
        w->ResolutionSegmentedButton()->Press(resolution);
        // The header line is prepended so one comparison covers both the column order and the
        // rows.
        QCOMPARE(QStringList(Headers(w->SummaryListBox())) + Rows(w->SummaryListBox()), rows);
        QCOMPARE(Footer(w), Fixture::Num(footer));
        // The footer must keep the table's column count so each total sits under its own column.
        QCOMPARE(w->FooterListBox()->model()->columnCount(), w->SummaryListBox()->model()->columnCount());
    }

    void directionNoneKeepsAccountsWithoutDirection()
    {
        // The catalog keys are upper case while row accounts are mixed case. Bank has direction 2,
        // Rent has 1, Loan has an entry without a direction, and Other has no entry at all.
        DataLayer::PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"year":2024,"month":1,"day":5,"account":"Bank","amount":-5},)"
            R"("b":{"year":2024,"month":1,"day":6,"account":"Rent","amount":-40},)"
            R"("c":{"year":2024,"month":1,"day":7,"account":"Loan","amount":300},)"
            R"("d":{"year":2024,"month":1,"day":8,"account":"Other","amount":1}},)"
            R"("_accounts":{"BANK":{"type":1,"direction":2},"RENT":{"type":0,"direction":1},)"
            R"("LOAN":{"type":1}}})"));
        PivotWindow* w = PivotWindow::Instance();
        w->AccountDirectionSegmentedButton()->Press(2);
        // Bank and Loan are kept while Other is not, so a catalog entry lacking a direction counts
        // as None but a missing entry does not. The total is -5 + 300 = 295.
        QCOMPARE(QStringList(Headers(w->SummaryListBox())) + Rows(w->SummaryListBox()),
                 Fixture::Num(QStringList({"Period;Bank;Loan;Amount", "2024-01;-5.00;300.00;295.00"})));
        QCOMPARE(Footer(w), Fixture::Num(QStringLiteral("Totals;-5.00;300.00;295.00")));
        // All still shows every account, whatever its direction.
        w->AccountDirectionSegmentedButton()->Press(3);
        QCOMPARE(Headers(w->SummaryListBox()), QStringLiteral("Period;Bank;Loan;Other;Rent;Amount"));
    }

    // Every figure is the exact sum of the amounts it adds up, rounded once:
    // a row total adds the cells in column order whatever order the rows
    // were met in (Sales first here), and a figure of 16 or more digits
    // shows its own cents. The footer and the selection totals alike.
    void figuresAreExactlyRoundedSums()
    {
        // Worked sums: 67.82 + 87.98 + 42.605 = 198.405, shown as 198.41. Bank is
        // 1,000,000,001,501,909.875 + 67.82 = 1,000,000,001,501,977.695, shown as .70. The grand
        // total adds 87.98 and 42.605 to that, giving ...108.28.
        DataLayer::PersistenceReplace(Fixture::Object(
            R"({"actual":{"c":{"year":2024,"month":1,"day":5,"account":"Sales","amount":42.605},)"
            R"("a":{"year":2024,"month":1,"day":6,"account":"Bank","amount":67.82},)"
            R"("b":{"year":2024,"month":1,"day":7,"account":"Rent","amount":87.98},)"
            R"("d":{"year":2024,"month":2,"day":1,"account":"Bank","amount":1000000001501909.875}},)"
            R"("_accounts":{}})"));
        PivotWindow* w = PivotWindow::Instance();
        w->AccountDirectionSegmentedButton()->Press(3);
        QCOMPARE(QStringList(Headers(w->SummaryListBox())) + Rows(w->SummaryListBox()),
                 QStringList({"Period;Bank;Rent;Sales;Amount"})
                     + Fixture::Num(QStringList({"2024-01;67.82;87.98;42.61;198.41",
                                                 "2024-02;1,000,000,001,501,909.88;0.00;0.00;1,000,000,001,501,909.88"})));
        const QString all = Fixture::Num("Totals;1,000,000,001,501,977.70;87.98;42.61;1,000,000,001,502,108.28");
        QCOMPARE(Footer(w), all);
        // Selecting every row or none leaves the same footer as no selection.
        SelectRows(w->SummaryListBox(), {0, 1});
        QCOMPARE(Footer(w), all);
        SelectRows(w->SummaryListBox(), {});
        QCOMPARE(Footer(w), all);
    }

    void emptyPivot()
    {
        // The same checks run once over the fixture and once over an empty document.
        for (bool noFile : {false, true}) {
            DataLayer::PersistenceReplace(noFile ? Json::object() : Fixture::Load("reports_document.json"));
            PivotWindow* w = PivotWindow::Instance();
            // Income with only Fixed accounts leaves nothing.
            w->FixedVariableAllSegmentedButton()->SetSelectedSegmentIndex(0);
            w->AccountDirectionSegmentedButton()->Press(0);
            QCOMPARE(Headers(w->SummaryListBox()), QStringLiteral("Period;Amount"));
            QCOMPARE(w->SummaryListBox()->model()->rowCount(), 0);
            QCOMPARE(Footer(w), Fixture::Num("Totals;0.00"));
            QVERIFY(w->SortedAccountSKeys().isEmpty());
            SelectRows(w->SummaryListBox(), {});
            // The slot is called directly so the footer is recomputed even though the table and
            // the selection are both empty.
            w->SummaryListBox_SelectionChanged();
            QCOMPARE(Footer(w), Fixture::Num("Totals;0.00"));
            // Closing and flushing each pass means the second pass's Instance() does not meet the
            // first pass's window.
            w->close();
            Flush();
        }
    }

    void currentPeriodIsSelected()
    {
        // A Rent row of -12.50 dated today is written straight into the "actual" data before the
        // window opens. That makes the current period exist at every resolution.
        const QDate today = QDate::currentDate();
        Json::object row;
        row["year"] = today.year();
        row["month"] = today.month();
        row["day"] = today.day();
        row["account"] = "Rent";
        row["amount"] = -12.5;
        DataLayer::Persistence()["actual"].as_object()["today"] = std::move(row);
        PivotWindow* w = PivotWindow::Instance();
        for (int resolution : {0, 1, 2}) {
            w->ResolutionSegmentedButton()->Press(resolution);
            const QModelIndexList sel = w->SummaryListBox()->selectionModel()->selectedRows();
            QCOMPARE(sel.size(), 1);
            // The one selected row's first column must equal CashflowWindow's key for the current
            // period at that resolution.
            QCOMPARE(w->SummaryListBox()->model()->data(sel.first()).toString(),
                     CashflowWindow::CurrentPeriodKey(resolution));
            // One selected row: the footer still holds every period.
            QVERIFY(Footer(w).endsWith(Fixture::Num(";1,267.50")));
        }
    }

    // The fixture's footer with no selection serves as the reference for every case below.
    void selectionTotals()
    {
        PivotWindow* w = PivotWindow::Instance();
        QTableView* v = w->SummaryListBox();
        const QString all = Fixture::Num("Totals;0.00;-70.00;150.00;1,200.00;1,280.00");
        QCOMPARE(Footer(w), all);

        // A single selected row still leaves the all-periods footer.
        SelectRows(v, {1});
        QCOMPARE(Footer(w), all);
        SelectRows(v, {0, 2});
        // Rows 0 and 2 together: Rent -40 + 0, Sales 100 + 0, sales 0 + 1,200, giving a total of
        // 1,260.
        QCOMPARE(Footer(w), Fixture::Num("Totals;0.00;-40.00;100.00;1,200.00;1,260.00"));
        SelectRows(v, {0, 1});
        // A selected period without an account adds 0 to it.
        QCOMPARE(Footer(w), Fixture::Num("Totals;0.00;-70.00;150.00;0.00;80.00"));
        // Selecting every row gives the same figures as selecting none.
        SelectRows(v, {0, 1, 2});
        QCOMPARE(Footer(w), all);
        SelectRows(v, {});
        QCOMPARE(Footer(w), all);

        // A new run replaces the selection totals with all periods.
        SelectRows(v, {0, 2});
        // Pressing the already selected Prospects segment still reruns the report and resets the
        // footer.
        w->ForecastAtButton()->Press(2);
        QCOMPARE(Footer(w), all);
    }

    // The expected name is PIVOT_<level>_<resolution>_<type>. Resolution -1 selects no segment,
    // and its part is then left out.
    void exportName_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("defaults") << 2 << 1 << 2 << "PIVOT_PROSPECT_MONTH_ALL";
        QTest::newRow("orders day fixed") << 1 << 2 << 0 << "PIVOT_ORDER_DAY_FIXED";
        QTest::newRow("actual year variable") << 0 << 0 << 1 << "PIVOT_ACTUAL_YEAR_VARIABLE";
        QTest::newRow("budget, no resolution") << 3 << -1 << 2 << "PIVOT_BUDGET_ALL";
    }
    void exportName()
    {
        QFETCH(int, level);
        QFETCH(int, resolution);
        QFETCH(int, type);
        QFETCH(QString, name);
        PivotWindow* w = PivotWindow::Instance();
        w->ForecastAtButton()->SetSelectedSegmentIndex(level);
        w->ResolutionSegmentedButton()->SetSelectedSegmentIndex(resolution);
        w->FixedVariableAllSegmentedButton()->SetSelectedSegmentIndex(type);
        // The direction is changed inside the loop to show it never enters the file name.
        for (int direction : {0, 1, 2, 3}) {
            w->AccountDirectionSegmentedButton()->SetSelectedSegmentIndex(direction);
            QCOMPARE(w->FileNameSuffixCompose(QStringLiteral("PIVOT")), name);
        }
    }

    void csvExport()
    {
        PivotWindow* w = PivotWindow::Instance();
        // The scripted dialogs record messages rather than showing them, so the export's message
        // can be read back.
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.messages.clear();
        QVERIFY(MainMenuBar::Dispatch(QStringLiteral("CSVExport"), w));
        QCOMPARE(dialogs.messages.size(), 1);
        // The file path is parsed from the one message the export showed.
        QString path = ExportedPath(dialogs.messages.first());
        QVERIFY2(QFileInfo(path).fileName().startsWith(Utils::FilePrefix() + "_PIVOT_PROSPECT_MONTH_ALL_"),
                 qPrintable(path));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(TestEnv::Documents()).absoluteFilePath());
        // Lines are joined with "\r" with no trailing separator. Only the header and table rows
        // are written; the footer is not.
        QCOMPARE(QString::fromUtf8(Fixture::ReadFile(path)),
                 Fixture::Num("Period;Misc;Rent;Sales;sales;Amount\r"
                                "2024-01;0.00;-40.00;100.00;0.00;60.00\r"
                                "2024-02;0.00;-30.00;50.00;0.00;20.00\r"
                                "2024-03;0.00;0.00;0.00;1,200.00;1,200.00"));
        // The file is deleted so later runs do not find earlier exports in the documents folder.
        QFile::remove(path);

        // With rows 0 and 2 selected, the export contains only those periods, in table order.
        SelectRows(w->SummaryListBox(), {0, 2});
        dialogs.messages.clear();
        // Calling the action directly must give the same export as dispatching the menu item.
        QVERIFY(w->CSVExport_Action());
        path = ExportedPath(dialogs.messages.first());
        QCOMPARE(QString::fromUtf8(Fixture::ReadFile(path)),
                 Fixture::Num("Period;Misc;Rent;Sales;sales;Amount\r"
                              "2024-01;0.00;-40.00;100.00;0.00;60.00\r"
                              "2024-03;0.00;0.00;0.00;1,200.00;1,200.00"));
    }

    // "Re-center all" on a closed pivot window creates it with a report.
    void recenterCreatesWithReport()
    {
        QVERIFY(!PivotWindow::Existing());
        // The document is marked clean before the dispatch and again after closing, so the test
        // starts and ends with no unsaved changes pending.
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(MainMenuBar::Dispatch(QStringLiteral("RecenterWindowsMenuItem"), nullptr));
        PivotWindow* w = PivotWindow::Existing();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->SummaryListBox()->model()->rowCount(), 3);
        QVERIFY(CashflowWindow::Existing());
        // Every visible top-level window opened by the recenter is closed, the cashflow window
        // included.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->close();
        Flush();
        DataLayer::SetPersistenceDirty(false);
    }

private:
    // Returns an empty string when the message lacks the export lead. Otherwise it returns the
    // rest of the message with native separators turned into '/', so it can be compared with
    // QFileInfo paths.
    static QString ExportedPath(const QString& message)
    {
        const QString lead = QStringLiteral("Data exported to file: ");
        if (!message.startsWith(lead))
            return QString();
        return QDir::fromNativeSeparators(message.mid(lead.size()));
    }
};

QM_TEST_MAIN(TestReportsPivot)
#include "test_reports_pivot.moc"
