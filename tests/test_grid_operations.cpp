// The operations grid in the main window: loading and refilling a topic,
// cell edits with validation, filters and sums, new rows, conversion and
// its undo, the multiple update, CSV export and a large topic.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/GridFormat.h"
#include "shell/SegmentedButton.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/HistoryElementContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "shell/MainToolBar.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using Fixture::CloseAll;

Json::object Row(int64_t number, int64_t y, int64_t m, int64_t d, double amount, double vat, bool stage,
                 const char* account, const char* reference = "", double date = 0)
{
    Json::object r;
    r["number"] = number;
    r["year"] = y;
    r["month"] = m;
    r["day"] = d;
    r["stage"] = stage;
    r["account"] = account;
    r["reference"] = reference;
    r["transactionid"] = "";
    r["date"] = date > 0 ? date : 4102444800.0; // 2100: never expiring
    r["amount"] = amount;
    r["vat"] = vat;
    r["total"] = Utils::RoundAtDecimalPlaces(amount * (1 + vat / 100));
    r["_lastSync"] = 100.0;
    return r;
}

// A document: five "actual" rows (ids a0..a4), two "order" rows, one
// "budget" row, empty "prospect".
void LoadDocument()
{
    Json::object doc;
    Json::object actual, order, budget;
    actual["a0"] = Row(0, 2090, 1, 10, 100, 22, false, "Rent", "R-1");
    actual["a1"] = Row(1, 2090, 2, 28, -50, 10, true, "Salary", "payroll");
    actual["a2"] = Row(2, 2091, 3, 5, 200, 0, false, "Consulting", "Acme Ltd");
    actual["a3"] = Row(3, 2091, 3, 6, 0, 0, false, "Misc", "");
    actual["a4"] = Row(4, 2090, 12, 31, -1234.5, 0, false, "Taxes", "T");
    order["o0"] = Row(7, 2090, 5, 1, 10, 0, false, "Order A");
    order["o1"] = Row(12, 2090, 5, 2, 20, 0, false, "Order B");
    budget["b0"] = Row(0, 2090, 6, 1, 300, 22, true, "Plan");
    budget["b0"].as_object()["note"] = "budget note";
    budget["b0"].as_object()["attachments"] = Json::array({"x.pdf", "y.pdf"});
    Json::object action;
    action["completed"] = false;
    action["dueon"] = 4102444800.0;
    action["owner"] = "Ann";
    action["description"] = "call";
    budget["b0"].as_object()["actions"] = Json::array({action});
    doc["actual"] = std::move(actual);
    doc["order"] = std::move(order);
    doc["prospect"] = Json::object();
    doc["budget"] = std::move(budget);
    doc["_accounts"] = Json::object();
    DataLayer::PersistenceReplace(std::move(doc));
    Quillmont::AccountsCatalogLoad();
    Quillmont::ReferencesCatalogLoad();
    DataLayer::SetPersistenceDirty(false);
    DataLayer::SetDataChangedLocallyCount(0);
}

QStringList ListedIds(MainDataViewContainer* g)
{
    QStringList out;
    for (const std::string& id : g->Model()->Ids())
        out << Json::ToQString(id);
    return out;
}

int RowOf(MainDataViewContainer* g, const char* id) { return g->Model()->IndexOfId(id); }

QString Cell(MainDataViewContainer* g, const char* id, int column)
{
    return g->Model()->data(g->Model()->index(RowOf(g, id), column), Qt::DisplayRole).toString();
}

} // namespace

class TestGridOperations : public QObject {
    Q_OBJECT

    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;

private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        LoadDocument();
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        ScriptedDialogs::Instance().Reset();
    }
    void cleanup() { CloseAll(); }

    void loadsActualInNumberOrderWithFormattedCells()
    {
        QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
        QCOMPARE(m_grid->ColumnConfigCount(), 12);
        QCOMPARE(m_grid->ColumnFieldNameAt(0), QStringLiteral("number"));
        QVERIFY(!m_grid->ColumnIsWritableAt(0) && !m_grid->ColumnIsWritableAt(11) && m_grid->ColumnIsWritableAt(9));
        QVERIFY(!m_grid->ColumnIsWritableAt(12)); // out of range: no crash
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        QCOMPARE(m_grid->Model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Payed"));
        QCOMPARE(Cell(m_grid, "a4", 9), QStringLiteral("-1,234.50"));
        QCOMPARE(Cell(m_grid, "a0", 11), QStringLiteral("122.00"));
        QCOMPARE(Cell(m_grid, "a0", 10), QStringLiteral("22"));
        QCOMPARE(Cell(m_grid, "a0", 1), QStringLiteral("2090"));
        QCOMPARE(m_grid->Model()->data(m_grid->Model()->index(RowOf(m_grid, "a1"), 4), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // Sums of every listed row.
        QCOMPARE(m_grid->AmountSum()->text(), QStringLiteral("-984.50"));
        // Sorting by a column and back by number.
        m_grid->Model()->sort(9, Qt::AscendingOrder);
        QCOMPARE(ListedIds(m_grid).first(), QStringLiteral("a4"));
        m_grid->Model()->sort(1, Qt::DescendingOrder);
        QCOMPARE(ListedIds(m_grid).first(), QStringLiteral("a3"));
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a2", "a3", "a4"}));
    }

    void cellEdits_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");  // the stored value's text afterwards
        QTest::newRow("year") << "a0" << 1 << "2095" << "" << "year" << "2095";
        QTest::newRow("year zero") << "a0" << 1 << "0" << "Year has to be a positive number" << "year" << "2090";
        QTest::newRow("year text") << "a0" << 1 << "next" << "Year has to be a positive number" << "year" << "2090";
        QTest::newRow("year fraction") << "a0" << 1 << "2090.5" << "Year has to be a positive number" << "year"
                                       << "2090";
        QTest::newRow("month 13") << "a0" << 2 << "13" << "Month has to be a value between 1 and 12" << "month" << "1";
        QTest::newRow("month") << "a0" << 2 << " 4 " << "" << "month" << "4";
        QTest::newRow("day 30 in February") << "a1" << 3 << "30" << "Day has to be a value compatible with Month"
                                            << "day" << "28";
        QTest::newRow("amount with separators") << "a0" << 9 << "1.234,50" << "" << "amount" << "1234.5";
        QTest::newRow("amount two numbers") << "a0" << 9 << "12 34" << "\"12 34\" is not a number." << "amount"
                                            << "100";
        QTest::newRow("amount with text") << "a0" << 9 << "12abc" << "\"12abc\" is not a number." << "amount"
                                          << "100";
        QTest::newRow("vat comma") << "a2" << 10 << "7,5" << "" << "vat" << "7.5";
        QTest::newRow("account trimmed") << "a0" << 5 << "  acme gmbh " << "" << "account" << "acme gmbh";
        // A typed day keeps the stored time of day (01:00 here).
        QTest::newRow("date") << "a0" << 8 << "5 Mar 2024" << "" << "date"
                              << QString::number(QDateTime(QDate(2024, 3, 5), QTime(1, 0)).toSecsSinceEpoch());
        QTest::newRow("date unreadable") << "a0" << 8 << "the fifth" << "\"the fifth\" is not a valid date" << "date"
                                         << "4102444800";
    }
    void cellEdits()
    {
        QFETCH(QString, id);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        const std::string key = Json::ToStd(id);
        const int row = m_grid->Model()->IndexOfId(key);
        QVERIFY(m_grid->Model()->setData(m_grid->Model()->index(row, column), text, Qt::EditRole));
        auto& dialogs = ScriptedDialogs::Instance();
        const Json::object* r = DataLayer::RowFind("actual", key);
        QVERIFY(r);
        const std::optional<double> value = Json::ToDouble(*Json::Find(*r, Json::ToStd(field)));
        const QString actual = value ? QString::number(*value, 'g', 12) : Json::ReadString(*r, Json::ToStd(field));
        QCOMPARE(actual, stored);
        if (message.isEmpty()) {
            QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('|')));
            QCOMPARE(Json::ReadInt(*r, "_lastSync", 0), int64_t(-1));
            QVERIFY(DataLayer::PersistenceDirty());
            QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(1));
            QCOMPARE(m_grid->WorkingRowNumber(), int64_t(row));
            // The total follows amount and VAT.
            QCOMPARE(Json::ReadDouble(*r, "total", -1),
                     Utils::RoundAtDecimalPlaces(Json::ReadDouble(*r, "amount", 0)
                                                 * (1 + Json::ReadDouble(*r, "vat", 0) / 100)));
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages.first().startsWith(message), qPrintable(dialogs.messages.first()));
            QCOMPARE(Json::ReadDouble(*r, "_lastSync", 0), 100.0);
            QVERIFY(!DataLayer::PersistenceDirty());
        }
        // An account edit alone does not reach the catalog (an amount edit does).
        if (field == "account" && message.isEmpty())
            QVERIFY(Quillmont::AccountsSearch("acme").isEmpty());
    }

    void editsReachCatalogsThroughTheAmountOnly()
    {
        auto edit = [this](const char* id, int column, const QString& text) {
            m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, id), column), text, Qt::EditRole);
        };
        edit("a3", 5, "Brandnew");
        edit("a3", 6, "Zeta ref");
        QVERIFY(Quillmont::AccountsSearch("brandn").isEmpty());
        QVERIFY(Quillmont::ReferenceSearch("zeta").isEmpty());
        edit("a3", 9, "5");
        QCOMPARE(Quillmont::AccountsSearch("brandn"), QStringList({"BRANDNEW"}));
        QCOMPARE(Quillmont::ReferenceSearch("zeta"), QStringList({"ZETA REF"}));
        QVERIFY(Quillmont::ReferenceSearch("5").isEmpty());

        // A change of letter case only is no change.
        DataLayer::SetPersistenceDirty(false);
        edit("a0", 5, "  RENT ");
        const Json::object* a0 = DataLayer::RowFind("actual", "a0");
        QCOMPARE(Json::ReadString(*a0, "account"), QStringLiteral("Rent"));
        QCOMPARE(Json::ReadDouble(*a0, "_lastSync", 0), 100.0);
        QVERIFY(!DataLayer::PersistenceDirty());

        // A date edit leaves a null amount alone (the total is not recomputed).
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        (*a2)["amount"] = nullptr;
        (*a2)["total"] = 7.0;
        edit("a2", 8, "5 Mar 2024");
        a2 = DataLayer::RowFind("actual", "a2");
        QVERIFY(Json::Find(*a2, "amount")->is_null());
        QCOMPARE(Json::ReadDouble(*a2, "total", 0), 7.0);

        // The stage of a converted row does not change.
        Json::object* a1 = DataLayer::RowFind("actual", "a1");
        (*a1)["converted"] = false;
        (*a1)["_lastSync"] = 100.0;
        m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, "a1"), 4), int(Qt::Unchecked),
                                 Qt::CheckStateRole);
        a1 = DataLayer::RowFind("actual", "a1");
        QVERIFY(Json::ReadBool(*a1, "stage", false));
        QCOMPARE(Json::ReadDouble(*a1, "_lastSync", 0), 100.0);
    }

    void sameValueAndStageToggle()
    {
        const int row = RowOf(m_grid, "a0");
        m_grid->Model()->setData(m_grid->Model()->index(row, 9), "100.00", Qt::EditRole);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QVERIFY(!DataLayer::PersistenceDirty());
        // The shown date text stands for the stored moment.
        m_grid->Model()->setData(m_grid->Model()->index(row, 8), Cell(m_grid, "a0", 8), Qt::EditRole);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "date", 0), 4102444800.0);
        QVERIFY(!DataLayer::PersistenceDirty());
        m_grid->Model()->setData(m_grid->Model()->index(row, 4), int(Qt::Checked), Qt::CheckStateRole);
        QVERIFY(Json::ReadBool(*DataLayer::RowFind("actual", "a0"), "stage", false));
        QVERIFY(DataLayer::PersistenceDirty());
    }

    void keyboardNavigationAndReturnOnLastRow()
    {
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(0, 3, 9)); // day -> account
        QCOMPARE(m_grid->DataViewListBox()->currentIndex().column(), 5);
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(0, 10, 9)); // VAT -> year
        QCOMPARE(m_grid->DataViewListBox()->currentIndex().column(), 1);
        QVERIFY(!m_grid->DataViewListBox_CellKeyDown(0, 5, 'a'));
        // Return on the last row adds a blank row, listed despite a filter.
        m_grid->YearSearchTextField()->setText("2090");
        m_grid->DataViewListBoxRowsPresent();
        const int last = m_grid->Model()->rowCount() - 1;
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(last, 2, 13));
        QCOMPARE(m_grid->Model()->rowCount(), last + 2);
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(6));
        QVERIFY(m_grid->InsertMode());
    }

    void suggestionsCompleteAccounts()
    {
        const int row = RowOf(m_grid, "a3");
        m_grid->DataViewListBox_CellTextTyped(row, 5, "co");
        QVERIFY(m_grid->SuggestionsSegmentedButton()->isHidden());
        m_grid->DataViewListBox_CellTextTyped(row, 5, "con");
        QVERIFY(!m_grid->SuggestionsSegmentedButton()->isHidden());
        QCOMPARE(m_grid->possibleValues(), QStringList({"CONSULTING"}));
        m_grid->SuggestionsSegmentedButton_Pressed(0);
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a3"), "account"), QStringLiteral("CONSULTING"));
        QVERIFY(m_grid->SuggestionsSegmentedButton()->isHidden());
        m_grid->DataViewListBox_CellTextTyped(row, 6, "acm");
        QCOMPARE(m_grid->possibleValues(), QStringList({"ACME LTD"}));
    }

    void topicSwitch()
    {
        m_window->MainSegmentedButton()->Press(1);
        QCOMPARE(m_grid->Topic(), QStringLiteral("order"));
        QCOMPARE(m_grid->Model()->Header(4), QStringLiteral("Shipped"));
        QCOMPARE(m_grid->StagedFilterLabel()->text(), QStringLiteral("Shipped"));
        QCOMPARE(ListedIds(m_grid), QStringList({"o0", "o1"}));
        m_window->TopicSelectByName("BUDGET");
        QCOMPARE(m_window->MainSegmentedButton()->SelectedSegmentIndex(), 3);
        QCOMPARE(m_grid->Model()->Header(4), QStringLiteral("Reached"));
        m_window->TopicSelectByName("nonsense");
        QCOMPARE(m_grid->Topic(), QStringLiteral("budget"));
        // An empty topic gets one blank row, stored unmarked.
        m_window->TopicSelectByName("prospect");
        QCOMPARE(m_grid->Model()->rowCount(), 1);
        const Json::object& prospect = Quillmont::TopicItemsGet("prospect");
        QCOMPARE(prospect.size(), size_t(1));
        QVERIFY(!prospect.begin()->value().as_object().contains("_lastSync"));
        QVERIFY(!DataLayer::PersistenceDirty());
        m_window->TopicSelectByName("actual");
        QCOMPARE(m_grid->Model()->Header(4), QStringLiteral("Payed"));
    }

    void filtersAndTotals_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("staged");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << "" << "" << "" << 2 << 2 << QStringList({"a0", "a1", "a2", "a3", "a4"});
        QTest::newRow("year") << "2091" << "" << "" << 2 << 2 << QStringList({"a2", "a3"});
        QTest::newRow("month 03 is not 3") << "2091" << "03" << "" << 2 << 2 << QStringList();
        QTest::newRow("text any case") << "" << "" << "ACME" << 2 << 2 << QStringList({"a2"});
        QTest::newRow("text in reference") << "" << "" << "roll" << 2 << 2 << QStringList({"a1"});
        QTest::newRow("staged yes") << "" << "" << "" << 0 << 2 << QStringList({"a1"});
        QTest::newRow("staged no") << "" << "" << "" << 1 << 2 << QStringList({"a0", "a2", "a3", "a4"});
        QTest::newRow("in") << "" << "" << "" << 2 << 0 << QStringList({"a0", "a2"});
        QTest::newRow("out") << "" << "" << "" << 2 << 1 << QStringList({"a1", "a4"});
    }
    void filtersAndTotals()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, text);
        QFETCH(int, staged);
        QFETCH(int, direction);
        QFETCH(QStringList, ids);
        m_grid->YearSearchTextField()->setText(year);
        m_grid->MonthSearchTextField()->setText(month);
        m_grid->FreeTextSearchField()->setText(text);
        m_grid->StagedFilterSegmentedButton()->Press(staged);
        m_grid->PositiveNegativeAllSegmentedButton()->Press(direction);
        // Deferred: the refill comes 300 ms after the last change.
        QTRY_COMPARE_WITH_TIMEOUT(ListedIds(m_grid), ids, 3000);
        double amount = 0;
        for (const QString& id : ids)
            amount += Json::ReadDouble(*DataLayer::RowFind("actual", Json::ToStd(id)), "amount", 0);
        QCOMPARE(m_grid->AmountSum()->text(), GridFormat::Amount(amount));
        // "X" clears every filter.
        m_grid->ClearFilterButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->Model()->rowCount(), 5, 3000);
        QCOMPARE(m_grid->StagedFilterSegmentedButton()->SelectedSegmentIndex(), 2);
    }

    // The search and the date filters compare with the text a cell shows,
    // whatever the stored type, letters in any case, accented ones too.
    void searchAndDatesMatchTheShownText_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("ascii any case") << "" << "kEL" << QStringList({"k1", "k2"});
        QTest::newRow("accented text, plain typed") << "" << "societ" << QStringList({"s1"});
        QTest::newRow("accented typed") << "" << "SOCIETÀ" << QStringList({"s1"});
        QTest::newRow("accented typed, other case") << "" << "società" << QStringList({"s1"});
        QTest::newRow("number as text") << "" << "234" << QStringList({"n1"});
        QTest::newRow("note") << "" << "Second" << QStringList({"n1"});
        QTest::newRow("not found") << "" << "zz" << QStringList();
        QTest::newRow("year as number, text, decimal") << "2091" << "" << QStringList({"k1", "k2", "n1"});
        QTest::newRow("year with a leading zero") << "02091" << "" << QStringList({"s1"});
        QTest::newRow("year and text") << "2091" << "kel" << QStringList({"k1", "k2"});
        QTest::newRow("year not ascii") << "２０９１" << "" << QStringList();
    }
    void searchAndDatesMatchTheShownText()
    {
        QFETCH(QString, year);
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        Json::object actual;
        actual["k1"] = Row(1, 2091, 1, 1, 1, 0, false, "Kelvin", "");
        actual["k2"] = Row(2, 2091, 1, 1, 1, 0, false, "", "");
        actual["k2"].as_object()["account"] = Json::FromQString(QString(QChar(0x212A)) + "elvin"); // Kelvin sign
        actual["k2"].as_object()["year"] = "2091";
        actual["s1"] = Row(3, 2091, 1, 1, 1, 0, false, "Rent", "");
        actual["s1"].as_object()["reference"] = Json::FromQString(QString::fromUtf8("Società Srl"));
        actual["s1"].as_object()["year"] = "02091";
        actual["n1"] = Row(4, 2091, 1, 1, 1, 0, false, "Rent", "");
        actual["n1"].as_object()["transactionid"] = int64_t(12345);
        actual["n1"].as_object()["note"] = "second call";
        actual["n1"].as_object()["year"] = 2091.0;
        Json::object doc;
        doc["actual"] = std::move(actual);
        Fixture::InstallDocument(std::move(doc));
        m_grid->YearSearchTextField()->setText(year);
        m_grid->FreeTextSearchField()->setText(text);
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(ListedIds(m_grid), ids);
    }

    void selectionSumsAndDetail()
    {
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("a0"));
        QCOMPARE(m_window->RowDetail()->RowNumberLabel()->text(), QStringLiteral("0"));
        QCOMPARE(m_window->RowDetail()->isSyncedLabel()->text(), QStringLiteral("Yes"));
        auto* sel = m_grid->DataViewListBox()->selectionModel();
        sel->select(m_grid->Model()->index(RowOf(m_grid, "a2"), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(m_grid->AmountSum()->text(), QStringLiteral("300.00"));
        QCOMPARE(m_grid->TotalSum()->text(), QStringLiteral("322.00"));
        QVERIFY(!m_window->RowDetail()->HasRow());
        QVERIFY(m_window->RowDetail()->RowId().isEmpty());
    }

    void newRowIgnoresFiltersOnce()
    {
        m_grid->YearSearchTextField()->setText("1999");
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 0);
        QAction add;
        add.setObjectName("AddRowButton");
        m_window->MainToolBar1_Pressed(&add);
        QCOMPARE(m_grid->Model()->rowCount(), 1);
        const std::string id = m_grid->Model()->RowTag(0);
        const Json::object* r = DataLayer::RowFind("actual", id);
        QVERIFY(r);
        QCOMPARE(Json::ReadInt(*r, "number", -1), int64_t(5));
        QCOMPARE(Json::ReadInt(*r, "year", 0), int64_t(QDate::currentDate().year()));
        QVERIFY(!r->contains("_lastSync"));
        QCOMPARE(m_window->RowDetail()->RowId(), Json::ToQString(id));
        QCOMPARE(m_window->RowDetail()->RowNumberLabel()->text(), QStringLiteral("5"));
        // The next refill lists everything, the one after filters again.
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 6);
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 0);
    }

    void convertAndUndo()
    {
        m_window->TopicSelectByName("budget");
        m_grid->SelectListRow(RowOf(m_grid, "b0"));
        QAction convert;
        convert.setObjectName("ConvertButton");
        m_window->MainToolBar1_Pressed(&convert);
        QCOMPARE(m_grid->Model()->rowCount(), 0);
        const Json::object* father = DataLayer::RowFind("budget", "b0");
        QVERIFY(Json::ReadBool(*father, "converted", false));
        QVERIFY(!Json::ReadBool(*father, "stage", true));
        QCOMPARE(Json::ReadString(*father, "childtopic"), QStringLiteral("prospect"));
        const std::string childId(Json::ReadStringView(*father, "childrowid"));
        const Json::object* child = DataLayer::RowFind("prospect", childId);
        QVERIFY(child);
        QCOMPARE(Json::ReadInt(*child, "number", 0), int64_t(1));
        QCOMPARE(Json::ReadString(*child, "note"), QStringLiteral("budget note"));
        QCOMPARE(Json::FindArray(*child, "attachments")->size(), size_t(2));
        const Json::array& actions = *Json::FindArray(*child, "actions");
        QCOMPARE(actions.size(), size_t(2));
        QCOMPARE(Json::ReadString(actions[1].as_object(), "description"), QStringLiteral("Converted from Budget"));
        QCOMPARE(Json::ReadString(actions[1].as_object(), "owner"), QStringLiteral("System"));
        QVERIFY(Json::ReadBool(actions[1].as_object(), "completed", false));
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(2));

        // The child, selected in its topic, shows its history and undoes.
        m_window->TopicSelectByName("prospect");
        m_grid->SelectListRow(RowOf(m_grid, childId.c_str()));
        RowDetailContainer* detail = m_window->RowDetail();
        QVERIFY(!detail->UndoConvertButton()->isHidden());
        QVERIFY(!detail->HistoryElementBudget()->isHidden());
        QVERIFY(detail->HistoryElementOrder()->isHidden());
        QCOMPARE(detail->HistoryElementBudget()->AmountLabel()->text(), QStringLiteral("300.00"));
        detail->UndoConvertButton()->click();
        QVERIFY(!DataLayer::RowFind("prospect", childId));
        const Json::object* deleted = Json::FindObject(DataLayer::Persistence(), "_deleted_prospect");
        QVERIFY(deleted && deleted->contains(childId));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(1));
        father = DataLayer::RowFind("budget", "b0");
        for (const char* k : {"converted", "childrowid", "childtopic", "childconvertedon"})
            QVERIFY2(!father->contains(k), k);
        m_window->TopicSelectByName("budget");
        QCOMPARE(ListedIds(m_grid), QStringList({"b0"}));
    }

    void conversionRefusals()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        m_grid->RowConvert();
        QCOMPARE(dialogs.messages.takeFirst(), QStringLiteral("You must select one or more rows"));
        m_grid->SelectListRow(0);
        m_grid->RowConvert();
        QCOMPARE(dialogs.messages.takeFirst(), QStringLiteral("Cannot convert Actual rows"));
        // Three orders become actual rows 13, 14, 15 in list order.
        m_window->TopicSelectByName("order");
        m_grid->DataViewListBox()->selectAll();
        m_grid->RowConvert();
        std::vector<int64_t> numbers;
        for (const auto& kv : Quillmont::TopicItemsGet("actual"))
            if (kv.value().as_object().contains("fatherrowid"))
                numbers.push_back(Json::ReadInt(kv.value().as_object(), "number", 0));
        QCOMPARE(numbers, (std::vector<int64_t>{5, 6}));
        // A child whose father is gone stays.
        m_window->TopicSelectByName("actual");
        Json::EraseStable(Quillmont::TopicItemsGet("order"), "o0");
        m_grid->DataViewListBoxRowsPresent();
        m_grid->DataViewListBox()->selectAll();
        m_grid->RowConvertUndo();
        QCOMPARE(dialogs.messages, QStringList({"Father row no more present, undo conversion is not possible"}));
        QCOMPARE(m_grid->Model()->rowCount(), 6);
    }

    void multiUpdate_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<QList<int>>("to");
        QTest::newRow("add month over year end") << 0 << 1 << -1 << QList<int>{2024, 12, 15} << QList<int>{2025, 1, 15};
        QTest::newRow("add month into February") << 0 << 1 << -1 << QList<int>{2024, 1, 31} << QList<int>{2024, 2, 28};
        QTest::newRow("add month keeps 31 in April") << 0 << 1 << -1 << QList<int>{2024, 3, 31}
                                                     << QList<int>{2024, 4, 31};
        QTest::newRow("add day") << 0 << -1 << 1 << QList<int>{2024, 12, 31} << QList<int>{2025, 1, 1};
        QTest::newRow("add month and day") << 0 << 1 << 1 << QList<int>{2024, 1, 31} << QList<int>{2024, 3, 1};
        QTest::newRow("subtract day") << 1 << -1 << 1 << QList<int>{2024, 3, 1} << QList<int>{2024, 2, 29};
        QTest::newRow("subtract month") << 1 << 1 << -1 << QList<int>{2024, 3, 31} << QList<int>{2024, 2, 28};
        QTest::newRow("set month 13") << 2 << 13 << -1 << QList<int>{2024, 3, 31} << QList<int>{2024, 13, 31};
    }
    void multiUpdate()
    {
        QFETCH(int, operation);
        QFETCH(int, months);
        QFETCH(int, days);
        QFETCH(QList<int>, from);
        QFETCH(QList<int>, to);
        Json::object* r = DataLayer::RowFind("actual", "a2");
        (*r)["year"] = Json::FromQString(QString::number(from[0])); // held as text
        (*r)["month"] = from[1];
        (*r)["day"] = from[2];
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        MultiUpdateValues v;
        v.operation = operation;
        if (months >= 0)
            v.months = months;
        if (days >= 0)
            v.days = days;
        v.amount = 1000;
        v.account = QStringLiteral("new acct ");
        m_grid->RowMultiUpdate(v);
        r = DataLayer::RowFind("actual", "a2");
        QCOMPARE(QList<int>({int(Json::ReadInt(*r, "year", 0)), int(Json::ReadInt(*r, "month", 0)),
                             int(Json::ReadInt(*r, "day", 0))}),
                 to);
        QVERIFY(Json::Find(*r, "year")->is_int64());
        QCOMPARE(Json::ReadString(*r, "account"), QStringLiteral("new acct "));
        QCOMPARE(Json::ReadDouble(*r, "total", 0), 1000.0);
        QCOMPARE(Json::ReadInt(*r, "_lastSync", 0), int64_t(-1));
        // Only the selected row changed.
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
    }

    void multiUpdateRefusesAnUnreadableDate()
    {
        m_grid->SelectListRow(0);
        MultiUpdateValues v;
        v.dateUnreadable = true;
        v.dateText = QStringLiteral("soon");
        v.amount = 5;
        m_grid->RowMultiUpdate(v);
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void dateStepping_data()
    {
        QTest::addColumn<QStringList>("dmy");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("1 Mar 2024 back") << QStringList{"1", "3", "2024"} << -1 << QStringList{"29", "2", "2024"};
        QTest::newRow("1 Mar 2023 back") << QStringList{"1", "3", "2023"} << -1 << QStringList{"28", "2", "2023"};
        QTest::newRow("1 Jan back") << QStringList{"1", "1", "2024"} << -1 << QStringList{"31", "12", "2023"};
        QTest::newRow("31 Dec forward") << QStringList{"31", "12", "2024"} << 1 << QStringList{"1", "1", "2025"};
        QTest::newRow("31 Feb back") << QStringList{"31", "2", "2024"} << -1 << QStringList{"29", "2", "2024"};
        QTest::newRow("31 Feb forward") << QStringList{"31", "2", "2024"} << 1 << QStringList{"1", "3", "2024"};
        QTest::newRow("month back") << QStringList{"", "1", "2024"} << -1 << QStringList{"", "12", "2023"};
        QTest::newRow("month 03 back") << QStringList{"", "03", "2024"} << -1 << QStringList{"", "2", "2024"};
        QTest::newRow("year forward") << QStringList{"", "", "2024"} << 1 << QStringList{"", "", "2025"};
        QTest::newRow("day alone") << QStringList{"5", "", ""} << 1 << QStringList{"5", "", ""};
        QTest::newRow("month without year") << QStringList{"", "5", ""} << -1 << QStringList{"", "5", ""};
    }
    void dateStepping()
    {
        QFETCH(QStringList, dmy);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);
        m_grid->DaySearchTextField()->setText(dmy[0]);
        m_grid->MonthSearchTextField()->setText(dmy[1]);
        m_grid->YearSearchTextField()->setText(dmy[2]);
        (direction < 0 ? m_grid->DatePrevButton() : m_grid->DateNextButton())->click();
        QCOMPARE(QStringList({m_grid->DaySearchTextField()->text(), m_grid->MonthSearchTextField()->text(),
                              m_grid->YearSearchTextField()->text()}),
                 expected);
    }

    void toolbarGuardFallsBackOnTheEditedRow()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        QAction del;
        del.setObjectName("DeleteButton");
        m_window->MainToolBar1_Pressed(&del);
        QCOMPARE(dialogs.messages, QStringList({"You must select one row"}));
        QVERIFY(dialogs.questions.isEmpty());
        // An edit of list row 2, nothing selected: Delete takes that row.
        m_grid->RowUpdate(2, 5, QStringLiteral("Edited"));
        m_grid->DataViewListBox()->clearSelection();
        dialogs.askAnswers.enqueue(true);
        m_window->MainToolBar1_Pressed(&del);
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions.first().message, QStringLiteral("Do you want to delete selected row(s) ?"));
        QVERIFY(!DataLayer::RowFind("actual", "a2"));
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a3", "a4"}));
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "_deleted_actual")->contains("a2"));
        // Renumbering orders by cash date and needs no selection.
        QAction renumber;
        renumber.setObjectName("RowRenumberButton");
        m_window->MainToolBar1_Pressed(&renumber);
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "number", -1), int64_t(2));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a3"), "number", -1), int64_t(3));
    }

    void splitMakesASeries()
    {
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        m_grid->RowSplit(3, 4, true, false);
        const Json::object& actual = Quillmont::TopicItemsGet("actual");
        QCOMPARE(actual.size(), size_t(7));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a3"), "number", -1), int64_t(5));
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a2"), "amount", 0), 66.67);
        QStringList months;
        for (const auto& kv : actual) {
            const Json::object& r = kv.value().as_object();
            if (Json::ReadString(r, "account") == QLatin1String("Consulting"))
                months << QString::number(Json::ReadInt(r, "number", 0)) + ":" + QString::number(Json::ReadInt(r, "month", 0));
        }
        QCOMPARE(months, QStringList({"2:3", "3:4", "4:5"}));
    }

    void splitStepsBothDatesAndLeavesTheRowAlone()
    {
        // a2: number 2, 5 March 2091, amount 200; a3 and a4 follow it.
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        const double start = QDateTime(QDate(2091, 3, 5), QTime(10, 0)).toMSecsSinceEpoch() / 1000.0;
        (*a2)["date"] = start;
        (*a2)["amount"] = int64_t(200);
        (*a2)["fatherrowid"] = "p9";
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        Json::EraseStable(*DataLayer::RowFind("actual", "a2"), "actions"); // the actions grid may add it
        m_grid->RowSplit(3, 1, false, false);
        const Json::object* row = DataLayer::RowFind("actual", "a2");
        QCOMPARE(Json::ReadDouble(*row, "_lastSync", 0), 100.0); // not divided: not marked
        QVERIFY(!row->contains("actions"));
        for (const char* id : {"a3", "a4"}) {
            const Json::object* r = DataLayer::RowFind("actual", id);
            QCOMPARE(Json::ReadInt(*r, "_lastSync", 0), int64_t(-1));
            QCOMPARE(Json::ReadDouble(*r, "total", -1), Json::ReadDouble(*r, "amount", -2));
        }
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "number", -1), int64_t(6));
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QStringList copies;
        for (const auto& kv : Quillmont::TopicItemsGet("actual")) {
            const Json::object& r = kv.value().as_object();
            if (kv.key().size() == 2)
                continue; // the fixture's own rows
            const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(Json::ReadDouble(r, "date", 0) * 1000)).date();
            copies << QStringLiteral("%1:%2-%3-%4:%5:%6")
                          .arg(Json::ReadInt(r, "number", 0))
                          .arg(Json::ReadInt(r, "year", 0))
                          .arg(Json::ReadInt(r, "month", 0))
                          .arg(Json::ReadInt(r, "day", 0))
                          .arg(d.toString(Qt::ISODate))
                          .arg(Json::ReadDouble(r, "amount", 0));
            QVERIFY(Json::Find(r, "amount")->is_double());
            QVERIFY(Json::Find(r, "actions") && Json::Find(r, "actions")->as_array().empty());
            QVERIFY(!r.contains("fatherrowid"));
            QCOMPARE(Json::ReadInt(r, "_lastSync", 0), int64_t(-1));
        }
        copies.sort();
        QCOMPARE(copies, QStringList({"3:2091-9-5:2091-09-05:200", "4:2092-3-5:2092-03-05:200"}));
        QCOMPARE(m_grid->Model()->rowCount(), 7);

        // A row without a date is given now (no mark of its own) and the
        // copies are stepped from there; count 1 makes no copy but still
        // moves nothing down and marks nothing when the amount stays.
        LoadDocument();
        m_window->TopicSet();
        Json::EraseStable(*DataLayer::RowFind("actual", "a0"), "date");
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        const double before = Utils::Now();
        m_grid->RowSplit(2, 5, false, true);
        row = DataLayer::RowFind("actual", "a0");
        QVERIFY(Json::ReadDouble(*row, "date", 0) >= before);
        QCOMPARE(Json::ReadDouble(*row, "_lastSync", 0), 100.0);
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(6));
        LoadDocument();
        m_window->TopicSet();
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        m_grid->RowSplit(1, 4, true, false);
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(5));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), int64_t(-1));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a1"), "number", -1), int64_t(1));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a1"), "_lastSync", 0), int64_t(-1));
    }

    void reorderAndRenumber()
    {
        // Numbers 0..4 (a0..a4): moving a4 to 1 shifts a1..a3 and returns false.
        m_grid->SelectListRow(RowOf(m_grid, "a4"));
        QVERIFY(!m_grid->RowReOrder(1));
        QStringList numbers;
        for (const char* id : {"a0", "a1", "a2", "a3", "a4"})
            numbers << QString::number(Json::ReadInt(*DataLayer::RowFind("actual", id), "number", -1));
        QCOMPARE(numbers, QStringList({"0", "2", "3", "4", "1"}));
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        m_grid->DataViewListBox()->clearSelection();
        QVERIFY(!m_grid->RowReOrder(1));

        // A number that reads as its position (stored as a double) is not rewritten.
        LoadDocument();
        m_window->TopicSet();
        (*DataLayer::RowFind("actual", "a0"))["number"] = 0.0;
        (*DataLayer::RowFind("actual", "a1"))["number"] = 1.0;
        m_grid->RowReNumber();
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a1"), "_lastSync", 0), 100.0);
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "number", -1), int64_t(2));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "_lastSync", 0), int64_t(-1));
    }

    void csvExportWritesTheList()
    {
        m_window->TopicSelectByName("order");
        Utils::SetFilePrefix("book");
        m_window->CSVExport();
        auto& dialogs = ScriptedDialogs::Instance();
        QCOMPARE(dialogs.messages.size(), 1);
        const QString path = dialogs.messages.first().mid(QStringLiteral("Data exported to file: ").size());
        QVERIFY(QFileInfo(path).fileName().startsWith("book_ORDER_"));
        const QString text = QString::fromUtf8(Fixture::ReadFile(path));
        const QStringList lines = text.split('\r');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("#;Y;M;D;Shipped;Account;Reference;Tr. ID;Date;Amount;VAT;Total"));
        QVERIFY2(lines[1].startsWith("7;2090;5;1;No;Order A;;;"), qPrintable(lines[1]));
        QVERIFY(lines[1].endsWith(";10.00;0;10.00"));
    }

    void largeTopicLoadsAndFiltersWithoutWidgets()
    {
        Json::object doc;
        Json::object actual;
        actual.reserve(25000);
        for (int i = 0; i < 25000; ++i)
            actual["r" + std::to_string(i)] = Row(25000 - i, 2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 7 - 3, 0, false,
                                                  i % 100 == 0 ? "Needle" : "Hay", "ref");
        doc["actual"] = std::move(actual);
        DataLayer::PersistenceReplace(std::move(doc));
        m_window->TopicSet();
        QCOMPARE(m_grid->Model()->rowCount(), 25000);
        QCOMPARE(m_grid->Model()->RowTag(0), std::string("r24999")); // number 1
        m_grid->FreeTextSearchField()->setText("needle");
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 250);
        // No widget per row or cell.
        QVERIFY(m_grid->DataViewListBox()->findChildren<QWidget*>().size() < 40);
        QVERIFY(!m_grid->DataViewListBox()->indexWidget(m_grid->Model()->index(0, 0)));
    }
};

QM_TEST_MAIN(TestGridOperations)
#include "test_grid_operations.moc"
