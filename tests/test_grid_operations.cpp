// The operations grid in the main window: loading and refilling a topic,
// cell edits with validation, filters and sums, new rows, conversion and
// its undo, the multiple update, CSV export and a large topic.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsOverviewQuery.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/RowVersion.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/GridFormat.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/HistoryElementContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/ReportLists.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/NumberText.h"
#include "shell/MainToolBar.h"
#include "shell/SegmentedButton.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <climits>

namespace {

using Fixture::CloseAll;

// Builds one stored row holding every field the grid shows. The total uses the same rounding the
// assertions use, so a fixture row starts consistent: amount 100 at VAT 22 gives 100 × 1.22 = 122.
// The optional reference defaults to empty, and the date falls back to the fixed far-future moment
// when none is given.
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
    // The tests read this 100 back to prove a row was left alone. Every accepted edit asserted
    // below turns it into -1, so any other value after an operation means the row was written or
    // marked.
    r["_lastSync"] = 100.0;
    return r;
}

// A document: five "actual" rows (ids a0..a4), two "order" rows, one
// "budget" row, empty "prospect".
void LoadDocument()
{
    Json::object doc;
    Json::object actual, order, budget;
    // The five actual rows are numbered 0 to 4. Their amounts (100, -50, 200, 0, -1234.5) sum to
    // -984.5, which is the first AmountSum the grid shows. a1 is the only one with stage true, and
    // a3's zero amount is neither positive nor negative.
    actual["a0"] = Row(0, 2090, 1, 10, 100, 22, false, "Rent", "R-1");
    actual["a1"] = Row(1, 2090, 2, 28, -50, 10, true, "Salary", "payroll");
    actual["a2"] = Row(2, 2091, 3, 5, 200, 0, false, "Consulting", "Acme Ltd");
    actual["a3"] = Row(3, 2091, 3, 6, 0, 0, false, "Misc", "");
    actual["a4"] = Row(4, 2090, 12, 31, -1234.5, 0, false, "Taxes", "T");
    // The order numbers 7 and 12 are not consecutive. The CSV test expects o0's line to start with
    // 7, and conversion gives the children actual numbers of their own.
    order["o0"] = Row(7, 2090, 5, 1, 10, 0, false, "Order A");
    order["o1"] = Row(12, 2090, 5, 2, 20, 0, false, "Order B");
    budget["b0"] = Row(0, 2090, 6, 1, 300, 22, true, "Plan");
    // Only b0 carries a note, two attachments and one open action. convertAndUndo checks that all
    // of these reach the child and that one more action is appended after the conversion.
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
    // Replaces the whole stored document in one step. The catalogs are loaded afterwards so that
    // account and reference searches draw on these rows: the suggestion tests find CONSULTING from
    // a2's account and ACME LTD from its reference.
    DataLayer::PersistenceReplace(std::move(doc));
    Quillmont::AccountsCatalogLoad();
    Quillmont::ReferencesCatalogLoad();
    // Building the fixture must not look like a user edit. Many tests assert a clean document and
    // a changed count of zero before they act, so both are reset only after the catalogs have been
    // loaded.
    DataLayer::SetPersistenceDirty(false);
    DataLayer::SetDataChangedLocallyCount(0);
}

// Returns the model's ids in their current list order, converted to QStrings so that QCOMPARE can
// check them against literal lists. The sort, filter and refill tests read the listed order from
// here.
QStringList ListedIds(MainDataViewContainer* g)
{
    QStringList out;
    for (const std::string& id : g->Model()->Ids())
        out << Json::ToQString(id);
    return out;
}

// Gives the list position of the row with this id. The position changes with sorting, filtering
// and inserted rows, so the tests look it up just before each use instead of keeping an index.
int RowOf(MainDataViewContainer* g, const char* id) { return g->Model()->IndexOfId(id); }

// Returns the display text the model gives for one cell, which is what the user sees: amounts
// grouped in the locale, dates through DateShow, and VAT with only the decimals it holds.
QString Cell(MainDataViewContainer* g, const char* id, int column)
{
    return g->Model()->data(g->Model()->index(RowOf(g, id), column), Qt::DisplayRole).toString();
}

} // namespace

// A QtTest fixture. Each private slot is one test, init and cleanup run around every test, and
// each slot ending in _data feeds rows to the slot of the same name without the suffix, which
// reads them with QFETCH.
class TestGridOperations : public QObject {
    Q_OBJECT

    OperationsWindow* m_window = nullptr;
    // The window's main grid, fetched again in every init. All the helpers in the anonymous
    // namespace take it, and most tests drive the grid directly rather than through the mouse.
    MainDataViewContainer* m_grid = nullptr;

private Q_SLOTS:
    // Each test starts from closed windows, reset core and settings, and a fresh fixture document.
    // The grid is fetched from the window only after the document is in place. The scripted
    // dialogs are reset last, so nothing recorded during setup reaches a test's message checks.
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
    // Closes every window after each test, so that no window shown by one test is still open when
    // the next one starts.
    void cleanup() { CloseAll(); }

    void loadsActualInNumberOrderWithFormattedCells()
    {
        QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
        // There are twelve configured columns, numbered 0 to 11. The number (0) and the total (11)
        // are read-only, while the amount (9) is writable. Index 12 lies past the end, and asking
        // about it must simply answer false.
        QCOMPARE(m_grid->ColumnConfigCount(), 12);
        QCOMPARE(m_grid->ColumnFieldNameAt(0), QStringLiteral("number"));
        QVERIFY(!m_grid->ColumnIsWritableAt(0) && !m_grid->ColumnIsWritableAt(11) && m_grid->ColumnIsWritableAt(9));
        QVERIFY(!m_grid->ColumnIsWritableAt(12)); // out of range: no crash
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        // Column 4 holds the stage check box. For the actual topic its header reads Payed;
        // topicSwitch checks the names the other topics give it.
        QCOMPARE(m_grid->Model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Payed"));
        // Fixture::Num turns a C-form number text into the current locale's form, so these checks
        // hold whatever locale the test runs under. a4's -1234.5 is shown grouped and with two
        // decimals.
        QCOMPARE(Cell(m_grid, "a4", 9), Fixture::Num("-1,234.50"));
        QCOMPARE(Cell(m_grid, "a0", 11), Fixture::Num("122.00"));
        QCOMPARE(Cell(m_grid, "a0", 10), QStringLiteral("22"));
        // The date column shows the stored epoch seconds through Utils::DateShow, and the expected
        // text is built with that same function from the fixture's default moment.
        QCOMPARE(Cell(m_grid, "a0", 8), Utils::DateShow(QDateTime::fromSecsSinceEpoch(4102444800).date()));
        QCOMPARE(Cell(m_grid, "a0", 1), QStringLiteral("2090"));
        // The stage cell answers with a check state rather than with text. a1 was stored with
        // stage true, so it reports Qt::Checked.
        QCOMPARE(m_grid->Model()->data(m_grid->Model()->index(RowOf(m_grid, "a1"), 4), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // Sums of every listed row.
        QCOMPARE(m_grid->AmountSum()->text(), Fixture::Num("-984.50"));
        // Sorting by a column and back by number.
        m_grid->Model()->sort(9, Qt::AscendingOrder);
        // Sorting ascending by amount puts a4 first, since its -1,234.50 is the lowest amount in
        // the fixture.
        QCOMPARE(ListedIds(m_grid).first(), QStringLiteral("a4"));
        m_grid->Model()->sort(1, Qt::DescendingOrder);
        // Sorting descending by year puts the two 2091 rows, a2 and a3, ahead of the 2090 rows,
        // and a3 is expected to come first.
        QCOMPARE(ListedIds(m_grid).first(), QStringLiteral("a3"));
        // A refill goes back to number order and drops the sort chosen through the model just
        // above.
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a2", "a3", "a4"}));
    }

    // A VAT shows the decimals it holds and no more, in the locale's form;
    // the cell's text, typed back unchanged, is no edit.
    void vatShowsTheDecimalsItHolds_data()
    {
        QTest::addColumn<double>("vat");
        QTest::addColumn<QString>("shown"); // C form
        QTest::newRow("whole") << 22.0 << "22";
        QTest::newRow("none") << 0.0 << "0";
        QTest::newRow("a half") << 5.5 << "5.5";
        QTest::newRow("two decimals") << 7.25 << "7.25";
        QTest::newRow("three decimals") << 0.125 << "0.125";
        QTest::newRow("negative") << -4.0 << "-4";
        // 1234.5 shows with the locale's group separator. That grouped text must still read back
        // to exactly 1234.5, and typing it back must count as no change.
        QTest::newRow("grouped") << 1234.5 << "1,234.5";
    }
    void vatShowsTheDecimalsItHolds()
    {
        QFETCH(double, vat);
        QFETCH(QString, shown);
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        QVERIFY(a2);
        (*a2)["vat"] = vat;
        // The stored row was changed behind the model's back, so the test refills the list before
        // reading the cell text.
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(Cell(m_grid, "a2", 10), Fixture::Num(shown));
        // The text shown must read back to exactly the stored double. For example, 0.125 has to
        // show as 0.125, not rounded to 0.13.
        QCOMPARE(*Utils::ValFromStringChecked(Cell(m_grid, "a2", 10)), vat);
        // Writing the unchanged text back through setData returns true, yet it must leave the
        // document clean and the changed count at zero.
        QVERIFY(m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, "a2"), 10), Cell(m_grid, "a2", 10),
                                         Qt::EditRole));
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        // A VAT stored as a text shows as the number it spells.
        a2 = DataLayer::RowFind("actual", "a2");
        QVERIFY(a2);
        (*a2)["vat"] = Json::ToStd(QString::number(vat, 'g', 17));
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(Cell(m_grid, "a2", 10), Fixture::Num(shown));
    }

    void cellEdits_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");  // the stored value's text afterwards
        // a0 starts on 10 January 2090. Every refused year row below expects 2090 to remain
        // stored, and every refused month row expects 1.
        QTest::newRow("year") << "a0" << 1 << "2095" << "" << "year" << "2095";
        // A year of one or two digits is read as in a date: the nearest century.
        QTest::newRow("year of two digits") << "a0" << 1 << "27" << "" << "year" << "2027";
        QTest::newRow("year of one digit") << "a0" << 1 << "5" << "" << "year" << "2005";
        QTest::newRow("year of two digits, the past century") << "a0" << 1 << "99" << "" << "year" << "1999";
        QTest::newRow("year 00") << "a0" << 1 << "00" << "" << "year" << "2000";
        QTest::newRow("year of full-width digits") << "a0" << 1 << "２７" << "" << "year" << "2027";
        QTest::newRow("year of Arabic-Indic digits") << "a0" << 1 << "٢٠٢٧" << "" << "year" << "2027";
        // From three digits on, a year is stored as typed, with no century added: 127 stays the
        // year 127 and 100 stays 100.
        QTest::newRow("year of three digits as typed") << "a0" << 1 << "127" << "" << "year" << "127";
        QTest::newRow("year 100 as typed") << "a0" << 1 << "100" << "" << "year" << "100";
        QTest::newRow("the last year") << "a0" << 1 << "9999" << "" << "year" << "9999";
        // Every year field refuses the same texts with the same message:
        // digits only, 1 to 9999, and a lone 0 is the year 0.
        auto yearRefused = [](const QString& typed) {
            return "Year: \"" + typed + "\" is not a whole number between 1 and 9999.";
        };
        // Each text breaks a different rule: a zero, a sign, a word, a fraction, an exponent, a
        // group or decimal separator, a space, a year over 9999, or a figure past the 64-bit
        // signed range. Each one must leave 2090 stored.
        for (const char* typed : {"0", "000", "-5", "+2027", "next", "2090.5", "2090.0", "1e3", "2,027", "2.027",
                                  "2 027", "10000", "12345678901234567890"})
            QTest::newRow(qPrintable(QString("year refused: ") + typed))
                << "a0" << 1 << typed << yearRefused(typed) << "year" << "2090";
        // A locale that groups four-digit numbers shows 2027 with a separator. Such a text must be
        // refused like "2,027" is, and the row is only added where the locale's form differs from
        // the plain digits.
        const QString groupedYear = QLocale().toString(2027);
        if (groupedYear != "2027")
            QTest::newRow("year grouped in the locale")
                << "a0" << 1 << groupedYear << yearRefused(groupedYear) << "year" << "2090";
        QTest::newRow("month 13") << "a0" << 2 << "13" << "Month has to be a value between 1 and 12" << "month" << "1";
        // The spaces around the typed number are dropped before reading, so " 4 " stores the month
        // 4.
        QTest::newRow("month") << "a0" << 2 << " 4 " << "" << "month" << "4";
        QTest::newRow("month with a leading zero") << "a0" << 2 << "02" << "" << "month" << "2";
        // Months and days are whole numbers in digits, as years are.
        QTest::newRow("month as an exponent") << "a0" << 2 << "1e1" << "Month has to be a value between 1 and 12"
                                              << "month" << "1";
        QTest::newRow("month with a zero fraction") << "a0" << 2 << "2.0" << "Month has to be a value between 1 and 12"
                                                    << "month" << "1";
        // a1 is 28 February 2090. Each refused day edit leaves 28 stored and shows the message
        // about the day not fitting the month.
        QTest::newRow("day as an exponent") << "a1" << 3 << "1e1" << "Day has to be a value compatible with Month"
                                            << "day" << "28";
        QTest::newRow("day 30 in February") << "a1" << 3 << "30" << "Day has to be a value compatible with Month"
                                            << "day" << "28";
        // No edit leaves a day its month lacks: 31 December with the month
        // set to 11 or 2 is refused, to 1 accepted.
        QTest::newRow("month leaving the day out") << "a4" << 2 << "11" << "Day has to be a value compatible with Month"
                                                   << "month" << "12";
        // a4 is 31 December. February never has a 31st, so month 2 is refused and month 12 stays.
        // January has 31 days, so the next row is accepted.
        QTest::newRow("month 2 under day 31") << "a4" << 2 << "2" << "Day has to be a value compatible with Month"
                                              << "month" << "12";
        QTest::newRow("month keeping the day") << "a4" << 2 << "1" << "" << "month" << "1";
        // Moving a1's 28 February into 2091 keeps a valid day, so this year edit passes the check
        // of day against month.
        QTest::newRow("year under 28 February") << "a1" << 1 << "2091" << "" << "year" << "2091";
        // The dot and the comma are both present. With the dot read as grouping and the comma as
        // the decimal separator, 1.234,50 is stored as 1234.5.
        QTest::newRow("amount with separators") << "a0" << 9 << "1.234,50" << "" << "amount" << "1234.5";
        // Three decimals are kept exactly as typed: an amount is not rounded to cents on the way
        // in, only when totals and sums are shown.
        QTest::newRow("amount grouped in the locale") << "a0" << 9 << Fixture::Num("1,075.545") << "" << "amount"
                                                      << "1075.545";
        // Two numbers separated by a plain space are refused when the space is not the locale's
        // group separator, and a0 keeps its amount of 100.
        QTest::newRow("amount two numbers") << "a0" << 9 << "12 34" << "\"12 34\" is not a number." << "amount"
                                            << "100";
        // The locale's group separator as typed: any space where it is a
        // space (French), either apostrophe where it is one (Swiss German).
        const QString group = QLocale().groupSeparator();
        // U+202F is the narrow no-break space and U+00A0 the ordinary no-break space. A locale
        // grouping with either one also accepts a space typed with the space bar.
        const bool spaces = group == QString(QChar(0x202F)) || group == QString(QChar(0x00A0));
        const bool apostrophes = group == QString(QChar(0x2019));
        QTest::newRow("amount grouped with the space bar")
            << "a0" << 9 << "1 234,50" << (spaces ? "" : "\"1 234,50\" is not a number.") << "amount"
            << (spaces ? "1234.5" : "100");
        QTest::newRow("amount grouped with an apostrophe")
            << "a0" << 9 << "1'234.50" << (apostrophes ? "" : "\"1'234.50\" is not a number.") << "amount"
            << (apostrophes ? "1234.5" : "100");
        QTest::newRow("amount with text") << "a0" << 9 << "12abc" << "\"12abc\" is not a number." << "amount"
                                          << "100";
        // A thin space, U+2009, is accepted on the same condition as the space bar, and is refused
        // with the same message elsewhere.
        QTest::newRow("amount grouped with a thin space")
            << "a0" << 9 << "1\u2009234,50" << (spaces ? "" : "\"1\u2009234,50\" is not a number.") << "amount"
            << (spaces ? "1234.5" : "100");
        // Full-width digits and signs, as a Japanese input method types them.
        QTest::newRow("amount of full-width digits") << "a0" << 9 << "１，２３４．５" << "" << "amount" << "1234.5";
        // The full-width minus sign reads as a minus sign, so the typed text gives -12.
        QTest::newRow("amount of full-width minus") << "a0" << 9 << "－１２" << "" << "amount" << "-12";
        // a2 starts with VAT 0 and amount 200. A comma used as the decimal separator gives 7.5
        // whatever the locale.
        QTest::newRow("vat comma") << "a2" << 10 << "7,5" << "" << "vat" << "7.5";
        // Leading and trailing spaces are trimmed, while the letter case is kept exactly as typed.
        QTest::newRow("account trimmed") << "a0" << 5 << "  acme gmbh " << "" << "account" << "acme gmbh";
        // A typed day keeps the stored time of day (01:00 here); the
        // locale's short form with a two-digit year takes the nearest century.
        // Every locale takes a two-digit year, in its order of the parts.
        const QHash<QString, QStringList> forms{
            {"en_US", {"3/5/2024", "3/5/24"}},     {"it_IT", {"05/03/2024", "5/3/24"}},
            {"en_GB", {"05/03/2024", "05/03/24"}}, {"fr_FR", {"05/03/2024", "5/3/24"}},
            {"de_CH", {"05.03.2024", "5.3.24"}},   {"ja_JP", {"2024/03/05", "24/3/5"}}};
        // Locales missing from the table fall back to a day, month-name and year form and to an
        // ISO date as the short form.
        const QStringList form = forms.value(QLocale().name(), {"5 Mar 2024", "2024-03-05"});
        const QString full = form[0];
        const QString shortYear = form[1];
        // The expected stored value is 5 March 2024 at 01:00 local time, in epoch seconds. Every
        // accepted date row below expects this same value.
        const QString march5 = QString::number(QDateTime(QDate(2024, 3, 5), QTime(1, 0)).toSecsSinceEpoch());
        QTest::newRow("date") << "a0" << 8 << full << "" << "date" << march5;
        QTest::newRow("date, two-digit year") << "a0" << 8 << shortYear << "" << "date" << march5;
        QString fullWidth = full;
        // Shifts digits, slashes and dots into the Unicode full-width block, which mirrors ASCII
        // from 0x21 on. For example, '2' becomes '２'.
        for (QChar& c : fullWidth)
            if (c.isDigit() || c == '/' || c == '.')
                c = QChar(char16_t(c.unicode() - 0x21 + 0xFF01));
        QTest::newRow("date of full-width digits") << "a0" << 8 << fullWidth << "" << "date" << march5;
        // 2023 is not a leap year, so 29 February does not exist. The text is refused and the
        // fixture's default date stays.
        QTest::newRow("date that does not exist") << "a0" << 8 << "2023-02-29" << "\"2023-02-29\" is not a valid date"
                                                  << "date" << "4102444800";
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
        const Json::object* before = DataLayer::RowFind("actual", key);
        QVERIFY(before);
        // The fixture rows carry no _rev, so an accepted edit has to create one.
        QVERIFY(!Json::Find(*before, "_rev"));
        // The expected revision is "0-" followed by the digest of the row as it was before the
        // edit.
        const std::string base = "0-" + RowVersion::Digest(*before);
        // The model tells a refused value from a taken one.
        QCOMPARE(m_grid->Model()->setData(m_grid->Model()->index(row, column), text, Qt::EditRole), message.isEmpty());
        auto& dialogs = ScriptedDialogs::Instance();
        const Json::object* r = DataLayer::RowFind("actual", key);
        QVERIFY(r);
        // A numeric field prints with 12 significant digits and any other field is read as a
        // string, so both 1234.5 and "acme gmbh" compare as plain texts.
        const std::optional<double> value = Json::ToDouble(*Json::Find(*r, Json::ToStd(field)));
        const QString actual = value ? QString::number(*value, 'g', 12) : Json::ReadString(*r, Json::ToStd(field));
        QCOMPARE(actual, stored);
        if (message.isEmpty()) {
            QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('|')));
            // -1 is the mark an accepted edit leaves on the row, together with a dirty document
            // and a changed count of exactly 1. A refused edit keeps the fixture's 100.
            QCOMPARE(Json::ReadInt(*r, "_lastSync", 0), int64_t(-1));
            QVERIFY(DataLayer::PersistenceDirty());
            QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(1));
            // The edited list row also becomes the grid's working row.
            QCOMPARE(m_grid->WorkingRowNumber(), int64_t(row));
            // The row had no revision: the edit names the version it was
            // made on, so that the sync can tell it newer than that one.
            QCOMPARE(Json::ReadString(*r, "_rev"), QString::fromStdString(base));
            // The total follows amount and VAT.
            QCOMPARE(Json::ReadDouble(*r, "total", -1),
                     Utils::RoundAtDecimalPlaces(Json::ReadDouble(*r, "amount", 0)
                                                 * (1 + Json::ReadDouble(*r, "vat", 0) / 100)));
        } else {
            // Exactly one message per refusal. startsWith allows the message to go on after the
            // expected text.
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages.first().startsWith(message), qPrintable(dialogs.messages.first()));
            QCOMPARE(Json::ReadDouble(*r, "_lastSync", 0), 100.0);
            QVERIFY(!DataLayer::PersistenceDirty());
            QVERIFY(!Json::Find(*r, "_rev"));
        }
        // An account edit alone does not reach the catalog (an amount edit does).
        if (field == "account" && message.isEmpty())
            QVERIFY(Quillmont::AccountsSearch("acme").isEmpty());
    }

    // A year typed into the Y cell as the user types it: taken, or refused
    // with the year message and the editor left open on the text.
    void yearTypedInTheCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("year"); // 0: refused
        // NearestCenturyYear(27) gives the year the cell should store; the table does not fix a
        // century, because that depends on the current date.
        QTest::newRow("two digits") << "27" << Utils::NearestCenturyYear(27);
        QTest::newRow("00") << "00" << 2000;
        QTest::newRow("full-width") << "２０２７" << 2027;
        QTest::newRow("a lone 0") << "0" << 0;
        QTest::newRow("an exponent") << "1e3" << 0;
        QTest::newRow("grouped") << "2,027" << 0;
        QTest::newRow("ten thousand") << "10000" << 0;
    }
    void yearTypedInTheCell()
    {
        QFETCH(QString, typed);
        QFETCH(int, year);
        // A real cell editor needs a shown, exposed window. From here the text is typed into the
        // editor key by key.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTableView* list = m_grid->DataViewListBox();
        const int row = RowOf(m_grid, "a0");
        m_grid->EditCell(row, 1);
        QLineEdit* editor = Fixture::OpenEditor(list);
        QVERIFY(editor);
        // Selecting everything first makes the typed text replace the cell's content instead of
        // being added to it.
        editor->selectAll();
        Fixture::TypeText(editor, typed);
        // Return commits the edit. processEvents lets any queued commit or reopening of the editor
        // run before the checks.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        auto& dialogs = ScriptedDialogs::Instance();
        const Json::object* r = DataLayer::RowFind("actual", "a0");
        QVERIFY(r);
        if (year) {
            QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('|')));
            QCOMPARE(Json::ReadInt(*r, "year", 0), int64_t(year));
            QCOMPARE(Cell(m_grid, "a0", 1), QString::number(year));
            return;
        }
        QCOMPARE(dialogs.messages, QStringList({"Year: \"" + typed + "\" is not a whole number between 1 and 9999."}));
        QCOMPARE(Json::ReadInt(*r, "year", 0), int64_t(2090));
        QCOMPARE(Json::ReadDouble(*r, "_lastSync", 0), 100.0);
        QVERIFY(!DataLayer::PersistenceDirty());
        // After a refusal the editor is open again on the same cell and still holds the typed
        // text, so the user can correct it.
        editor = Fixture::OpenEditor(list);
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
    }

    void editsReachCatalogsThroughTheAmountOnly()
    {
        // Every edit goes through setData with the edit role, as a committed editor would.
        auto edit = [this](const char* id, int column, const QString& text) {
            m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, id), column), text, Qt::EditRole);
        };
        edit("a3", 5, "Brandnew");
        edit("a3", 6, "Zeta ref");
        // Account and reference edits on their own leave both catalogs without the new texts.
        QVERIFY(Quillmont::AccountsSearch("brandn").isEmpty());
        QVERIFY(Quillmont::ReferenceSearch("zeta").isEmpty());
        // An amount edit on the same row adds its account and reference to the catalogs,
        // upper-cased. The amount text itself does not enter the reference catalog.
        edit("a3", 9, "5");
        QCOMPARE(Quillmont::AccountsSearch("brandn"), QStringList({"BRANDNEW"}));
        QCOMPARE(Quillmont::ReferenceSearch("zeta"), QStringList({"ZETA REF"}));
        QVERIFY(Quillmont::ReferenceSearch("5").isEmpty());

        // A change of letter case only is no change.
        DataLayer::SetPersistenceDirty(false);
        // The spaces are trimmed and RENT matches the stored Rent ignoring case, so nothing is
        // written: the text, _lastSync and the dirty flag all stay as they were.
        edit("a0", 5, "  RENT ");
        const Json::object* a0 = DataLayer::RowFind("actual", "a0");
        QCOMPARE(Json::ReadString(*a0, "account"), QStringLiteral("Rent"));
        QCOMPARE(Json::ReadDouble(*a0, "_lastSync", 0), 100.0);
        QVERIFY(!DataLayer::PersistenceDirty());

        // A date edit leaves a null amount alone (the total is not recomputed).
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        (*a2)["amount"] = nullptr;
        (*a2)["total"] = 7.0;
        // a2's amount was set to null and its total to 7 just before. The date edit leaves both of
        // them as they are.
        edit("a2", 8, "5 Mar 2024");
        a2 = DataLayer::RowFind("actual", "a2");
        QVERIFY(Json::Find(*a2, "amount")->is_null());
        QCOMPARE(Json::ReadDouble(*a2, "total", 0), 7.0);

        // The stage of a converted row does not change.
        Json::object* a1 = DataLayer::RowFind("actual", "a1");
        (*a1)["converted"] = false;
        (*a1)["_lastSync"] = 100.0;
        // a1 has stage true and was just given a "converted" key, even though its value is false.
        // Unchecking the box still leaves stage true and _lastSync at 100.
        m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, "a1"), 4), int(Qt::Unchecked),
                                 Qt::CheckStateRole);
        a1 = DataLayer::RowFind("actual", "a1");
        QVERIFY(Json::ReadBool(*a1, "stage", false));
        QCOMPARE(Json::ReadDouble(*a1, "_lastSync", 0), 100.0);
    }

    void sameValueAndStageToggle()
    {
        const int row = RowOf(m_grid, "a0");
        // The same amount typed in the locale's form is not a change: no write, no mark, and the
        // document stays clean.
        m_grid->Model()->setData(m_grid->Model()->index(row, 9), Fixture::Num("100.00"), Qt::EditRole);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QVERIFY(!DataLayer::PersistenceDirty());
        // The shown date text stands for the stored moment.
        m_grid->Model()->setData(m_grid->Model()->index(row, 8), Cell(m_grid, "a0", 8), Qt::EditRole);
        // The shown text holds only the day. Typing it back must keep the stored moment, here the
        // fixture's default date, down to the second.
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "date", 0), 4102444800.0);
        QVERIFY(!DataLayer::PersistenceDirty());
        // Checking the stage box of a0, which was false, is a real change and makes the document
        // dirty.
        m_grid->Model()->setData(m_grid->Model()->index(row, 4), int(Qt::Checked), Qt::CheckStateRole);
        QVERIFY(Json::ReadBool(*DataLayer::RowFind("actual", "a0"), "stage", false));
        QVERIFY(DataLayer::PersistenceDirty());
    }

    void keyboardNavigationAndReturnOnLastRow()
    {
        // The arguments are the list row, the column and a key code; 9 is Tab. From the day (3),
        // the stage column 4 is skipped and the account (5) becomes current.
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(0, 3, 9)); // day -> account
        QCOMPARE(m_grid->DataViewListBox()->currentIndex().column(), 5);
        // Tab from VAT (10) wraps around to the year (1), skipping the number (0) and the total
        // (11).
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(0, 10, 9)); // VAT -> year
        QCOMPARE(m_grid->DataViewListBox()->currentIndex().column(), 1);
        // A plain letter is not handled by this key handler, so it returns false.
        QVERIFY(!m_grid->DataViewListBox_CellKeyDown(0, 5, 'a'));
        // Return on the last row adds a blank row, listed despite a filter.
        m_grid->YearSearchTextField()->setText("2090");
        m_grid->DataViewListBoxRowsPresent();
        // This is the last row listed under the 2090 filter, not the last stored row.
        const int last = m_grid->Model()->rowCount() - 1;
        // 13 is Return. The blank row it adds shows in the list despite the filter, and it is
        // stored too, which makes six actual rows, with the grid in insert mode.
        QVERIFY(m_grid->DataViewListBox_CellKeyDown(last, 2, 13));
        QCOMPARE(m_grid->Model()->rowCount(), last + 2);
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(6));
        QVERIFY(m_grid->InsertMode());
    }

    // However a cell opens, its row is the one selected row: the detail
    // panel and the actions grid show it and the toolbar acts on it. A
    // click with Ctrl adds a row to the selection and opens nothing.
    void theRowBeingTypedIsTheSelectedRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("selected"); // afterwards
        QTest::addColumn<bool>("editing");
        QTest::newRow("click") << "click" << QStringList{"a2"} << true;
        QTest::newRow("typed key") << "key" << QStringList{"a2"} << true;
        QTest::newRow("F2") << "F2" << QStringList{"a2"} << true;
        QTest::newRow("Return from the row above") << "return" << QStringList{"a2"} << true;
        QTest::newRow("Ctrl click") << "ctrl click" << QStringList{"a0", "a2"} << false;
    }
    void theRowBeingTypedIsTheSelectedRow()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, selected);
        QFETCH(bool, editing);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTableView* list = m_grid->DataViewListBox();
        // a0 starts selected and shown in the detail panel, so each case below has to move the
        // selection to a2.
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("a0"));
        // A snapshot of the whole document, used at the end to prove that selecting and opening
        // cells wrote nothing.
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        const QModelIndex cell = m_grid->Model()->index(RowOf(m_grid, "a2"), 6);
        // The centre of a2's reference cell (column 6) in viewport coordinates, which is where the
        // mouse clicks land.
        const QPoint at = list->visualRect(cell).center();
        if (how == "click") {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        } else if (how == "ctrl click") {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        } else if (how == "key" || how == "F2") {
            // The current cell moves without the selection (as Ctrl with
            // the arrow keys does), then a key opens the cell.
            list->setFocus();
            list->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
            // Key X opens the editor and types into it; F2 opens the editor without typing
            // anything.
            QTest::keyClick(list, how == "key" ? Qt::Key_X : Qt::Key_F2);
        } else {
            // For the Return case, a1's reference cell is opened first and a1 is the selected row.
            // Return then moves the editing to a2 in the same column.
            m_grid->EditCell(RowOf(m_grid, "a1"), 6);
            QLineEdit* above = Fixture::OpenEditor(list);
            QVERIFY(above);
            QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>{"a1"});
            QTest::keyClick(above, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        QLineEdit* editor = Fixture::OpenEditor(list);
        // A Ctrl click only adds a2 to the selection and opens no editor.
        QCOMPARE(editor != nullptr, editing);
        QStringList ids;
        for (const std::string& id : m_grid->SelectedIds())
            ids << Json::ToQString(id);
        QCOMPARE(ids, selected);
        if (editing) {
            QCOMPARE(list->currentIndex().row(), cell.row());
            QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("a2"));
            QCOMPARE(m_window->ActionsDataView()->RowId(), QStringLiteral("a2"));
            QTest::keyClick(editor, Qt::Key_Escape);
        } else {
            // With two rows selected, the detail panel shows no row.
            QVERIFY(!m_window->RowDetail()->HasRow());
        }
        // Looking is not editing: selecting and opening wrote nothing
        // (a typed "x" stays in the editor that Escape closed).
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Return in the last row adds a row and opens its cell: the new row is
    // the selected one, shown in the detail panel and acted on by the toolbar.
    void returnOnTheLastRowSelectsTheNewRow()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTableView* list = m_grid->DataViewListBox();
        m_grid->SelectListRow(RowOf(m_grid, "a1"));
        const int last = m_grid->Model()->rowCount() - 1;
        // Opens the account cell of the last listed row, which is a4 in number order.
        m_grid->EditCell(last, 5);
        QLineEdit* editor = Fixture::OpenEditor(list);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Shop");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(m_grid->Model()->rowCount(), last + 2);
        // The new row's id is generated, so it is read from the model at the new last position.
        const std::string added = m_grid->Model()->RowTag(last + 1);
        QVERIFY(Fixture::OpenEditor(list));
        QCOMPARE(list->currentIndex(), m_grid->Model()->index(last + 1, 5));
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>{added});
        QCOMPARE(m_window->RowDetail()->RowId(), Json::ToQString(added));
        // The new row takes number 5, following a0 to a4, which hold 0 to 4.
        QCOMPARE(m_window->RowDetail()->RowNumberLabel()->text(), QStringLiteral("5"));
        QCOMPARE(m_window->ActionsDataView()->RowId(), Json::ToQString(added));
        // The text typed before Return was committed to a4, the row the cell belonged to.
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a4"), "account"), QStringLiteral("Shop"));
        // The toolbar's delete asks about the new row only.
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        QAction del;
        del.setObjectName("DeleteButton");
        m_window->MainToolBar1_Pressed(&del);
        QCOMPARE(dialogs.questions.size(), 1);
        // The question lists rows after a blank line, each starting with #number and three spaces,
        // and the only row named is #5.
        QCOMPARE(dialogs.questions.first().message.section("\n\n", 1).section("   ", 0, 0), QStringLiteral("#5"));
        QVERIFY(DataLayer::RowFind("actual", added));
        // Showing the new row wrote nothing into it (no actions, no note).
        const Json::object* row = DataLayer::RowFind("actual", added);
        QVERIFY(!row->contains("actions") && !row->contains("note"));
    }

    // A note being typed for one row when a cell of another row opens goes
    // to the row it was typed for.
    void aNoteTypedThenACellOfAnotherRowOpened()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        // Focus events are sent directly, so the note sees a focus-in now and a focus-out later,
        // whatever the window system does with real focus.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(note, &in);
        note->insertPlainText("pay by Friday");
        // Opening a3's amount cell moves the detail panel to a3 while the typed note is still in
        // the editor.
        m_grid->EditCell(RowOf(m_grid, "a3"), 9);
        QVERIFY(Fixture::OpenEditor(m_grid->DataViewListBox()));
        QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("a3"));
        // By this point the text has been written to a0, before any focus-out, and a3 has been
        // neither given a note nor marked.
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a0"), "note"), QStringLiteral("pay by Friday"));
        QVERIFY(!DataLayer::RowFind("actual", "a3")->contains("note"));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a3"), "_lastSync", 0), int64_t(100));
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        // The focus-out comes after the detail already shows a3, and it must not write the text
        // into a3.
        QApplication::sendEvent(note, &out);
        QVERIFY(!DataLayer::RowFind("actual", "a3")->contains("note"));
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a0"), "note"), QStringLiteral("pay by Friday"));
    }

    void suggestionsCompleteAccounts()
    {
        const int row = RowOf(m_grid, "a3");
        // The arguments are the row, the column and the typed text; column 5 is the account. Two
        // letters show no suggestions, even though CONSULTING starts with them.
        m_grid->DataViewListBox_CellTextTyped(row, 5, "co");
        QVERIFY(m_grid->SuggestionsSegmentedButton()->isHidden());
        m_grid->DataViewListBox_CellTextTyped(row, 5, "con");
        QVERIFY(!m_grid->SuggestionsSegmentedButton()->isHidden());
        QCOMPARE(m_grid->possibleValues(), QStringList({"CONSULTING"}));
        // Pressing segment 0 writes the suggestion into a3's account in its catalog form,
        // upper-cased, and hides the strip.
        m_grid->SuggestionsSegmentedButton_Pressed(0);
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a3"), "account"), QStringLiteral("CONSULTING"));
        QVERIFY(m_grid->SuggestionsSegmentedButton()->isHidden());
        // Column 6 suggests from the reference catalog, which offers a2's "Acme Ltd" as ACME LTD.
        m_grid->DataViewListBox_CellTextTyped(row, 6, "acm");
        QCOMPARE(m_grid->possibleValues(), QStringList({"ACME LTD"}));
    }

    void topicSwitch()
    {
        // Segment 1 is the order topic. The stage header becomes Shipped, and the staged filter
        // label follows it.
        m_window->MainSegmentedButton()->Press(1);
        QCOMPARE(m_grid->Topic(), QStringLiteral("order"));
        QCOMPARE(m_grid->Model()->Header(4), QStringLiteral("Shipped"));
        QCOMPARE(m_grid->StagedFilterLabel()->text(), QStringLiteral("Shipped"));
        QCOMPARE(ListedIds(m_grid), QStringList({"o0", "o1"}));
        // Topic names match ignoring case, and the budget topic sits on segment 3 of the main
        // segmented button.
        m_window->TopicSelectByName("BUDGET");
        QCOMPARE(m_window->MainSegmentedButton()->SelectedSegmentIndex(), 3);
        QCOMPARE(m_grid->Model()->Header(4), QStringLiteral("Reached"));
        // An unknown name leaves the current topic unchanged.
        m_window->TopicSelectByName("nonsense");
        QCOMPARE(m_grid->Topic(), QStringLiteral("budget"));
        // An empty topic gets one blank row, stored unmarked.
        m_window->TopicSelectByName("prospect");
        QCOMPARE(m_grid->Model()->rowCount(), 1);
        const Json::object& prospect = Quillmont::TopicItemsGet("prospect");
        QCOMPARE(prospect.size(), size_t(1));
        // The blank row added to the empty topic has no _lastSync, and adding it leaves the
        // document clean.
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
        // Both staged and direction pick a segment, and 2 means all. Staged 0 keeps the staged
        // rows and 1 the others; direction 0 keeps positive amounts and 1 negative ones.
        QTest::newRow("none") << "" << "" << "" << 2 << 2 << QStringList({"a0", "a1", "a2", "a3", "a4"});
        QTest::newRow("year") << "2091" << "" << "" << 2 << 2 << QStringList({"a2", "a3"});
        // The month filter compares with the shown text 3, so the padded 03 matches nothing.
        QTest::newRow("month 03 is not 3") << "2091" << "03" << "" << 2 << 2 << QStringList();
        QTest::newRow("text any case") << "" << "" << "ACME" << 2 << 2 << QStringList({"a2"});
        QTest::newRow("text in reference") << "" << "" << "roll" << 2 << 2 << QStringList({"a1"});
        QTest::newRow("staged yes") << "" << "" << "" << 0 << 2 << QStringList({"a1"});
        QTest::newRow("staged no") << "" << "" << "" << 1 << 2 << QStringList({"a0", "a2", "a3", "a4"});
        // a3's zero amount falls in neither direction, so only a0 and a2 are in and only a1 and a4
        // are out.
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
        QTRY_COMPARE(ListedIds(m_grid), ids);
        // The expected sum is recomputed from the stored amounts of the listed ids. For the year
        // 2091 that is a2 + a3 = 200 + 0 = 200.
        double amount = 0;
        for (const QString& id : ids)
            amount += Json::ReadDouble(*DataLayer::RowFind("actual", Json::ToStd(id)), "amount", 0);
        QCOMPARE(m_grid->AmountSum()->text(), GridFormat::Amount(amount));
        // "X" clears every filter.
        m_grid->ClearFilterButton()->click();
        QTRY_COMPARE(m_grid->Model()->rowCount(), 5);
        // Clearing the filters also puts the staged filter back on segment 2, all.
        QCOMPARE(m_grid->StagedFilterSegmentedButton()->SelectedSegmentIndex(), 2);
    }

    // The search and the date filters compare with the text a cell shows,
    // whatever the stored type, letters in any case, accented ones too.
    void searchAndDatesMatchTheShownText_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        // k2's account starts with U+212A, the Kelvin sign, whose lower case is the ASCII k. Both
        // k1 and k2 therefore match kEL.
        QTest::newRow("ascii any case") << "" << "kEL" << QStringList({"k1", "k2"});
        QTest::newRow("accented text, plain typed") << "" << "societ" << QStringList({"s1"});
        QTest::newRow("accented typed") << "" << "SOCIETÀ" << QStringList({"s1"});
        QTest::newRow("accented typed, other case") << "" << "società" << QStringList({"s1"});
        // n1's transaction id is stored as the integer 12345, and the search finds it through its
        // shown digits.
        QTest::newRow("number as text") << "" << "234" << QStringList({"n1"});
        // The search also reaches the note: n1's "second call" matches "Second" in another case.
        QTest::newRow("note") << "" << "Second" << QStringList({"n1"});
        QTest::newRow("not found") << "" << "zz" << QStringList();
        // k1 stores 2091 as an integer, k2 as a string and n1 as a double. All three show 2091 and
        // match, while s1's "02091" does not.
        QTest::newRow("year as number, text, decimal") << "2091" << "" << QStringList({"k1", "k2", "n1"});
        // s1 stores the year as the string "02091", so only the padded filter finds it.
        QTest::newRow("year with a leading zero") << "02091" << "" << QStringList({"s1"});
        QTest::newRow("year and text") << "2091" << "kel" << QStringList({"k1", "k2"});
        // Full-width digits in the year filter match nothing.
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
        // Replaces the whole document with these four rows, so the fixture's a0 to a4 play no part
        // here.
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
        // a0's number is 0, and with _lastSync at 100 the panel reports it as synced.
        QCOMPARE(m_window->RowDetail()->RowNumberLabel()->text(), QStringLiteral("0"));
        QCOMPARE(m_window->RowDetail()->isSyncedLabel()->text(), QStringLiteral("Yes"));
        auto* sel = m_grid->DataViewListBox()->selectionModel();
        // Adding a2 to the selection makes two selected rows. The sums then cover only them (100 +
        // 200 = 300, 122 + 200 = 322), and the detail panel empties.
        sel->select(m_grid->Model()->index(RowOf(m_grid, "a2"), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(m_grid->AmountSum()->text(), Fixture::Num("300.00"));
        QCOMPARE(m_grid->TotalSum()->text(), Fixture::Num("322.00"));
        QVERIFY(!m_window->RowDetail()->HasRow());
        QVERIFY(m_window->RowDetail()->RowId().isEmpty());
    }

    // A refill keeps selected what it lists again; the detail follows.
    void aRefillKeepsTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("year"); // the year filter of the refill
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none") << QStringList() << "" << QStringList();
        QTest::newRow("one") << QStringList{"a2"} << "" << QStringList{"a2"};
        // a2 is in 2091, so the 2090 filter drops it and nothing remains selected.
        QTest::newRow("one filtered out") << QStringList{"a2"} << "2090" << QStringList();
        QTest::newRow("several, with a gap") << QStringList{"a0", "a1", "a3"} << "" << QStringList{"a0", "a1", "a3"};
        // a2 falls out under the 2090 filter, while a0 and a4 stay listed and selected.
        QTest::newRow("several, some filtered out") << QStringList{"a0", "a2", "a4"} << "2090"
                                                    << QStringList{"a0", "a4"};
    }
    void aRefillKeepsTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, year);
        QFETCH(QStringList, kept);
        auto* sel = m_grid->DataViewListBox()->selectionModel();
        sel->clearSelection();
        for (const QString& id : selected)
            sel->select(m_grid->Model()->index(RowOf(m_grid, qPrintable(id)), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_grid->YearSearchTextField()->setText(year);
        m_grid->DataViewListBoxRowsPresent();
        QStringList now;
        // The selection is read back by row tag and sorted, so the order in which rows were
        // selected does not matter.
        for (int r : m_grid->SelectedListRows())
            now << Json::ToQString(m_grid->Model()->RowTag(r));
        now.sort();
        QCOMPARE(now, kept);
        // The detail shows a row only when exactly one stays selected.
        QCOMPARE(m_window->RowDetail()->RowId(), kept.size() == 1 ? kept.front() : QString());
    }

    void newRowIgnoresFiltersOnce()
    {
        // No fixture row is from 1999, so the filtered list is empty.
        m_grid->YearSearchTextField()->setText("1999");
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 0);
        QAction add;
        add.setObjectName("AddRowButton");
        // The toolbar dispatches on the action's object name, so a bare QAction named like the
        // button is enough to press it.
        m_window->MainToolBar1_Pressed(&add);
        QCOMPARE(m_grid->Model()->rowCount(), 1);
        const std::string id = m_grid->Model()->RowTag(0);
        const Json::object* r = DataLayer::RowFind("actual", id);
        QVERIFY(r);
        // The next free number after 0 to 4, the year taken from today's date, and no _lastSync,
        // since the row has never been synced.
        QCOMPARE(Json::ReadInt(*r, "number", -1), int64_t(5));
        QCOMPARE(Json::ReadInt(*r, "year", 0), int64_t(QDate::currentDate().year()));
        QVERIFY(!r->contains("_lastSync"));
        QCOMPARE(m_window->RowDetail()->RowId(), Json::ToQString(id));
        QCOMPARE(m_window->RowDetail()->RowNumberLabel()->text(), QStringLiteral("5"));
        // The next refill lists everything, the one after filters again.
        m_grid->DataViewListBoxRowsPresent();
        // This refill lists all six rows despite the 1999 filter; the next one applies the filter
        // again.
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
        // b0 leaves the budget list once it is converted.
        QCOMPARE(m_grid->Model()->rowCount(), 0);
        const Json::object* father = DataLayer::RowFind("budget", "b0");
        QVERIFY(Json::ReadBool(*father, "converted", false));
        // Conversion clears the father's stage, which was true in the fixture.
        QVERIFY(!Json::ReadBool(*father, "stage", true));
        QCOMPARE(Json::ReadString(*father, "childtopic"), QStringLiteral("prospect"));
        const std::string childId(Json::ReadStringView(*father, "childrowid"));
        const Json::object* child = DataLayer::RowFind("prospect", childId);
        QVERIFY(child);
        QCOMPARE(Json::ReadInt(*child, "number", 0), int64_t(1));
        QCOMPARE(Json::ReadString(*child, "note"), QStringLiteral("budget note"));
        QCOMPARE(Json::FindArray(*child, "attachments")->size(), size_t(2));
        const Json::array& actions = *Json::FindArray(*child, "actions");
        // The child holds b0's one action plus an appended, completed action owned by System.
        QCOMPARE(actions.size(), size_t(2));
        QCOMPARE(Json::ReadString(actions[1].as_object(), "description"), QStringLiteral("Converted from Budget"));
        QCOMPARE(Json::ReadString(actions[1].as_object(), "owner"), QStringLiteral("System"));
        QVERIFY(Json::ReadBool(actions[1].as_object(), "completed", false));
        // The father and the child each count once as changed.
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(2));

        // The child, selected in its topic, shows its history and undoes.
        m_window->TopicSelectByName("prospect");
        m_grid->SelectListRow(RowOf(m_grid, childId.c_str()));
        RowDetailContainer* detail = m_window->RowDetail();
        QVERIFY(!detail->UndoConvertButton()->isHidden());
        QVERIFY(!detail->HistoryElementBudget()->isHidden());
        QVERIFY(detail->HistoryElementOrder()->isHidden());
        QCOMPARE(detail->HistoryElementBudget()->AmountLabel()->text(), Fixture::Num("300.00"));
        detail->UndoConvertButton()->click();
        // Undo removes the child and records its id under _deleted_prospect, which gives a deleted
        // count of 1.
        QVERIFY(!DataLayer::RowFind("prospect", childId));
        const Json::object* deleted = Json::FindObject(DataLayer::Persistence(), "_deleted_prospect");
        QVERIFY(deleted && deleted->contains(childId));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(1));
        father = DataLayer::RowFind("budget", "b0");
        // Every link key is removed from the father, not only "converted".
        for (const char* k : {"converted", "childrowid", "childtopic", "childconvertedon"})
            QVERIFY2(!father->contains(k), k);
        m_window->TopicSelectByName("budget");
        QCOMPARE(ListedIds(m_grid), QStringList({"b0"}));
    }

    void conversionRefusals()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        // Nothing is selected after init, so the first conversion is refused.
        m_grid->RowConvert();
        QCOMPARE(dialogs.messages.takeFirst(), QStringLiteral("You must select one or more rows"));
        // List row 0 of the actual topic; actual rows cannot be converted.
        m_grid->SelectListRow(0);
        m_grid->RowConvert();
        QCOMPARE(dialogs.messages.takeFirst(), QStringLiteral("Cannot convert Actual rows"));
        // Three orders become actual rows 13, 14, 15 in list order.
        m_window->TopicSelectByName("order");
        m_grid->DataViewListBox()->selectAll();
        m_grid->RowConvert();
        std::vector<int64_t> numbers;
        // Children are found in the actual topic by their fatherrowid field.
        for (const auto& kv : Quillmont::TopicItemsGet("actual"))
            if (kv.value().as_object().contains("fatherrowid"))
                numbers.push_back(Json::ReadInt(kv.value().as_object(), "number", 0));
        // The two orders give two children, numbered 5 and 6, following the actual rows' 0 to 4.
        QCOMPARE(numbers, (std::vector<int64_t>{5, 6}));
        // A child whose father is gone stays.
        m_window->TopicSelectByName("actual");
        // Removes o0 directly from the order topic, so its child in actual has no father any more.
        Json::EraseStable(Quillmont::TopicItemsGet("order"), "o0");
        m_grid->DataViewListBoxRowsPresent();
        m_grid->DataViewListBox()->selectAll();
        // Undo over the whole list: o1's child is removed, while o0's child stays with a single
        // message. That leaves six rows, the five fixture rows and the orphan.
        m_grid->RowConvertUndo();
        QCOMPARE(dialogs.messages, QStringList({"Father row no more present, undo conversion is not possible"}));
        QCOMPARE(m_grid->Model()->rowCount(), 6);
    }

    // Calendar arithmetic on the cash date, never a day its month lacks:
    // steps cap the day at the month's end; Set caps it too.
    void multiUpdate_data()
    {
        constexpr int none = INT_MIN; // the field left empty
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("years");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<QList<int>>("to");
        // Operation 0 adds, 1 subtracts and 2 sets the given figures on the year, month and day.
        QTest::newRow("add month over year end") << 0 << none << 1 << none << QList<int>{2024, 12, 15}
                                                 << QList<int>{2025, 1, 15};
        QTest::newRow("add month into a leap February") << 0 << none << 1 << none << QList<int>{2024, 1, 31}
                                                        << QList<int>{2024, 2, 29};
        QTest::newRow("add month caps 31 in April") << 0 << none << 1 << none << QList<int>{2024, 3, 31}
                                                    << QList<int>{2024, 4, 30};
        QTest::newRow("add day") << 0 << none << none << 1 << QList<int>{2024, 12, 31} << QList<int>{2025, 1, 1};
        QTest::newRow("add month and day") << 0 << none << 1 << 1 << QList<int>{2024, 1, 31}
                                           << QList<int>{2024, 3, 1};
        QTest::newRow("add a negative year") << 0 << -1 << none << none << QList<int>{2024, 2, 29}
                                             << QList<int>{2023, 2, 28};
        QTest::newRow("add a year to a leap day") << 0 << 1 << none << none << QList<int>{2024, 2, 29}
                                                  << QList<int>{2025, 2, 28};
        QTest::newRow("add ten thousand days") << 0 << none << none << 10000 << QList<int>{2024, 1, 1}
                                               << QList<int>{2051, 5, 19};
        // Fourteen months from 31 January 2024 reach 31 March 2025, and March has a 31st, so the
        // day is kept.
        QTest::newRow("add 14 months") << 0 << none << 14 << none << QList<int>{2024, 1, 31}
                                       << QList<int>{2025, 3, 31};
        QTest::newRow("subtract day") << 1 << none << none << 1 << QList<int>{2024, 3, 1} << QList<int>{2024, 2, 29};
        QTest::newRow("subtract month") << 1 << none << 1 << none << QList<int>{2024, 3, 31}
                                        << QList<int>{2024, 2, 29};
        // Subtracting -2 months adds two: 31 December 2024 becomes February 2025, capped to the
        // 28th.
        QTest::newRow("subtract a negative month") << 1 << none << -2 << none << QList<int>{2024, 12, 31}
                                                   << QList<int>{2025, 2, 28};
        QTest::newRow("set month 2 caps the day") << 2 << none << 2 << none << QList<int>{2023, 3, 31}
                                                  << QList<int>{2023, 2, 28};
        // Set month 4 and day 31: April has only 30 days, so the day becomes 30.
        QTest::newRow("set day 31 in April") << 2 << none << 4 << 31 << QList<int>{2024, 1, 15}
                                             << QList<int>{2024, 4, 30};
        QTest::newRow("set year off a leap day") << 2 << 2023 << none << none << QList<int>{2024, 2, 29}
                                                 << QList<int>{2023, 2, 28};
        // With no figure given, nothing moves, and even the stored 31 April stays as it is.
        QTest::newRow("nothing to move") << 0 << none << none << none << QList<int>{2024, 4, 31}
                                         << QList<int>{2024, 4, 31};
    }
    void multiUpdate()
    {
        QFETCH(int, operation);
        QFETCH(int, years);
        QFETCH(int, months);
        QFETCH(int, days);
        QFETCH(QList<int>, from);
        QFETCH(QList<int>, to);
        // The year is stored as text here; the assertions below check that the update reads it and
        // writes back an integer.
        Json::object* r = DataLayer::RowFind("actual", "a2");
        (*r)["year"] = Json::FromQString(QString::number(from[0])); // held as text
        (*r)["month"] = from[1];
        (*r)["day"] = from[2];
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        MultiUpdateValues v;
        v.operation = operation;
        // INT_MIN marks a field left empty, and that value of MultiUpdateValues stays unset.
        if (years != INT_MIN)
            v.years = years;
        if (months != INT_MIN)
            v.months = months;
        if (days != INT_MIN)
            v.days = days;
        // An amount of 1000 with a2's VAT of 0 gives a total of exactly 1000.
        v.amount = 1000;
        // The trailing space checks that the account is trimmed when written.
        v.account = QStringLiteral("new acct ");
        m_grid->RowMultiUpdate(v);
        QVERIFY2(ScriptedDialogs::Instance().messages.isEmpty(),
                 qPrintable(ScriptedDialogs::Instance().messages.join('|')));
        r = DataLayer::RowFind("actual", "a2");
        QCOMPARE(QList<int>({int(Json::ReadInt(*r, "year", 0)), int(Json::ReadInt(*r, "month", 0)),
                             int(Json::ReadInt(*r, "day", 0))}),
                 to);
        QVERIFY(Json::Find(*r, "year")->is_int64());
        QCOMPARE(Json::ReadString(*r, "account"), QStringLiteral("new acct")); // trimmed
        QCOMPARE(Json::ReadDouble(*r, "total", 0), 1000.0);
        QCOMPARE(Json::ReadInt(*r, "_lastSync", 0), int64_t(-1));
        // Only the selected row changed.
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
    }

    // Values that do not read, figures out of range and dates leaving the
    // years 1 to 9999 are refused before any row changes.
    void multiUpdateRefusals_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<qlonglong>("years");
        QTest::addColumn<qlonglong>("days");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        // With no figures and no problem given, the test supplies "soon" as the date text, which
        // cannot be read.
        QTest::newRow("unreadable date") << 0 << 0LL << 0LL << "" << "\"soon\" is not a valid date";
        // A problem the dialog already found is shown as the message itself.
        QTest::newRow("told by the dialog") << 0 << 0LL << 0LL << "Day: \"x\" is not a whole number"
                                            << "Day: \"x\" is not a whole number";
        // a0's 2090 plus 9999 years is 12089, past 9999, so the whole update is refused.
        QTest::newRow("past the year 9999") << 0 << 9999LL << 0LL << "" << "Year: \"12089\" is not a whole number";
        // Subtracting 3652059 days takes the selected dates before the year 1, and the message
        // names the resulting year.
        QTest::newRow("before the year 1") << 1 << 0LL << 3652059LL << "" << "Year: \"-7909\" is not a whole number";
    }
    void multiUpdateRefusals()
    {
        QFETCH(int, operation);
        QFETCH(qlonglong, years);
        QFETCH(qlonglong, days);
        QFETCH(QString, problem);
        QFETCH(QString, message);
        // All five rows are selected, and a0's amount is checked afterwards to be still 100.
        m_grid->DataViewListBox()->selectAll();
        MultiUpdateValues v;
        v.operation = operation;
        if (years)
            v.years = years;
        if (days)
            v.days = days;
        v.problem = problem;
        if (!years && !days && problem.isEmpty()) {
            v.dateText = QStringLiteral("soon");
        }
        v.amount = 5;
        m_grid->RowMultiUpdate(v);
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY2(ScriptedDialogs::Instance().messages[0].startsWith(message),
                 qPrintable(ScriptedDialogs::Instance().messages[0]));
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "amount", 0), 100.0);
    }

    // A multiple update that would move a cash date out of the years 1 to
    // 9999 is refused at OK: the dialog stays open with what was typed, and
    // no row changes; corrected, it goes through.
    void multiUpdateRefusedAtOkKeepsTheDialog()
    {
        m_grid->DataViewListBox()->selectAll();
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        w->show();
        // Segment 0 adds the typed figures.
        w->AddSubSetSegmentedButton()->Press(0);
        QTest::keyClicks(w->YearTextField(), "8000");
        QTest::keyClicks(w->AccountTextField(), "Moved");
        QTest::keyClicks(w->AmountTextField(), "5");
        // 2090 + 8000 = 10090, past 9999, so OK is refused.
        w->OkButton()->click();
        auto& dialogs = ScriptedDialogs::Instance();
        QCOMPARE(dialogs.messages, QStringList({"Year: \"10090\" is not a whole number between 1 and 9999."}));
        QVERIFY(!w->OkButtonPressed());
        QVERIFY(w->isVisible());
        QCOMPARE(w->YearTextField()->text(), QStringLiteral("8000"));
        QCOMPARE(w->AccountTextField()->text(), QStringLiteral("Moved"));
        QCOMPARE(w->AmountTextField()->text(), QStringLiteral("5"));
        QVERIFY(!DataLayer::PersistenceDirty());

        // 2090 - 90 = 2000, which is in range.
        w->YearTextField()->setText("-90");
        w->OkButton()->click();
        // This time OK is accepted, and the message count is still the one from the earlier
        // refusal.
        QVERIFY(w->OkButtonPressed());
        QCOMPARE(dialogs.messages.size(), 1);
        // The dialog only collects the values; the grid applies them.
        m_grid->RowMultiUpdate(w->Values());
        const Json::object* a0 = DataLayer::RowFind("actual", "a0");
        QCOMPARE(Json::ReadInt(*a0, "year", 0), int64_t(2000));
        QCOMPARE(Json::ReadString(*a0, "account"), QStringLiteral("Moved"));
        QCOMPARE(Json::ReadDouble(*a0, "amount", 0), 5.0);
    }

    void dateStepping_data()
    {
        QTest::addColumn<QStringList>("dmy");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        // The fields are day, month and year, all as texts. Direction -1 clicks the previous
        // button.
        QTest::newRow("1 Mar 2024 back") << QStringList{"1", "3", "2024"} << -1 << QStringList{"29", "2", "2024"};
        QTest::newRow("1 Mar 2023 back") << QStringList{"1", "3", "2023"} << -1 << QStringList{"28", "2", "2023"};
        QTest::newRow("1 Jan back") << QStringList{"1", "1", "2024"} << -1 << QStringList{"31", "12", "2023"};
        QTest::newRow("31 Dec forward") << QStringList{"31", "12", "2024"} << 1 << QStringList{"1", "1", "2025"};
        // 31 February is no date. Stepping back gives the month's last day, the 29th in 2024, and
        // stepping forward gives 1 March.
        QTest::newRow("31 Feb back") << QStringList{"31", "2", "2024"} << -1 << QStringList{"29", "2", "2024"};
        QTest::newRow("31 Feb forward") << QStringList{"31", "2", "2024"} << 1 << QStringList{"1", "3", "2024"};
        QTest::newRow("month back") << QStringList{"", "1", "2024"} << -1 << QStringList{"", "12", "2023"};
        // The stepped month is written without its padding: 03 back gives 2.
        QTest::newRow("month 03 back") << QStringList{"", "03", "2024"} << -1 << QStringList{"", "2", "2024"};
        QTest::newRow("year forward") << QStringList{"", "", "2024"} << 1 << QStringList{"", "", "2025"};
        // A day without a month and year cannot step, so the fields stay as they were.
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

    // Delete, Split, Convert and Multi update act on what is selected in the
    // shown topic, never on a position remembered from an earlier edit.
    void commandsWithNothingSelected_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("delete") << "DeleteButton";
        QTest::newRow("split") << "SplitButton";
        QTest::newRow("convert") << "ConvertButton";
        QTest::newRow("multi update") << "MultiUpdateButton";
    }
    void commandsWithNothingSelected()
    {
        QFETCH(QString, button);
        // A cell of list row 1 edited in "order", then "budget" is shown.
        m_window->TopicSelectByName("order");
        // Edits the account (column 5) of list row 1 in the order topic, which leaves that row and
        // cell as the last edit.
        m_grid->RowUpdate(1, 5, QStringLiteral("Edited"));
        m_window->TopicSelectByName("budget");
        // Nothing is selected in the budget list when the command is pressed.
        m_grid->DataViewListBox()->clearSelection();
        DataLayer::SetPersistenceDirty(false);
        DataLayer::SetDataChangedLocallyCount(0);
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        QAction item;
        item.setObjectName(button);
        m_window->MainToolBar1_Pressed(&item);
        // All four commands give the same refusal and ask no question.
        QCOMPARE(dialogs.messages, QStringList({"You must select one row"}));
        QVERIFY(dialogs.questions.isEmpty());
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(ListedIds(m_grid), QStringList({"b0"}));
    }

    // The delete confirmation names the rows it is about, and Return keeps them.
    void deleteConfirmationNamesTheRows()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        auto* sel = m_grid->DataViewListBox()->selectionModel();
        sel->select(m_grid->Model()->index(RowOf(m_grid, "a0"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(m_grid->Model()->index(RowOf(m_grid, "a4"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QAction del;
        del.setObjectName("DeleteButton");
        // askAnswers is a queue of scripted replies, and false answers the question with Cancel.
        dialogs.askAnswers.enqueue(false);
        m_window->MainToolBar1_Pressed(&del);
        QCOMPARE(dialogs.questions.size(), 1);
        const Dialogs::Question q = dialogs.questions.first();
        QVERIFY(q.cancelIsDefault && q.cancelVisible);
        QCOMPARE(q.actionCaption, QStringLiteral("Delete"));
        QVERIFY(q.cancelCaption.isEmpty()); // the platform's own Cancel, in the user's language
        QVERIFY2(q.message.startsWith("Do you want to delete selected row(s) ?"), qPrintable(q.message));
        // The rows are named after the blank line, one per line: #number, date, account and
        // amount, each separated by three spaces.
        const QStringList named = q.message.section("\n\n", 1).split('\n');
        QCOMPARE(named, QStringList({"#0   " + Utils::DateShow(QDate(2090, 1, 10)) + "   Rent   " + Fixture::Num("100.00"),
                                     "#4   " + Utils::DateShow(QDate(2090, 12, 31)) + "   Taxes   "
                                         + Fixture::Num("-1,234.50")}));
        // Cancel: nothing goes.
        QCOMPARE(ListedIds(m_grid), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        QVERIFY(!DataLayer::PersistenceDirty());
        // The action button: exactly the named rows go, the detail is empty.
        dialogs.askAnswers.enqueue(true);
        m_window->MainToolBar1_Pressed(&del);
        // a0 and a4 are gone, and a4's id is listed under _deleted_actual.
        QCOMPARE(ListedIds(m_grid), QStringList({"a1", "a2", "a3"}));
        QVERIFY(Json::FindObject(DataLayer::Persistence(), "_deleted_actual")->contains("a4"));
        QVERIFY(!m_window->RowDetail()->HasRow());

        // Many rows: ten named, the rest counted.
        Json::object& actual = Quillmont::TopicItemsGet("actual");
        // Twelve more rows make fifteen selected: ten are named, and the remaining 15 - 10 = 5 are
        // counted.
        for (int i = 0; i < 12; ++i)
            actual["x" + std::to_string(i)] = Row(10 + i, 2090, 1, 1, 1, 0, false, "Many");
        m_grid->DataViewListBoxRowsPresent();
        m_grid->DataViewListBox()->selectAll();
        dialogs.askAnswers.enqueue(false);
        m_window->MainToolBar1_Pressed(&del);
        const QStringList lines = dialogs.questions.last().message.section("\n\n", 1).split('\n');
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.last(), QStringLiteral("... and 5 more"));

        // Renumbering orders by cash date and needs no selection.
        QAction renumber;
        renumber.setObjectName("RowRenumberButton");
        m_window->MainToolBar1_Pressed(&renumber);
        // Renumbering follows year, month and day. The twelve x rows of 1 January 2090 take 0 to
        // 11, so a1, on 28 February 2090, gets 12.
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a1"), "number", -1), int64_t(12));
    }

    // Entering and leaving cells (Escape, Tab, Return, a click on another
    // cell) without typing writes and marks nothing, byte for byte; amounts
    // and VAT show every decimal they hold.
    void lookingAtCellsWritesNothing()
    {
        // a0 is given a VAT and an amount with more decimals, and an account and reference with
        // outer spaces. Any rewrite would round or trim these, so an accidental write would show
        // up.
        Json::object* a0 = DataLayer::RowFind("actual", "a0");
        (*a0)["vat"] = 7.5;
        (*a0)["amount"] = 1075.545;
        (*a0)["total"] = 1156.21;
        (*a0)["account"] = "Rent ";
        (*a0)["reference"] = " R-1";
        (*DataLayer::RowFind("actual", "a1"))["amount"] = "twelve"; // ill-typed
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(Cell(m_grid, "a0", 9), Fixture::Num("1,075.545"));
        QCOMPARE(Cell(m_grid, "a0", 10), Fixture::Num("7.5"));
        // An amount stored as a word is shown as stored.
        QCOMPARE(Cell(m_grid, "a1", 9), QStringLiteral("twelve"));
        const std::string before = Json::WriteCompact(DataLayer::Persistence());

        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTableView* list = m_grid->DataViewListBox();
        auto openEditor = [list] { return Fixture::OpenEditor(list); };
        for (const char* id : {"a0", "a1"}) {
            // The writable columns; the stage box (4), the number (0) and the total (11) are not
            // opened.
            for (int column : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
                // Each cell is left in three ways, and none of them may write anything.
                for (int key : {int(Qt::Key_Escape), int(Qt::Key_Tab), int(Qt::Key_Return)}) {
                    m_grid->EditCell(RowOf(m_grid, id), column);
                    QLineEdit* editor = openEditor();
                    QVERIFY2(editor, qPrintable(QString("%1 %2").arg(id).arg(column)));
                    QTest::keyClick(editor, Qt::Key(key));
                    QCoreApplication::processEvents();
                }
            }
            // A click on a cell opens it; a click on another leaves it.
            const QRect cell = list->visualRect(m_grid->Model()->index(RowOf(m_grid, id), 9));
            // A click opens a cell's editor; clicking the reference cell of the same row then
            // moves the editor there.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(openEditor());
            const QRect other = list->visualRect(m_grid->Model()->index(RowOf(m_grid, id), 6));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, other.center());
            QVERIFY(openEditor());
            QTest::keyClick(openEditor(), Qt::Key_Escape);
            // Selecting the row shows it in the detail panel and the actions grid.
            m_grid->SelectListRow(RowOf(m_grid, id));
            QCoreApplication::processEvents();
        }
        // A byte-for-byte comparison of the compact JSON against the snapshot taken before.
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QVERIFY2(ScriptedDialogs::Instance().messages.isEmpty(),
                 qPrintable(ScriptedDialogs::Instance().messages.join('|')));

        // What is typed is written: the shown amount with a digit more.
        m_grid->EditCell(RowOf(m_grid, "a0"), 9);
        QLineEdit* editor = openEditor();
        QVERIFY(editor);
        // Moves the cursor to the end without selecting, so the typed 1 is appended: 1075.545
        // becomes 1075.5451.
        editor->end(false);
        QTest::keyClicks(editor, "1");
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "amount", 0), 1075.5451);
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), int64_t(-1));
        // Only the typed cell is written, so the account keeps its trailing space.
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a0"), "account"), QStringLiteral("Rent "));
    }

    // The row detail panel and the actions grid follow every refill: they
    // show the selected row as it is now, or nothing.
    void detailFollowsEveryRefill_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("shown"); // the row shown afterwards, "" none
        QTest::newRow("refill") << "refill" << "b0";
        QTest::newRow("multiple update") << "multi" << "b0";
        QTest::newRow("renumber") << "renumber" << "b0";
        // Conversion takes b0 out of the budget list, so the detail has nothing left to show.
        QTest::newRow("convert") << "convert" << "";
        QTest::newRow("delete") << "delete" << "";
        QTest::newRow("topic switch") << "topic" << "";
        QTest::newRow("sync refill") << "sync" << "b0";
        QTest::newRow("row gone in a refill") << "gone" << "";
        QTest::newRow("undo") << "undo" << "";
    }
    void detailFollowsEveryRefill()
    {
        QFETCH(QString, operation);
        QFETCH(QString, shown);
        m_window->TopicSelectByName("budget");
        m_grid->SelectListRow(RowOf(m_grid, "b0"));
        RowDetailContainer* detail = m_window->RowDetail();
        QCOMPARE(detail->RowId(), QStringLiteral("b0"));
        QCOMPARE(detail->NoteTextArea()->toPlainText(), QStringLiteral("budget note"));
        QCOMPARE(m_window->ActionsDataView()->DataViewListBox()->model()->rowCount(), 1);
        // The row changes behind the panel's back (as a sync does).
        (*DataLayer::RowFind("budget", "b0"))["note"] = "new note";
        (*DataLayer::RowFind("budget", "b0"))["number"] = 9;
        auto& dialogs = ScriptedDialogs::Instance();
        if (operation == "refill") {
            m_grid->DataViewListBoxRowsPresent();
        } else if (operation == "multi") {
            MultiUpdateValues v;
            v.reference = QStringLiteral("changed");
            m_grid->RowMultiUpdate(v);
        } else if (operation == "renumber") {
            m_grid->RowReNumber();
        } else if (operation == "convert") {
            m_grid->RowConvert();
        } else if (operation == "delete") {
            m_grid->SeletectedRowsDelete();
        } else if (operation == "topic") {
            m_window->TopicSelectByName("order");
        } else if (operation == "sync") {
            // Tells the window that the budget topic's rows changed, without a user action.
            OperationsWindow::TopicRowsChanged("budget");
        } else if (operation == "gone") {
            Json::EraseStable(Quillmont::TopicItemsGet("budget"), "b0");
            m_grid->DataViewListBoxRowsPresent();
        } else if (operation == "undo") {
            // Converts b0, opens the child in the prospect topic and undoes the conversion from
            // there.
            m_grid->RowConvert();
            m_window->TopicSelectByName("prospect");
            m_grid->SelectListRow(0);
            QVERIFY(detail->HasRow());
            m_grid->RowConvertUndo();
        }
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('|')));
        ActionsDataViewContainer* actions = m_window->ActionsDataView();
        if (shown.isEmpty()) {
            QVERIFY(!detail->HasRow());
            QVERIFY(detail->RowId().isEmpty());
            QVERIFY(!detail->NoteTextArea()->isEnabled());
            QVERIFY(detail->NoteTextArea()->toPlainText().isEmpty());
            QCOMPARE(actions->DataViewListBox()->model()->rowCount(), 0);
            QVERIFY(!actions->ActionAddButton()->isEnabled());
        } else {
            QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(shown)}));
            QCOMPARE(detail->RowId(), shown);
            QCOMPARE(detail->NoteTextArea()->toPlainText(), QStringLiteral("new note"));
            // Renumbering writes 0 over the 9 set above, since b0 is the only budget row; the
            // other operations keep 9.
            QCOMPARE(detail->RowNumberLabel()->text(), operation == "renumber" ? QStringLiteral("0") : QStringLiteral("9"));
            QCOMPARE(actions->RowId(), shown);
            QCOMPARE(actions->DataViewListBox()->model()->rowCount(), 1);
        }
    }

    // A note typed while a refill runs lands in the row it was typed for.
    void noteSurvivesARefill()
    {
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(note, &in);
        note->insertPlainText("typed");
        // A refill runs in the middle of the typing, and the typing then goes on.
        m_grid->DataViewListBoxRowsPresent();
        note->insertPlainText(" on");
        // The selection moves to another row, then the note loses the focus.
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(note, &out);
        // Both parts of the text go to a2, the row they were typed for.
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a2"), "note"), QStringLiteral("typed on"));
        QVERIFY(!DataLayer::RowFind("actual", "a0")->contains("note"));
        // a0 got neither a note nor a lastedit field.
        QVERIFY(!DataLayer::RowFind("actual", "a0")->contains("lastedit"));
    }

    // A click on a column header sorts by it, ascending first, then each
    // click turns the order, with the arrow showing it.
    void headerClicksToggleTheSort()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QHeaderView* header = m_grid->DataViewListBox()->horizontalHeader();
        // Clicks the middle of a header section, at half the header's height.
        auto click = [&](int column) {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        };
        click(9); // amount
        QCOMPARE(header->sortIndicatorSection(), 9);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Ascending amounts: -1234.5, -50, 0, 100, 200.
        QCOMPARE(ListedIds(m_grid), QStringList({"a4", "a1", "a3", "a0", "a2"}));
        click(9);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ListedIds(m_grid), QStringList({"a2", "a0", "a3", "a1", "a4"}));
        click(9);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(ListedIds(m_grid).first(), QStringLiteral("a4"));
        click(5); // another column starts ascending
        QCOMPARE(header->sortIndicatorSection(), 5);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Accounts in alphabetical order: Consulting, Misc, Rent, Salary, Taxes.
        QCOMPARE(ListedIds(m_grid), QStringList({"a2", "a3", "a0", "a1", "a4"}));
        click(5);
        QCOMPARE(ListedIds(m_grid), QStringList({"a4", "a1", "a0", "a3", "a2"}));
        // Sorting only reorders the view and writes nothing to the document.
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Suggestions go with the cell they were offered for: Escape, leaving
    // the cell, a topic switch or a refill close them, and a pick writes
    // only into that cell.
    void suggestionsBelongToTheirCell_data()
    {
        QTest::addColumn<QString>("closer");
        QTest::newRow("escape") << "escape";
        QTest::newRow("tab") << "tab";
        QTest::newRow("click elsewhere") << "click";
        QTest::newRow("topic switch") << "topic";
        QTest::newRow("refill") << "refill";
        QTest::newRow("pick") << "pick";
    }
    void suggestionsBelongToTheirCell()
    {
        QFETCH(QString, closer);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTableView* list = m_grid->DataViewListBox();
        SegmentedButton* strip = m_grid->SuggestionsSegmentedButton();
        m_grid->EditCell(RowOf(m_grid, "a3"), 5);
        QLineEdit* editor = Fixture::OpenEditor(list);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "con");
        QVERIFY(!strip->isHidden());
        QCOMPARE(m_grid->possibleValues(), QStringList({"CONSULTING"}));
        // Another row is selected meanwhile: the pick still belongs to a3.
        list->selectionModel()->select(m_grid->Model()->index(RowOf(m_grid, "a0"), 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Each closer in turn; "pick" presses the strip's first segment with the mouse.
        if (closer == "escape")
            QTest::keyClick(editor, Qt::Key_Escape);
        else if (closer == "tab")
            QTest::keyClick(editor, Qt::Key_Tab);
        else if (closer == "click")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(m_grid->Model()->index(RowOf(m_grid, "a1"), 7)).center());
        else if (closer == "topic")
            m_window->TopicSelectByName("order");
        else if (closer == "refill")
            m_grid->DataViewListBoxRowsPresent();
        else
            QTest::mouseClick(strip->Segment(0), Qt::LeftButton);
        // QTRY_VERIFY waits, since some closers act through queued events.
        QTRY_VERIFY(strip->isHidden());
        const QString a3 = Json::ReadString(*DataLayer::RowFind("actual", "a3"), "account");
        if (closer == "pick")
            QCOMPARE(a3, QStringLiteral("CONSULTING"));
        else if (closer == "tab" || closer == "click")
            QCOMPARE(a3, QStringLiteral("con")); // what was typed
        // The other rows keep the fixture's 100, whichever closer was used.
        for (const char* id : {"a0", "a1", "a2", "a4"})
            QVERIFY2(Json::ReadDouble(*DataLayer::RowFind("actual", id), "_lastSync", 0) == 100.0, id);
        // A pick after the cell has gone writes nowhere.
        m_grid->SuggestionsSegmentedButton_Pressed(0);
        // A pick pressed after the cell has gone writes nowhere.
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a3"), "account"), a3);
        QVERIFY(strip->isHidden());
    }

    void splitMakesASeries()
    {
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        m_grid->RowSplit(3, 4, true, false);
        const Json::object& actual = Quillmont::TopicItemsGet("actual");
        // Two copies join the five rows.
        QCOMPARE(actual.size(), size_t(7));
        // a3 moves from 3 to 5 to make room for the copies 3 and 4.
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a3"), "number", -1), int64_t(5));
        // 200 / 3 gives 66.67 for each of the first parts.
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a2"), "amount", 0), 66.67);
        QCOMPARE(ScriptedDialogs::Instance().messages, QStringList());
        QStringList months;
        for (const auto& kv : actual) {
            const Json::object& r = kv.value().as_object();
            if (Json::ReadString(r, "account") == QLatin1String("Consulting"))
                months << QString::number(Json::ReadInt(r, "number", 0)) + ":" + QString::number(Json::ReadInt(r, "month", 0));
        }
        // The row keeps month 3, and its copies take months 4 and 5.
        QCOMPARE(months, QStringList({"2:3", "3:4", "4:5"}));
    }

    void splitStepsBothDatesAndLeavesTheRowAlone()
    {
        // a2: number 2, 5 March 2091, amount 200; a3 and a4 follow it.
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        // 10:00 on 5 March 2091 local time, in seconds.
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
            // a3 and a4 have VAT 0, so their total equals their amount.
            QCOMPARE(Json::ReadDouble(*r, "total", -1), Json::ReadDouble(*r, "amount", -2));
        }
        // a4 moves from 4 to 6, two places for the two copies.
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
        // With these arguments the copies keep 200 each. Both the Y/M/D fields and the date step
        // by six months: 5 September 2091, then 5 March 2092.
        QCOMPARE(copies, QStringList({"3:2091-9-5:2091-09-05:200", "4:2092-3-5:2092-03-05:200"}));
        QCOMPARE(m_grid->Model()->rowCount(), 7);

        // A row without a date is given now, an edit that is marked like any
        // other, and the copies are stepped from there.
        LoadDocument();
        // Refills the grid from the reloaded document.
        m_window->TopicSet();
        Json::EraseStable(*DataLayer::RowFind("actual", "a0"), "date");
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        const double before = Utils::Now();
        // A series of two adds one row, which gives six in all.
        m_grid->RowSplit(2, 5, false, true);
        row = DataLayer::RowFind("actual", "a0");
        QVERIFY(Json::ReadDouble(*row, "date", 0) >= before);
        QCOMPARE(Json::ReadInt(*row, "_lastSync", 0), int64_t(-1));
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(6));
        LoadDocument();
        m_window->TopicSet();
        Json::EraseStable(*DataLayer::RowFind("actual", "a0"), "date");
        m_grid->SelectListRow(RowOf(m_grid, "a0"));
        // A full copy of the dateless row, compared after the split.
        const Json::object dateless = *DataLayer::RowFind("actual", "a0");
        // A series of one is the row itself: nothing moves, nothing is
        // written (not even a date for a row without one), nothing is marked.
        m_grid->RowSplit(1, 4, true, false);
        QCOMPARE(Quillmont::TopicItemsGet("actual").size(), size_t(5));
        QVERIFY(*DataLayer::RowFind("actual", "a0") == dateless);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a1"), "number", -1), int64_t(1));
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a1"), "_lastSync", 0), 100.0);
        // A count below 1 is refused with a message.
        m_grid->RowSplit(0, 4, true, false);
        // A count of 0 is refused with a message, and nothing is marked.
        QCOMPARE(ScriptedDialogs::Instance().messages,
                 QStringList({"The number of rows has to be a whole number between 1 and 99999."}));
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // A listener of the change marks that adds rows to the topic moves the
    // topic's rows in memory: the split must not touch its row afterwards.
    void splitSurvivesListenersThatEditTheDocument()
    {
        int added = 0;
        const auto grow = [&added] {
            Json::object& actual = Quillmont::TopicItemsGet("actual");
            for (int i = 0; i < 64; ++i)
                actual["zz" + std::to_string(added++)] = Json::object();
        };
        // Registered on both notifications under this test's name. Each call adds 64 empty rows to
        // the actual topic.
        DataLayer::PersistenceDataChangedLocallyRegister({this, "grow", grow});
        DataLayer::PersistenceDocumentEditedRegister({this, "grow", grow});
        Json::EraseStable(*DataLayer::RowFind("actual", "a4"), "date");
        m_grid->SelectListRow(RowOf(m_grid, "a4")); // the highest number: nothing moves down
        m_grid->RowSplit(3, 4, true, false);
        QVERIFY(added > 0);
        // The row is fetched again after the split, because the growth may have moved the topic's
        // rows in memory.
        const Json::object* row = DataLayer::RowFind("actual", "a4");
        // -1234.5 / 3 = -411.5 exactly, so all three parts are equal.
        QCOMPARE(Json::ReadDouble(*row, "amount", 0), -411.5);
        // a4's date was removed before the split, and the split gave it one.
        QVERIFY(Json::ReadDouble(*row, "date", 0) > 0);
        QCOMPARE(Json::ReadInt(*row, "_lastSync", 0), int64_t(-1));
        QStringList parts;
        for (const auto& kv : Quillmont::TopicItemsGet("actual"))
            if (Json::ReadString(kv.value().as_object(), "account") == QLatin1String("Taxes"))
                parts << QString::number(Json::ReadInt(kv.value().as_object(), "number", 0)) + ":"
                             + QString::number(Json::ReadDouble(kv.value().as_object(), "amount", 0));
        parts.sort();
        QCOMPARE(parts, QStringList({"4:-411.5", "5:-411.5", "6:-411.5"}));
    }

    // The running changed count (the Sync button) agrees with a recount of
    // the document after every row operation, whether the row was counted
    // before or not: new rows, their first edit, copies and conversion
    // children count once, and a counted row that is deleted leaves the count.
    void changedCountAgreesWithTheRecount_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("changedBefore"); // o0 was already changed
        QTest::addColumn<int>("changes");         // the running count afterwards
        QTest::newRow("new row, nothing typed") << "new" << false << 0;
        QTest::newRow("new row, account typed first") << "new account" << false << 1;
        QTest::newRow("new row, amount typed first") << "new amount" << false << 1;
        QTest::newRow("new row, multiple update") << "new multi" << false << 1;
        QTest::newRow("cell edit") << "edit" << false << 1;
        QTest::newRow("cell edit, changed row") << "edit" << true << 1;
        QTest::newRow("multiple update") << "multi" << false << 1;
        QTest::newRow("multiple update, changed row") << "multi" << true << 1;
        // o1 moves down, o0 is divided, two copies follow it.
        QTest::newRow("split") << "split" << false << 4;
        QTest::newRow("split, changed row") << "split" << true << 4;
        QTest::newRow("split, row never sent") << "split unsent" << false << 4;
        QTest::newRow("conversion") << "convert" << false << 2;
        QTest::newRow("conversion, changed row") << "convert" << true << 2;
        // The father still counts as changed, while the child was removed.
        QTest::newRow("conversion undone") << "convert undo" << false << 1;
        QTest::newRow("conversion undone, changed row") << "convert undo" << true << 1;
        // Deleting o0 takes its mark out of the changed count.
        QTest::newRow("delete") << "delete" << false << 0;
        QTest::newRow("delete, changed row") << "delete" << true << 0;
    }
    void changedCountAgreesWithTheRecount()
    {
        QFETCH(QString, operation);
        QFETCH(bool, changedBefore);
        QFETCH(int, changes);
        m_window->TopicSelectByName("order");
        if (operation == "split unsent")
            Json::EraseStable(*DataLayer::RowFind("order", "o0"), "_lastSync");
        if (changedBefore)
            DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("order", "o0"));
        // A recount from the document establishes the starting count.
        DataLayer::DataChangedLocallyDetect();
        const int64_t start = DataLayer::DataChangedLocallyCount();
        QCOMPARE(start, int64_t(changedBefore || operation == "split unsent" ? 1 : 0));
        m_grid->SelectListRow(RowOf(m_grid, "o0"));

        auto type = [this](const std::string& id, int column, const QString& text) {
            const int at = m_grid->Model()->IndexOfId(id);
            QVERIFY(at >= 0);
            QVERIFY(m_grid->Model()->setData(m_grid->Model()->index(at, column), text, Qt::EditRole));
        };
        // The only order id that is neither o0 nor o1.
        auto newRowId = [] {
            for (const auto& kv : Quillmont::TopicItemsGet("order"))
                if (kv.key() != "o0" && kv.key() != "o1")
                    return std::string(kv.key());
            return std::string();
        };
        MultiUpdateValues v;
        v.account = QStringLiteral("Supplier");
        if (operation.startsWith("new")) {
            m_grid->RowInsertNew();
            const std::string id = newRowId();
            QVERIFY(!id.empty());
            if (operation == "new account") {
                // The account is typed first and the amount second; the next case reverses them,
                // and either way the count is 1.
                type(id, 5, "Supplier");
                type(id, 9, "12");
            } else if (operation == "new amount") {
                type(id, 9, "12");
                type(id, 5, "Supplier");
            } else if (operation == "new multi") {
                m_grid->SelectListRow(m_grid->Model()->IndexOfId(id));
                m_grid->RowMultiUpdate(v);
            }
        } else if (operation == "edit") {
            type("o0", 9, "11");
            type("o0", 5, "Other");
        } else if (operation == "multi") {
            m_grid->RowMultiUpdate(v);
        } else if (operation.startsWith("split")) {
            m_grid->RowSplit(3, 4, true, false);
        } else if (operation.startsWith("convert")) {
            m_grid->RowConvert();
            if (operation == "convert undo") {
                const std::string child(Json::ReadStringView(*DataLayer::RowFind("order", "o0"), "childrowid"));
                m_window->TopicSelectByName("actual");
                m_grid->SelectListRow(RowOf(m_grid, child.c_str()));
                m_grid->RowConvertUndo();
                QVERIFY(!DataLayer::RowFind("actual", child));
            }
        } else if (operation == "delete") {
            m_grid->SeletectedRowsDelete();
            QVERIFY(!DataLayer::RowFind("order", "o0"));
        }
        QVERIFY2(ScriptedDialogs::Instance().messages.isEmpty(),
                 qPrintable(ScriptedDialogs::Instance().messages.join('|')));
        const int64_t running = DataLayer::DataChangedLocallyCount();
        const int64_t deleted = DataLayer::DataDeletedLocallyCount();
        // The recount must agree with both the running changed count and the deleted count.
        DataLayer::DataChangedLocallyDetect();
        QCOMPARE(running, DataLayer::DataChangedLocallyCount());
        QCOMPARE(deleted, DataLayer::DataDeletedLocallyCount());
        QCOMPARE(running, int64_t(changes));
    }

    // The parts of a split amount add up to the amount: the last part takes
    // what the rounding of the others left.
    void splitPartsAddUp_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<double>>("parts");
        // 100 / 3 gives 33.33 twice; the last part is 100 - 66.66 = 33.34.
        QTest::newRow("100 in 3") << 100.0 << 3 << QList<double>{33.33, 33.33, 33.34};
        QTest::newRow("200 in 3") << 200.0 << 3 << QList<double>{66.67, 66.67, 66.66};
        // 1075.545 / 4 = 268.88625, which rounds to 268.89. The last part is 1075.545 - 806.67 =
        // 268.875 and keeps the third decimal.
        QTest::newRow("three decimals in 4") << 1075.545 << 4 << QList<double>{268.89, 268.89, 268.89, 268.875};
        QTest::newRow("negative in 3") << -0.05 << 3 << QList<double>{-0.02, -0.02, -0.01};
        // 0.01 / 2 = 0.005 rounds to 0.01 for the first part, which leaves 0 for the last.
        QTest::newRow("a cent in 2") << 0.01 << 2 << QList<double>{0.01, 0.0};
        QTest::newRow("even") << 90.0 << 3 << QList<double>{30.0, 30.0, 30.0};
        QTest::newRow("large") << 1000000000.07 << 7 << QList<double>{142857142.87, 142857142.87, 142857142.87,
                                                                     142857142.87, 142857142.87, 142857142.87,
                                                                     142857142.85};
    }
    void splitPartsAddUp()
    {
        QFETCH(double, amount);
        QFETCH(int, count);
        QFETCH(QList<double>, parts);
        (*DataLayer::RowFind("actual", "a4"))["amount"] = amount;
        m_grid->SelectListRow(RowOf(m_grid, "a4"));
        m_grid->RowSplit(count, 4, true, false);
        QList<double> got;
        // The parts are found by number: a4 keeps 4, and its copies follow it.
        for (int64_t number = 4; number < 4 + count; ++number)
            for (const auto& kv : Quillmont::TopicItemsGet("actual"))
                if (Json::ReadInt(kv.value().as_object(), "number", -1) == number)
                    got << Json::ReadDouble(kv.value().as_object(), "amount", 0);
        QCOMPARE(got, parts);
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
        // With nothing selected, RowReOrder also returns false.
        QVERIFY(!m_grid->RowReOrder(1));

        // A number that reads as its position (stored as a double) is not rewritten.
        LoadDocument();
        m_window->TopicSet();
        (*DataLayer::RowFind("actual", "a0"))["number"] = 0.0;
        (*DataLayer::RowFind("actual", "a1"))["number"] = 1.0;
        // Renumbering by year, month and day gives a0 0, a1 1 and a4 (31 December 2090) 2.
        m_grid->RowReNumber();
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a0"), "_lastSync", 0), 100.0);
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a1"), "_lastSync", 0), 100.0);
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "number", -1), int64_t(2));
        QCOMPARE(Json::ReadInt(*DataLayer::RowFind("actual", "a4"), "_lastSync", 0), int64_t(-1));
    }

    // The numbers a split, a renumbering or a reorder moves are the tools'
    // change: a sync puts them on top of a newer version of the row from
    // another device. A row the user edited here (before or after), the row
    // split with its amount divided, the row moved by a reorder and the
    // series' new rows are the user's whole.
    void toolsMarkTheNumbersTheyMove()
    {
        auto toolFields = [](const char* id) {
            return RowVersion::ToolFields(*DataLayer::RowFind("actual", id));
        };
        const std::vector<std::string> number{"number"};
        (*DataLayer::RowFind("actual", "a4"))["note"] = "typed";
        // a4 is edited by the user before the split.
        DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("actual", "a4"));
        m_grid->SelectListRow(RowOf(m_grid, "a2"));
        m_grid->RowSplit(3, 4, true, false);
        // a3 was moved from 3 to 5 by the split, so its number is a tool field.
        QCOMPARE(toolFields("a3"), number);
        QVERIFY(toolFields("a4").empty());
        QVERIFY(toolFields("a2").empty());
        for (const auto& kv : Quillmont::TopicItemsGet("actual"))
            if (kv.key().size() > 2) // the series' new rows
                QVERIFY(RowVersion::ToolFields(kv.value().as_object()).empty());
        // Typed over after the split: the user's whole.
        (*DataLayer::RowFind("actual", "a3"))["note"] = "typed";
        DataLayer::PersistenceMarkAsChanged(*DataLayer::RowFind("actual", "a3"));
        QVERIFY(toolFields("a3").empty());

        LoadDocument();
        m_window->TopicSet();
        (*DataLayer::RowFind("actual", "a0"))["number"] = 7;
        // a0's 7 goes back to 0, which is marked as the tool's change of number.
        m_grid->RowReNumber();
        QCOMPARE(toolFields("a0"), number);
        QVERIFY(toolFields("a1").empty()); // in place: not changed at all
        QCOMPARE(Json::ReadDouble(*DataLayer::RowFind("actual", "a1"), "_lastSync", 0), 100.0);

        LoadDocument();
        m_window->TopicSet();
        m_grid->SelectListRow(RowOf(m_grid, "a4"));
        // a4 is moved to 1 and stays the user's change; a1 is pushed to 2 and becomes the tool's.
        m_grid->RowReOrder(1);
        QCOMPARE(toolFields("a1"), number);
        QVERIFY(toolFields("a4").empty());
        QVERIFY(DataLayer::RowAwaitsSync(*DataLayer::RowFind("actual", "a4")));
    }

    void csvExportWritesTheList()
    {
        m_window->TopicSelectByName("order");
        // The exported file's name starts with this prefix and the topic in capitals.
        Utils::SetFilePrefix("book");
        m_window->CSVExport();
        auto& dialogs = ScriptedDialogs::Instance();
        QCOMPARE(dialogs.messages.size(), 1);
        // The path is the rest of the message after its fixed prefix.
        const QString path = dialogs.messages.first().mid(QStringLiteral("Data exported to file: ").size());
        QVERIFY(QFileInfo(path).fileName().startsWith("book_ORDER_"));
        const QString text = QString::fromUtf8(Fixture::ReadFile(path));
        // Lines end with a carriage return alone: a header plus the two orders.
        const QStringList lines = text.split('\r');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("#;Y;M;D;Shipped;Account;Reference;Tr. ID;Date;Amount;VAT;Total"));
        // o0 has an empty reference and transaction id, and a stage of No.
        QVERIFY2(lines[1].startsWith("7;2090;5;1;No;Order A;;;"), qPrintable(lines[1]));
        // Amounts appear in the locale's form, and VAT shows 0 without decimals.
        QVERIFY2(lines[1].endsWith(Fixture::Num(";10.00;0;10.00")), qPrintable(lines[1]));
    }

    // The sums under the grid are the exact sums rounded once: 42.605 +
    // 67.82 + 87.98 is 198.405, though doubles added in that order give
    // 198.40499999999997; and a 16-digit amount keeps its own cents.
    void gridSumsAreExactlyRoundedSums()
    {
        Json::object actual;
        actual["c"] = Row(1, 2091, 1, 1, 42.605, 0, false, "Sales");
        actual["a"] = Row(2, 2091, 1, 2, 67.82, 0, false, "Bank");
        actual["b"] = Row(3, 2091, 1, 3, 87.98, 0, false, "Rent");
        Json::object doc;
        doc["actual"] = std::move(actual);
        Fixture::InstallDocument(std::move(doc));
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->AmountSum()->text(), Fixture::Num("198.41"));
        auto* sel = m_grid->DataViewListBox()->selectionModel();
        sel->select(m_grid->Model()->index(RowOf(m_grid, "c"), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        sel->select(m_grid->Model()->index(RowOf(m_grid, "a"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(m_grid->Model()->index(RowOf(m_grid, "b"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The same sum comes out when the three rows are selected.
        QCOMPARE(m_grid->AmountSum()->text(), Fixture::Num("198.41"));
        Json::object big;
        big["d"] = Row(1, 2091, 1, 1, 1000000001501909.875, 0, false, "Bank");
        Json::object doc2;
        doc2["actual"] = std::move(big);
        Fixture::InstallDocument(std::move(doc2));
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->AmountSum()->text(), Fixture::Num("1,000,000,001,501,909.88"));
    }

    // One rounding of money everywhere: half away from zero on the decimal
    // value, so 1000.005 shows 1,000.01 in the grid, its sums, its CSV, the
    // reports, the analytics and the actions overview.
    void moneyRoundsTheSameEverywhere()
    {
        // VAT is set to 0 first, so the total equals the amount rounded.
        m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, "a0"), 10), "0", Qt::EditRole);
        m_grid->Model()->setData(m_grid->Model()->index(RowOf(m_grid, "a0"), 9), Fixture::Num("1000.005"), Qt::EditRole);
        const Json::object* a0 = DataLayer::RowFind("actual", "a0");
        QCOMPARE(Json::ReadDouble(*a0, "amount", 0), 1000.005);
        // Half away from zero: 1000.005 rounds to 1000.01.
        QCOMPARE(Json::ReadDouble(*a0, "total", 0), 1000.01);
        const QString shown = Fixture::Num("1,000.01");
        QCOMPARE(Cell(m_grid, "a0", 9), Fixture::Num("1,000.005")); // the amount as it is held
        QCOMPARE(Cell(m_grid, "a0", 11), shown);
        // Filtering on "rent" lists only a0, so both sums equal its total.
        m_grid->FreeTextSearchField()->setText("rent");
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->AmountSum()->text(), shown);
        QCOMPARE(m_grid->TotalSum()->text(), shown);
        // Three formatting functions from other parts of the program give the same text.
        for (const QString& text : {Reports::AmountText(1000.005), NumberText::FormatAmount(1000.005), GridFormat::Amount(1000.005)})
            QCOMPARE(text, shown);
        m_window->CSVExport();
        // The path is the part after ": " in the last message.
        const QString path = ScriptedDialogs::Instance().messages.last().section(": ", 1);
        const QString csv = QString::fromUtf8(Fixture::ReadFile(path));
        // The second CSV line, a0's, ends with its total.
        QVERIFY2(csv.section('\r', 1).endsWith(";" + shown), qPrintable(csv));
    }

    void largeTopicLoadsAndFiltersWithoutWidgets()
    {
        Json::object doc;
        Json::object actual;
        actual.reserve(25000);
        // The numbers run from 25000 down to 1, and every hundredth row, 250 in all, is named
        // Needle.
        for (int i = 0; i < 25000; ++i)
            actual["r" + std::to_string(i)] = Row(25000 - i, 2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 7 - 3, 0, false,
                                                  i % 100 == 0 ? "Needle" : "Hay", "ref");
        doc["actual"] = std::move(actual);
        DataLayer::PersistenceReplace(std::move(doc));
        m_window->TopicSet();
        QCOMPARE(m_grid->Model()->rowCount(), 25000);
        // Number order puts r24999, which has number 1, first.
        QCOMPARE(m_grid->Model()->RowTag(0), std::string("r24999")); // number 1
        m_grid->FreeTextSearchField()->setText("needle");
        m_grid->DataViewListBoxRowsPresent();
        QCOMPARE(m_grid->Model()->rowCount(), 250);
        // No widget per row or cell.
        QVERIFY(m_grid->DataViewListBox()->findChildren<QWidget*>().size() < 40);
        QVERIFY(!m_grid->DataViewListBox()->indexWidget(m_grid->Model()->index(0, 0)));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, which is why the moc include follows.
QM_TEST_MAIN(TestGridOperations)
#include "test_grid_operations.moc"
