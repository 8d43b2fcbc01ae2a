// The report computations: cash-flow summary, pivot and categorisation.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "data/QuillmontCategorize.h"
#include "data/QuillmontPivot.h"
#include "data/QuillmontSummary.h"


#include <algorithm>
#include <map>

namespace {

// Uses 12 significant digits in 'g' form, so whole sums print without decimals (1000, -130) and a
// half prints as 133.5.
QString Num(double d) { return QString::number(d, 'g', 12); }

// "period{ACCOUNT:sum,...} ... | ACCOUNT:total,..." with accounts sorted by name.
QString Describe(const Quillmont::PivotResult& r)
{
    // Cells are looked up by index in r.accounts and re-sorted by name through std::map, so the
    // text does not depend on the order the pivot used. An empty result gives the parts "|" and
    // "", which join to "| ".
    QStringList parts;
    for (const auto& p : r.periods) {
        std::map<std::string, double> cells;
        for (const auto& [index, sum] : p.amounts)
            cells[r.accounts[index]] = sum;
        QStringList c;
        for (const auto& [name, sum] : cells)
            c << Json::ToQString(name) + ":" + Num(sum);
        parts << Json::ToQString(p.period) + "{" + c.join(',') + "}";
    }
    std::map<std::string, double> totals;
    for (std::size_t i = 0; i < r.accounts.size(); ++i)
        totals[r.accounts[i]] = r.accountTotals[i];
    QStringList t;
    for (const auto& [name, sum] : totals)
        t << Json::ToQString(name) + ":" + Num(sum);
    parts << "|" << t.join(',');
    return parts.join(' ');
}

// "key=amount[i,j] ..." with keys sorted.
QString Describe(const Quillmont::CategoryMap& m)
{
    // Entries are sorted by key through std::map. Row positions keep the order stored in each
    // entry, for example "Rent=-13[0,1,2]".
    std::map<std::string, const Quillmont::CategoryEntry*> sorted;
    for (const auto& e : m.entries)
        sorted[e.key] = &e;
    QStringList out;
    for (const auto& [key, e] : sorted) {
        QStringList idx;
        for (std::size_t i : e->rows)
            idx << QString::number(i);
        out << Json::ToQString(key) + "=" + Num(e->amount) + "[" + idx.join(',') + "]";
    }
    return out.join(' ');
}

} // namespace

class TestQuillmontReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test starts from the reset data layer, so the overloads that read the current document
    // see only what the test installs.
    void init() { DataLayer::ResetForTests(); }

    // ------------------------------------------------------------ period key

    void periodKey_data()
    {
        // Resolution 0 gives a year, 1 a month and 2 a day; any other value gives "". Years are
        // padded to four digits and months and days to two. Texts are trimmed and parsed, doubles
        // are rounded (2.6 becomes 03), and missing or unreadable parts count as 0.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("key");
        QTest::newRow("year") << R"({"year":2024,"month":3,"day":7})" << 0 << "2024";
        QTest::newRow("month") << R"({"year":2024,"month":3,"day":7})" << 1 << "2024-03";
        QTest::newRow("day") << R"({"year":2024,"month":3,"day":7})" << 2 << "2024-03-07";
        QTest::newRow("other resolution") << R"({"year":2024,"month":3,"day":7})" << 3 << "";
        QTest::newRow("negative resolution") << R"({"year":2024})" << -1 << "";
        QTest::newRow("texts") << R"({"year":"2024","month":"3","day":" 7"})" << 2 << "2024-03-07";
        QTest::newRow("short year padded") << R"({"year":24,"month":12})" << 1 << "0024-12";
        QTest::newRow("month 0") << R"({"year":2024,"month":0})" << 1 << "2024-00";
        QTest::newRow("double rounds") << R"({"year":2024.0,"month":2.6})" << 1 << "2024-03";
        QTest::newRow("missing parts") << R"({})" << 2 << "0000-00-00";
        QTest::newRow("ill-typed parts") << R"({"year":true,"month":"x","day":[1]})" << 2 << "0000-00-00";
        QTest::newRow("absurd values") << R"({"year":1e300,"month":"nan","day":"-inf"})" << 2 << "0000-00-00";
        QTest::newRow("negative") << R"({"year":-5,"month":1})" << 1 << "-0005-01";
    }
    void periodKey()
    {
        QFETCH(QString, row);
        QFETCH(int, resolution);
        QFETCH(QString, key);
        // Each row text is parsed into an object, and the key is read from it directly.
        const Json::object r = Fixture::Object(row.toUtf8().constData());
        QCOMPARE(Quillmont::GetPeriodFromRowAtResolution(r, resolution), key);
    }

    // ------------------------------------------------------------ summary

    void summaryWorkedExample()
    {
        // January: actual 100 and -40; February: actual -30, order 50 (its
        // date stored as text); March: budget 20. A converted prospect row,
        // a converted actual row of 2023 and a "_scratch" object of rows
        // must change nothing.
        DataLayer::PersistenceReplace(Fixture::Load("quillmont_summary.json"));
        // Resolution 1 gives month periods. The flow runs through the topics in the order actual,
        // order, prospect, budget. In February, actual flow 60 + (-30) = 30, and order flow is 30
        // + 50 = 80. In March, budget flow is 80 + 20 = 100.
        const auto rows = Quillmont::Summarize(1);
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].period, std::string("2024-01"));
        QCOMPARE(rows[1].period, std::string("2024-02"));
        QCOMPARE(rows[2].period, std::string("2024-03"));

        struct Expect { double in, out, bal, prev, flow; };
        // Exact == comparisons are used. Every expected value is a whole number, so no tolerance
        // is needed.
        auto check = [&](const Quillmont::SummaryTopic& t, Expect e, const char* what) {
            QVERIFY2(t.in == e.in && t.out == e.out && t.bal == e.bal && t.prev == e.prev && t.flow == e.flow,
                     qPrintable(QString("%1: in %2 out %3 bal %4 prev %5 flow %6")
                                    .arg(what).arg(t.in).arg(t.out).arg(t.bal).arg(t.prev).arg(t.flow)));
        };
        // The actual prev carries the balance so far: January's bal of 60 becomes February's prev,
        // and 60 - 30 = 30 becomes March's prev.
        check(rows[0].actual, {100, -40, 60, 0, 60}, "actual jan");
        check(rows[1].actual, {0, -30, -30, 60, 30}, "actual feb");
        check(rows[2].actual, {0, 0, 0, 30, 30}, "actual mar");
        check(rows[0].order, {0, 0, 0, 0, 60}, "order jan");
        check(rows[1].order, {50, 0, 50, 0, 80}, "order feb");
        check(rows[2].order, {0, 0, 0, 50, 80}, "order mar");
        check(rows[0].prospect, {0, 0, 0, 0, 60}, "prospect jan");
        check(rows[1].prospect, {0, 0, 0, 0, 80}, "prospect feb");
        check(rows[2].prospect, {0, 0, 0, 0, 80}, "prospect mar");
        check(rows[0].budget, {0, 0, 0, 0, 60}, "budget jan");
        check(rows[1].budget, {0, 0, 0, 0, 80}, "budget feb");
        check(rows[2].budget, {20, 0, 20, 0, 100}, "budget mar");

        // The document overload gives the same, and nothing was changed.
        const Json::object before = DataLayer::Persistence();
        // The overload that takes the document must give the same records. Reading must leave the
        // document equal and clean.
        const auto again = Quillmont::Summarize(DataLayer::Persistence(), 1);
        QCOMPARE(again.size(), rows.size());
        QCOMPARE(again[2].budget.flow, 100.0);
        QVERIFY(DataLayer::Persistence() == before);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void summaryJsonKeepsTheRecordLayout()
    {
        DataLayer::PersistenceReplace(Fixture::Load("quillmont_summary.json"));
        // Record 1 is February. The key order is period first, then prev, in, out and bal for each
        // topic. The flows come last, in the order actual, order, budget, prospect.
        const Json::object o = Quillmont::Summarize(1)[1].ToJson();
        QStringList keys;
        for (const auto& kv : o)
            keys << Json::ToQString(kv.key());
        QCOMPARE(keys.join(','),
                 QString("period,actualprev,actualin,actualout,actualbal,orderprev,orderin,orderout,orderbal,"
                         "prospectprev,prospectin,prospectout,prospectbal,budgetprev,budgetin,budgetout,"
                         "budgetbal,actualflow,orderflow,budgetflow,prospectflow"));
        QCOMPARE(Json::ReadStringView(o, "period"), std::string_view("2024-02"));
        QCOMPARE(Json::ReadDouble(o, "orderflow", -1), 80.0);
    }

    // period keys and the first record's carried balances, per resolution
    void summaryResolutions_data()
    {
        // Each column is a comma-joined list, one entry per period. Empty strings mean no periods
        // at all.
        QTest::addColumn<QString>("doc");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("periods");   // keys joined by ","
        QTest::addColumn<QString>("actualIns"); // actualin per period
        QTest::addColumn<QString>("actualPrevs");

        const char* twoYears =
            R"({"actual":{"a":{"year":2023,"month":5,"day":1,"total":10},"b":{"year":2024,"month":1,"day":1,"total":-4},)"
            R"("c":{"year":2024,"month":7,"day":9,"total":6}}})";
        // The in column counts only positive totals: 2024 has in 6 and out -4. The 2023 balance of
        // 10 becomes the prev for 2024.
        QTest::newRow("years carry the previous balance") << twoYears << 0 << "2023,2024" << "10,6" << "0,10";
        // An unknown resolution makes a single period with an empty key. Its in is 10 + 6 = 16.
        QTest::newRow("resolution 3: one period") << twoYears << 3 << "" << "16" << "0";
        QTest::newRow("resolution -1: one period") << twoYears << -1 << "" << "16" << "0";
        // Keys sort as text, so "2024-00" comes first. The prevs add up the earlier balances: 5,
        // 5+3=8, 8+1=9, 9+6=15, 15+4=19.
        QTest::newRow("months sort as text")
            << R"({"actual":{"a":{"year":2024,"month":10,"day":1,"total":1},"b":{"year":2025,"month":1,"day":1,"total":2},)"
               R"("c":{"year":2024,"month":9,"day":1,"total":3},"d":{"year":2024,"month":12,"day":1,"total":4},)"
               R"("e":{"year":2024,"month":0,"day":1,"total":5},"f":{"year":"2024","month":"11","day":1,"total":6}}})"
            << 1 << "2024-00,2024-09,2024-10,2024-11,2024-12,2025-01" << "5,3,1,6,4,2" << "0,5,8,9,15,19";
        QTest::newRow("zero total makes its period")
            << R"({"actual":{"a":{"year":2024,"month":1,"day":1,"total":0}}})" << 1 << "2024-01" << "0" << "0";
        // A converted row is left out, and no period is made for it.
        QTest::newRow("all converted")
            << R"({"actual":{"a":{"year":2024,"month":1,"day":1,"total":3,"converted":true}},"budget":{}})" << 1 << ""
            << "" << "";
        QTest::newRow("empty topics") << R"({"actual":{},"order":{},"prospect":{},"budget":{}})" << 1 << "" << ""
                                      << "";
        QTest::newRow("empty document") << R"({})" << 2 << "" << "" << "";
        // The in of 8 is "7" read as 7, plus row e's 1. A converted flag of "yes" does not exclude
        // a row. Non-object rows, the text totals "abc" and "nan", the array and string topics,
        // and the misc topic add nothing.
        QTest::newRow("damaged rows do not crash")
            << R"({"actual":{"a":5,"b":{"total":"abc","year":2024,"month":1},"c":{"year":2024,"month":1,"total":"7"},)"
               R"("d":{"year":2024,"month":1,"total":"nan"},"e":{"year":2024,"month":1,"total":1,"converted":"yes"}},)"
               R"("order":[1,2],"prospect":"x","misc":{"z":{"year":1,"total":1}}})"
            << 1 << "2024-01" << "8" << "0";
    }
    void summaryResolutions()
    {
        QFETCH(QString, doc);
        QFETCH(int, resolution);
        QFETCH(QString, periods);
        QFETCH(QString, actualIns);
        QFETCH(QString, actualPrevs);
        DataLayer::PersistenceReplace(Fixture::Object(doc.toUtf8().constData()));
        const auto rows = Quillmont::Summarize(resolution);
        QStringList keys, ins, prevs;
        for (const auto& r : rows) {
            keys << Json::ToQString(r.period);
            ins << Num(r.actual.in);
            prevs << Num(r.actual.prev);
        }
        // With no records, all three expected strings must be empty, because nothing is compared
        // per period.
        if (rows.empty())
            QCOMPARE(periods + actualIns + actualPrevs, QString());
        else {
            QCOMPARE(keys.join(','), periods);
            QCOMPARE(ins.join(','), actualIns);
            QCOMPARE(prevs.join(','), actualPrevs);
        }
    }

    void summaryLaterTopicFlowsIntoFollowingPeriods()
    {
        DataLayer::PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"year":2024,"month":1,"day":1,"total":10},"b":{"year":2024,"month":3,"day":1,"total":1}},)"
            R"("prospect":{"p":{"year":2024,"month":2,"day":1,"total":-4}}})"));
        // January's prospect flow is actual's 10. February adds -4 to give 6. March's actual flow
        // of 11 minus the carried prospect 4 gives 7, and budget adds nothing more.
        const auto rows = Quillmont::Summarize(1);
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].prospect.bal, 0.0);
        QCOMPARE(rows[0].prospect.flow, 10.0);
        QCOMPARE(rows[1].prospect.out, -4.0);
        QCOMPARE(rows[1].prospect.flow, 6.0);
        QCOMPARE(rows[2].prospect.prev, -4.0);
        QCOMPARE(rows[2].prospect.flow, 7.0);
        QCOMPARE(rows[2].budget.flow, 7.0);
    }

    // ------------------------------------------------------------ pivot

    void pivotFilters_data()
    {
        // The row names show topicLevel -1 as no topic, 0 as actual, 1 as actual and order, and 3
        // or 9 as all four. accountType 0 is fixed, 1 is variable, 2 is any and 5 matches nothing.
        // direction 0 keeps amounts above zero, 2 keeps all, and 1 or 7 keeps zero or below.
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("topicLevel");
        QTest::addColumn<int>("accountType");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");

        QTest::newRow("everything")
            << 1 << 3 << 2 << 2
            << "2023-12{SALES:1000} 2024-01{RENT:-120} 2024-02{SALES:700,UNKNOWN:30} 2024-03{RENT:-10,ZERO:0} "
               "| RENT:-130,SALES:1700,UNKNOWN:30,ZERO:0";
        QTest::newRow("no topic") << 1 << -1 << 2 << 2 << "| ";
        QTest::newRow("actual only")
            << 1 << 0 << 2 << 2
            << "2024-01{RENT:-120} 2024-02{SALES:500,UNKNOWN:30} 2024-03{ZERO:0} | RENT:-120,SALES:500,UNKNOWN:30,ZERO:0";
        QTest::newRow("actual and order")
            << 1 << 1 << 2 << 2
            << "2024-01{RENT:-120} 2024-02{SALES:700,UNKNOWN:30} 2024-03{ZERO:0} | RENT:-120,SALES:700,UNKNOWN:30,ZERO:0";
        QTest::newRow("level 9 is all four")
            << 0 << 9 << 2 << 2 << "2023{SALES:1000} 2024{RENT:-130,SALES:700,UNKNOWN:30,ZERO:0} "
                                   "| RENT:-130,SALES:1700,UNKNOWN:30,ZERO:0";
        QTest::newRow("fixed accounts")
            << 1 << 3 << 0 << 2 << "2024-01{RENT:-120} 2024-03{RENT:-10} | RENT:-130";
        QTest::newRow("variable accounts leave out uncatalogued")
            << 1 << 3 << 1 << 2 << "2023-12{SALES:1000} 2024-02{SALES:700} 2024-03{ZERO:0} | SALES:1700,ZERO:0";
        QTest::newRow("unknown type matches nothing") << 1 << 3 << 5 << 2 << "| ";
        QTest::newRow("income: above zero")
            << 1 << 3 << 2 << 0 << "2023-12{SALES:1000} 2024-02{SALES:700,UNKNOWN:30} | SALES:1700,UNKNOWN:30";
        QTest::newRow("outcome: zero or below")
            << 1 << 3 << 2 << 1 << "2024-01{RENT:-120} 2024-03{RENT:-10,ZERO:0} | RENT:-130,ZERO:0";
        QTest::newRow("direction 7 as outcome")
            << 1 << 3 << 2 << 7 << "2024-01{RENT:-120} 2024-03{RENT:-10,ZERO:0} | RENT:-130,ZERO:0";
        // An unknown resolution gives one period with an empty key, shown as "{...}" with nothing
        // before the brace.
        QTest::newRow("other resolution: one period")
            << 5 << 0 << 2 << 2 << "{RENT:-120,SALES:500,UNKNOWN:30,ZERO:0} | RENT:-120,SALES:500,UNKNOWN:30,ZERO:0";
        QTest::newRow("days")
            << 2 << 1 << 0 << 1 << "2024-01-05{RENT:-100} 2024-01-20{RENT:-20} | RENT:-120";
    }
    void pivotFilters()
    {
        QFETCH(int, resolution);
        QFETCH(int, topicLevel);
        QFETCH(int, accountType);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        // The same fixture is run through both overloads. The run on the current document must not
        // change that document.
        const Json::object doc = Fixture::Load("quillmont_pivot.json");
        QCOMPARE(Describe(Quillmont::Pivotize(doc, resolution, topicLevel, accountType, direction)), expected);
        // The current-document overload agrees.
        DataLayer::PersistenceReplace(doc);
        QCOMPARE(Describe(Quillmont::Pivotize(resolution, topicLevel, accountType, direction)), expected);
        QVERIFY(DataLayer::Persistence() == doc);
    }

    void pivotAccountDirection_data()
    {
        // accountDirection -1 means any, 0 income accounts, 1 outcome accounts and 2 accounts with
        // no direction. It combines with the amount direction, so outcome accounts with amounts
        // above 0 leave nothing.
        QTest::addColumn<int>("accountDirection");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");
        // RENT outcome, SALES income, ZERO without a direction (none),
        // UNKNOWN without a catalog entry.
        QTest::newRow("any") << -1 << 2
            << "2023-12{SALES:1000} 2024-01{RENT:-120} 2024-02{SALES:700,UNKNOWN:30} 2024-03{RENT:-10,ZERO:0} "
               "| RENT:-130,SALES:1700,UNKNOWN:30,ZERO:0";
        QTest::newRow("none") << 2 << 2 << "2024-03{ZERO:0} | ZERO:0";
        QTest::newRow("income accounts") << 0 << 2 << "2023-12{SALES:1000} 2024-02{SALES:700} | SALES:1700";
        QTest::newRow("outcome accounts") << 1 << 2 << "2024-01{RENT:-120} 2024-03{RENT:-10} | RENT:-130";
        QTest::newRow("outcome accounts, amounts above 0") << 1 << 0 << "| ";
    }
    void pivotAccountDirection()
    {
        QFETCH(int, accountDirection);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        const Json::object doc = Fixture::Load("quillmont_pivot.json");
        QCOMPARE(Describe(Quillmont::Pivotize(doc, 1, 3, 2, direction, accountDirection)), expected);
    }

    void pivotJsonAndEdgeDocuments()
    {
        // Account texts are kept as stored; "_period" stays the period key.
        const Json::object doc = Fixture::Object(
            R"({"actual":{"a":{"year":2024,"month":2,"day":1,"account":"Rent","amount":-5},)"
            R"("b":{"year":2024,"month":1,"day":1,"account":"RENT","amount":-7},)"
            R"("c":{"year":2024,"month":1,"day":1,"account":"_period","amount":3},)"
            R"("d":{"year":2024,"month":1,"day":1,"account":42,"amount":3},)"
            R"("e":[1],"f":{"year":2024,"month":1,"day":1,"account":"Rent","amount":"x"}}})");
        // Account texts keep their case, so "Rent" and "RENT" stay separate. Row f's unreadable
        // amount still makes a Rent cell of 0. The numeric account of row d and the array element
        // e appear nowhere.
        const auto r = Quillmont::Pivotize(doc, 1, 0, 2, 2);
        QCOMPARE(Describe(r), QString("2024-01{RENT:-7,Rent:0,_period:3} 2024-02{Rent:-5} | RENT:-7,Rent:-5,_period:3"));
        const Json::object j = r.ToJson();
        const Json::array* periods = Json::FindArray(j, "periods");
        QVERIFY(periods && periods->size() == 2);
        // Each period object opens with "_period", holding the period key. The account named
        // "_period" is still found in the account totals, with 3.
        const Json::object& jan = (*periods)[0].get_object();
        QCOMPARE(std::string_view(jan.begin()->key()), std::string_view("_period"));
        QCOMPARE(Json::ReadStringView(jan, "_period"), std::string_view("2024-01"));
        QCOMPARE(Json::ReadDouble(jan, "RENT", 0), -7.0);
        QCOMPARE(Json::ReadDouble(*Json::FindObject(j, "accounts"), "_period", 0), 3.0);
        // Amount takes a period index (1 is February) and the exact spelling. RENT has no February
        // cell, so the optional is empty.
        QCOMPARE(r.Amount(1, "Rent").value_or(99), -5.0);
        QVERIFY(!r.Amount(1, "RENT"));

        // The empty document before any file has been read.
        QCOMPARE(Describe(Quillmont::Pivotize(Json::object(), 1, 3, 2, 2)), QString("| "));
        // The reset current document gives an empty pivot whose JSON still has two members.
        QCOMPARE(Quillmont::Pivotize(1, 3, 1, 0).ToJson().size(), size_t(2));
    }

    // "Rent " and "Rent" are one account in the pivot, the categories and
    // the catalog lookups; a name of blanks is no account.
    void accountsCompareTrimmed()
    {
        const Json::object doc = Fixture::Object(
            R"({"actual":{"a":{"year":2024,"month":1,"day":1,"account":"Rent ","amount":-5,"total":-5},)"
            R"("b":{"year":2024,"month":1,"day":1,"account":" Rent","amount":-7,"total":-7},)"
            R"("c":{"year":2024,"month":2,"day":1,"account":"Rent","amount":-1,"total":-1},)"
            R"("d":{"year":2024,"month":2,"day":1,"account":"  ","amount":9,"total":9}},)"
            R"("_accounts":{"RENT":{"type":0,"direction":1}}})");
        // "Rent ", " Rent" and "Rent" merge into one account, shown as "Rent": -5 + -7 = -12 in
        // January. The blank account "  " is left out of the pivot.
        QCOMPARE(Describe(Quillmont::Pivotize(doc, 1, 0, 2, 2)), QString("2024-01{Rent:-12} 2024-02{Rent:-1} | Rent:-13"));
        // Fixed accounts: the catalog entry is found for every spelling.
        QCOMPARE(Describe(Quillmont::Pivotize(doc, 1, 0, 0, 2)), QString("2024-01{Rent:-12} 2024-02{Rent:-1} | Rent:-13"));
        Json::array rows;
        for (const char* id : {"a", "b", "c", "d"})
            rows.emplace_back(doc.at("actual").as_object().at(id));
        // In the categories, the blank account falls under the key "" with row 3 and amount 9. The
        // three spellings form one entry: -13 over rows 0, 1 and 2. Type and direction resolve
        // through the same catalog entry.
        QCOMPARE(Describe(Quillmont::Categorize(doc, rows, 1, false, 0)), QString("=9[3] Rent=-13[0,1,2]"));
        QCOMPARE(Describe(Quillmont::Categorize(doc, rows, 4, false, 0)), QString("=9[3] Fixed=-13[0,1,2]"));
        QCOMPARE(Describe(Quillmont::Categorize(doc, rows, 3, false, 0)), QString("=9[3] Outcome=-13[0,1,2]"));
    }

    // ------------------------------------------------------------ categorisation

    void categorize_data()
    {
        // Category 0 (also 9 and -1) is topic; 1 account, 2 reference, 3 direction, 4 type, 5
        // year, 6 month and 7 day. useTotal switches from amount to total. dateSource 0 reads the
        // row's date fields, and 1 reads the stamp as a local day.
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("useTotal");
        QTest::addColumn<int>("dateSource");
        QTest::addColumn<QString>("expected");

        QTest::newRow("topic, net") << 0 << false << 0 << "actual=111[0,2,3] order=-48[1,4]";
        QTest::newRow("topic, with VAT") << 0 << true << 0 << "actual=133.5[0,2,3] order=-59[1,4]";
        QTest::newRow("category 9 is topic") << 9 << false << 0 << "actual=111[0,2,3] order=-48[1,4]";
        QTest::newRow("category -1 is topic") << -1 << false << 0 << "actual=111[0,2,3] order=-48[1,4]";
        QTest::newRow("account as stored") << 1 << false << 0 << "=10[2] ODD=2[4] Rent=100[0] SALES=-50[1] UNKNOWN=1[3]";
        QTest::newRow("reference as stored") << 2 << false << 0 << "=1[3] INV-1=110[0,2] X=2[4] inv-1=-50[1]";
        QTest::newRow("direction") << 3 << false << 0 << "=11[2,3] None=-48[1,4] Outcome=100[0]";
        QTest::newRow("type") << 4 << false << 0 << "=13[2,3,4] Fixed=100[0] Variable=-50[1]";
        // Unlike period keys, category date keys keep a short year as stored: row 1 gives "24",
        // not "0024".
        QTest::newRow("year, cash date") << 5 << false << 0 << "2024=113[0,2,3,4] 24=-50[1]";
        QTest::newRow("month, cash date") << 6 << false << 0 << "2024-03=103[0,3,4] 2024-12=10[2] 24-03=-50[1]";
        QTest::newRow("day, cash date")
            << 7 << false << 0 << "2024-03-05=101[0,3] 2024-03-20=2[4] 2024-12-31=10[2] 24-03-07=-50[1]";
        QTest::newRow("year, stamp") << 5 << false << 1 << "2024=113[0,2,3,4] 2025=-50[1]";
        QTest::newRow("day, stamp is the local day")
            << 7 << false << 1 << "2024-03-06=103[0,3,4] 2024-07-01=10[2] 2025-01-01=-50[1]";
    }
    void categorize()
    {
        QFETCH(int, category);
        QFETCH(bool, useTotal);
        QFETCH(int, dateSource);
        QFETCH(QString, expected);
        // The fixture holds both the document, which gives catalog lookups, and a separate row
        // array. The row positions in the output index that array.
        Json::object fixture = Fixture::Load("quillmont_categorize.json");
        const Json::object& doc = *Json::FindObject(fixture, "doc");
        const Json::array& rows = *Json::FindArray(fixture, "rows");
        QCOMPARE(Describe(Quillmont::Categorize(doc, rows, category, useTotal, dateSource)), expected);
    }

    void categorizeSubsetsEdgesAndCurrentDocument()
    {
        Json::object fixture = Fixture::Load("quillmont_categorize.json");
        const Json::array& rows = *Json::FindArray(fixture, "rows");
        DataLayer::PersistenceReplace(*Json::FindObject(fixture, "doc"));

        // Sub-categories of the "actual" entry keep positions in the input.
        const auto byTopic = Quillmont::Categorize(rows, 0, false, 0);
        const Quillmont::CategoryEntry* actual = byTopic.Find("actual");
        QVERIFY(actual);
        // Only the rows listed for the actual entry are categorised. The positions still index the
        // full input, which is why 0, 2 and 3 appear and not 0 to 2.
        const auto sub = Quillmont::Categorize(DataLayer::Persistence(), rows, actual->rows, 1, true, 0);
        QCOMPARE(Describe(sub), QString("=10[2] Rent=122[0] UNKNOWN=1.5[3]"));
        QVERIFY(!byTopic.Find("budget"));

        // An empty row array gives an empty map.
        QVERIFY(Quillmont::Categorize(Json::array(), 0, true, 0).empty());

        // Damaged elements never crash; they fall under readable keys or "".
        auto damaged = Json::Parse(R"([5,{"topic":3,"total":"abc"},{"account":["x"],"date":"nan","year":{}},)"
                                   R"({"topic":"actual","date":1e300,"month":"-3","amount":1}])");
        QVERIFY(damaged && damaged->is_array());
        // Every category from -1 to 8, both date sources and both amount choices are tried. Each
        // of the four damaged elements must land in exactly one entry.
        for (int category = -1; category <= 8; ++category)
            for (int source = 0; source <= 1; ++source) {
                const auto m = Quillmont::Categorize(damaged->get_array(), category, category % 2 == 0, source);
                std::size_t n = 0;
                for (const auto& e : m.entries)
                    n += e.rows.size();
                QCOMPARE(n, size_t(4));
            }
        // The bare number 5 falls under "" with 0. Elements 1 and 2, with no readable year or
        // month, fall under "-00". Element 3, with month "-3" and amount 1, falls under "--03".
        QCOMPARE(Describe(Quillmont::Categorize(damaged->get_array(), 6, false, 0)), QString("=0[0] --03=1[3] -00=0[1,2]"));
    }
};

QM_TEST_MAIN(TestQuillmontReports)
#include "test_quillmont_reports.moc"
