// The analytics run over a small document: topics, direction, stage, date
// range on either date, with or without VAT; the range fields' stepping;
// the number reading and amount writing of the analytics and tool fields.
#include "TestMain.h"

#include "DocFixture.h"
#include "analytics/AnalyticsRun.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "tools/NumberText.h"


namespace {

// The kept rows as "transactionid" list, in keeping order.
QString Kept(const Analytics::Result& r)
{
    // Each kept row contributes its "transactionid" text in the order the run kept it, so a run
    // that keeps nothing joins to "", which matches the data rows whose expected list is empty.
    QStringList ids;
    for (const Json::value& v : r.rows)
        ids << Json::ReadString(v.get_object(), "transactionid");
    return ids.join(',');
}

// "topics" as four letters a/o/p/b present or "-".
Analytics::Filter MakeFilter(const char* topics, bool vat, int direction, int staged, int ref,
                             const char* yf, const char* mf, const char* df, const char* yt, const char* mt,
                             const char* dt)
{
    // Only the fields set below differ from a default Filter; every other member keeps the value
    // Filter() gives it.
    Analytics::Filter f;
    // The topics text must hold at least four characters and is read by position (actual, order,
    // prospect, budget). Any character but '-' turns its slot on, so "-o-b" enables slots 1 and 3
    // only.
    for (int i = 0; i < 4; ++i)
        f.topics[i] = topics[i] != '-';
    f.withVat = vat;
    f.direction = direction;
    f.staged = staged;
    f.referenceDate = ref;
    // The six date texts are handed over as raw text, not parsed here, so padded, two-digit,
    // Arabic-Indic or refused texts reach the range check and the run exactly as typed.
    f.yearFrom = QString::fromUtf8(yf);
    f.monthFrom = QString::fromUtf8(mf);
    f.dayFrom = QString::fromUtf8(df);
    f.yearTo = QString::fromUtf8(yt);
    f.monthTo = QString::fromUtf8(mt);
    f.dayTo = QString::fromUtf8(dt);
    return f;
}

} // namespace

// QtTest runs each private slot as a test; a slot named X_data builds a table whose rows feed X,
// once per newRow, through QFETCH.
class TestAnalyticsRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before every test function and before each data row, so every case starts
    // from the state Fixture::ResetCore gives, whatever an earlier case loaded or edited.
    void init() { Fixture::ResetCore(); }

    // The direction column reads 0 for in, 1 for out and 2 for both; staged reads 0 for any, 1 for
    // yes and 2 for no; ref 0 bounds rows by their year, month and day fields, 1 by their "date"
    // stamp.
    void run_data()
    {
        QTest::addColumn<QString>("topics");
        QTest::addColumn<bool>("vat");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("staged");
        QTest::addColumn<int>("ref");
        QTest::addColumn<QStringList>("range"); // yf, mf, df, yt, mt, dt
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("total");

        // Six empty texts leave both bounds open, so only topics, direction, stage and VAT decide
        // what is kept.
        const QStringList open = {"", "", "", "", "", ""};
        // a3 carries "converted" (false) and is never kept.
        QTest::newRow("everything, with VAT") << "aopb" << true << 2 << 0 << 0 << open
                                              << "a1,a2,a4,a5,o1,p1,b1" << 194.2;
        // Without VAT the sum takes each row's "amount" instead of "total"; the kept rows are the
        // same.
        QTest::newRow("without VAT sums amount") << "aopb" << false << 2 << 0 << 0 << open
                                                 << "a1,a2,a4,a5,o1,p1,b1" << 60.0;
        // The two direction rows split the full run: in 744.2 plus out -550.0 gives the 194.2 of
        // the first row. a5's total of 0 goes with out, not in.
        QTest::newRow("in drops a total of 0") << "aopb" << true << 0 << 0 << 0 << open << "a1,a4,o1,p1" << 744.2;
        QTest::newRow("out keeps a total of 0") << "aopb" << true << 1 << 0 << 0 << open << "a2,a5,b1" << -550.0;
        // The direction reads "total" even when the sum takes "amount".
        QTest::newRow("out without VAT") << "aopb" << false << 1 << 0 << 0 << open << "a2,a5,b1" << -550.0;
        // Yes and no split the same kept rows: -134.0 plus 328.2 is again 194.2.
        QTest::newRow("staged yes") << "aopb" << true << 2 << 1 << 0 << open << "a1,a5,o1,b1" << -134.0;
        QTest::newRow("staged no") << "aopb" << true << 2 << 2 << 0 << open << "a2,a4,p1" << 328.2;
        // No topic keeps nothing, yet the run still succeeds with a total of 0.
        QTest::newRow("no topic") << "----" << true << 2 << 0 << 0 << open << "" << 0.0;
        QTest::newRow("orders and budget only") << "-o-b" << true << 2 << 0 << 0 << open << "o1,b1" << -256.0;
        QTest::newRow("year 2023, 31 December included")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"2023", "", "", "2023", "", ""} << "a1,a2,o1" << 316.0;
        // A To bound with year 2024 and month 2 but no day ends on that month's last day, the 29th
        // in a leap year.
        QTest::newRow("to February 2024 is the 29th")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"2024", "", "", "2024", "2", ""} << "p1" << 366.0;
        QTest::newRow("day 31 of April counts as the 30th")
            << "a---" << true << 2 << 0 << 0 << QStringList{"2024", "4", "30", "2024", "4", "30"} << "a4" << 12.2;
        // a5 is kept with its total of 0, so the sum stays 0.0 although one row matched.
        QTest::newRow("day 0 counts as the 1st")
            << "a---" << true << 2 << 0 << 0 << QStringList{"2022", "1", "1", "2022", "1", "1"} << "a5" << 0.0;
        // Bounds that cross give an empty, successful run, not a refusal.
        QTest::newRow("from later than to") << "aopb" << true << 2 << 0 << 0
                                            << QStringList{"2025", "", "", "2024", "", ""} << "" << 0.0;
        // A From year of 0 leaves From open, so the range is everything up to 7 May 2023.
        QTest::newRow("year 0 is empty")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"0", "", "", "2023", "5", "7"} << "a1,a5,o1" << 366.0;
        QTest::newRow("year To 0 is open, not 2000")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"", "", "", "0", "", ""} << "a1,a2,a4,a5,o1,p1,b1" << 194.2;
        // "00" reads as the year 2000, so the To bound ends at 31 December 2000 and no row lies
        // before it.
        QTest::newRow("year To 00 is 2000, as every two-digit year")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"", "", "", "00", "", ""} << "" << 0.0;
        // "22" on both bounds reads as 2022, leaving only a5.
        QTest::newRow("a short year is in the nearest century")
            << "aopb" << true << 2 << 0 << 0 << QStringList{"22", "", "", "22", "", ""} << "a5" << 0.0;
        // The "date" reference: a1 is stamped half a second before 8 May.
        QTest::newRow("date: the last second of the To day is outside")
            << "a---" << true << 2 << 0 << 1 << QStringList{"2023", "5", "7", "2023", "5", "7"} << "" << 0.0;
        // The 8 May range starts at midnight, after a1's stamp, so a1 is outside both single days.
        // A range ending 7 May ends at 23:59:59, half a second before that stamp.
        QTest::newRow("date: the next day includes it")
            << "a---" << true << 2 << 0 << 1 << QStringList{"2023", "5", "8", "2023", "5", "8"} << "" << 0.0;
        // Over both days the range covers the whole second a1 falls in.
        QTest::newRow("date: range over both days")
            << "a---" << true << 2 << 0 << 1 << QStringList{"2023", "5", "7", "2023", "5", "8"} << "a1" << 122.0;
        // With the stamp as reference the other rows fall in 2020, whatever their year fields say;
        // 72.2 is the full 194.2 less a1's 122.0.
        QTest::newRow("date: 2020 holds the other rows")
            << "aopb" << true << 2 << 0 << 1 << QStringList{"2020", "", "", "2020", "", ""}
            << "a2,a4,a5,o1,p1,b1" << 72.2;
    }

    void run()
    {
        QFETCH(QString, topics);
        QFETCH(bool, vat);
        QFETCH(int, direction);
        QFETCH(int, staged);
        QFETCH(int, ref);
        QFETCH(QStringList, range);
        QFETCH(QString, kept);
        QFETCH(double, total);
        // The document is loaded afresh for each data row, so nothing a run does can affect the
        // next row.
        const Json::object doc = Fixture::Load("analytics_rows.json");
        // Each toUtf8() temporary lives until the end of the full expression, and MakeFilter
        // copies it into a QString before returning, so the pointers stay valid for the call.
        const Analytics::Filter f =
            MakeFilter(topics.toUtf8().constData(), vat, direction, staged, ref, range[0].toUtf8().constData(),
                       range[1].toUtf8().constData(), range[2].toUtf8().constData(), range[3].toUtf8().constData(),
                       range[4].toUtf8().constData(), range[5].toUtf8().constData());
        const Analytics::Result r = Analytics::Run(doc, f);
        // Every row of this table is a run that succeeds, including the ones that keep nothing.
        QVERIFY(r.ok);
        QCOMPARE(Kept(r), kept);
        // A tolerance replaces exact equality because sums like 194.2 are not exact in binary; on
        // failure the actual total is printed with 17 significant digits.
        QVERIFY2(std::abs(r.total - total) < 1e-9, qPrintable(QString::number(r.total, 'g', 17)));
    }

    // A bound the range check refuses is never read as an open bound, nor
    // carried into another date or cut to a whole day: the run does not
    // start, and says which bound with the check's own message.
    void refusedRangeRunsNothing_data()
    {
        QTest::addColumn<QStringList>("range"); // yf, mf, df, yt, mt, dt
        // The bound column names the side the run reports as refused: 1 for From, 2 for To.
        QTest::addColumn<int>("bound");         // 1 From, 2 To
        QTest::addColumn<QString>("message");
        QTest::newRow("a grouped year") << QStringList{"2,027", "", "", "", "", ""} << 1
                                        << "Year: \"2,027\" is not a whole number between 1 and 9999.";
        QTest::newRow("a year with a point") << QStringList{"", "", "", "2.027", "", ""} << 2
                                             << "Year: \"2.027\" is not a whole number between 1 and 9999.";
        QTest::newRow("a year past 9999") << QStringList{"2023", "", "", "10000", "", ""} << 2
                                          << "Year: \"10000\" is not a whole number between 1 and 9999.";
        QTest::newRow("a negative year") << QStringList{"-5", "", "", "2024", "", ""} << 1
                                         << "Year: \"-5\" is not a whole number between 1 and 9999.";
        // With both years refused, From is the one reported.
        QTest::newRow("both refused, From told") << QStringList{"2,027", "", "", "x", "", ""} << 1
                                                 << "Year: \"2,027\" is not a whole number between 1 and 9999.";
        QTest::newRow("month 13") << QStringList{"2022", "13", "", "2023", "2", ""} << 1
                                  << "Month: \"13\" is not a whole number between 1 and 12.";
        QTest::newRow("month 0") << QStringList{"2022", "0", "", "", "", ""} << 1
                                 << "Month: \"0\" is not a whole number between 1 and 12.";
        QTest::newRow("a fraction of a day") << QStringList{"", "", "", "2023", "5", "6.9"} << 2
                                             << "Day: \"6.9\" is not a whole number between 1 and 31.";
        // A day inside 1..31 that its month cannot hold gets a separate message, the same one the
        // window tests expect.
        QTest::newRow("31 April") << QStringList{"", "", "", "2024", "4", "31"} << 2
                                  << "Day has to be a value compatible with Month";
    }
    // A refused range yields ok false, the refused side, the check's message, no rows and a total
    // of exactly 0.
    void refusedRangeRunsNothing()
    {
        QFETCH(QStringList, range);
        QFETCH(int, bound);
        QFETCH(QString, message);
        const Json::object doc = Fixture::Load("analytics_rows.json");
        const Analytics::Filter f =
            MakeFilter("aopb", true, 2, 0, 0, range[0].toUtf8().constData(), range[1].toUtf8().constData(),
                       range[2].toUtf8().constData(), range[3].toUtf8().constData(), range[4].toUtf8().constData(),
                       range[5].toUtf8().constData());
        const Analytics::Result r = Analytics::Run(doc, f);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusedBound, bound);
        QCOMPARE(r.error, message);
        QVERIFY(r.rows.empty());
        QCOMPARE(r.total, 0.0);
    }

    // The run reads the document held by DataLayer, and the checks below compare against the
    // stored row.
    void copiesAreDeepAndCarryTheirTopic()
    {
        DataLayer::PersistenceReplace(Fixture::Load("analytics_rows.json"));
        // Kept rows come topic by topic; with the four actual rows first, index 4 is the first
        // order row, and each copy carries a "topic" key naming where it came from.
        Analytics::Result r = Analytics::Run(DataLayer::Persistence(), Analytics::Filter());
        QVERIFY(r.ok);
        QCOMPARE(Json::ReadString(r.rows[0].get_object(), "topic"), QString("actual"));
        QCOMPARE(Json::ReadString(r.rows[4].get_object(), "topic"), QString("order"));
        // Editing a copy, nested arrays included, leaves the document alone.
        r.rows[0].as_object()["amount"] = 1;
        r.rows[0].as_object()["actions"].as_array().clear();
        const Json::object* a1 = DataLayer::RowFind("actual", "a1");
        QVERIFY(a1);
        // The stored a1 keeps its amount of 100 and its single action and gains no "topic" key,
        // and the persistence is not marked dirty, so the run wrote nothing back.
        QCOMPARE(Json::ReadDouble(*a1, "amount", 0), 100.0);
        QCOMPARE(Json::FindArray(*a1, "actions")->size(), size_t(1));
        QVERIFY(!a1->contains("topic"));
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void missingTopicsAndDamagedRowsDoNotStopARun()
    {
        // The actual topic holds a non-object entry "x" beside one readable row "y"; no other
        // topic exists.
        Json::object doc = Fixture::Object(
            "{\"actual\": {\"x\": 5, \"y\": {\"year\": 2020, \"month\": 1, \"day\": 1, \"amount\": 1, \"total\": 2}}}");
        // The run skips the damaged entry and the absent topics; the total of 2.0 is y's "total",
        // not its "amount", under the default filter.
        const Analytics::Result r = Analytics::Run(doc, Analytics::Filter());
        QVERIFY(r.ok);
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.total, 2.0);
        // doc is not const, so this checks that the run added no empty topic to it.
        QVERIFY(!doc.contains("order")); // nothing was added to the document
    }

    void aRowLackingAReadKeyStopsTheRun_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("staged");
        QTest::addColumn<int>("ref");
        QTest::addColumn<bool>("vat");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("ok");
        // The row has amount, stage and date but no total, so it fails only under filters that
        // read "total".
        const char* noTotal = "{\"year\": 2020, \"month\": 1, \"day\": 1, \"amount\": 1, \"stage\": true, \"date\": 1}";
        // Choosing a direction reads "total" to decide in or out, even without VAT.
        QTest::newRow("direction reads total") << 0 << 0 << 0 << false << noTotal << false;
        // Both directions without VAT sum "amount" and never read "total", so the same row passes.
        QTest::newRow("all directions, no VAT: total unread") << 2 << 0 << 0 << false << noTotal << true;
        QTest::newRow("with VAT reads total") << 2 << 0 << 0 << true << noTotal << false;
        // Stage is read only when the staged filter is 1 or 2; with 0 its absence does no harm.
        QTest::newRow("stage read only when filtered")
            << 2 << 0 << 0 << true << "{\"year\": 2020, \"month\": 1, \"day\": 1, \"total\": 1}" << true;
        QTest::newRow("stage yes reads stage")
            << 2 << 1 << 0 << true << "{\"year\": 2020, \"month\": 1, \"day\": 1, \"total\": 1}" << false;
        QTest::newRow("date reference reads date")
            << 2 << 0 << 1 << true << "{\"year\": 2020, \"month\": 1, \"day\": 1, \"total\": 1}" << false;
        // The year, month and day reference needs "day"; the "date" key does not stand in for it.
        QTest::newRow("ymd reference reads day")
            << 2 << 0 << 0 << true << "{\"year\": 2020, \"month\": 1, \"total\": 1, \"date\": 1}" << false;
        // Number values given as digit strings are read as numbers, not refused.
        QTest::newRow("digit strings read as numbers")
            << 0 << 0 << 0 << true << "{\"year\": \"2020\", \"month\": \"1\", \"day\": \"1\", \"total\": \"3\"}" << true;
    }

    void aRowLackingAReadKeyStopsTheRun()
    {
        QFETCH(int, direction);
        QFETCH(int, staged);
        QFETCH(int, ref);
        QFETCH(bool, vat);
        QFETCH(QString, row);
        QFETCH(bool, ok);
        Json::object doc;
        doc["actual"] = Json::object();
        // The parse result is tested first, so a malformed row text fails the case rather than
        // dereferencing nothing.
        auto parsed = Json::Parse(row.toStdString());
        QVERIFY(parsed);
        doc["actual"].as_object()["r"] = *parsed;
        // Only the four fields under test change; topics and range keep Filter()'s defaults.
        Analytics::Filter f;
        f.direction = direction;
        f.staged = staged;
        f.referenceDate = ref;
        f.withVat = vat;
        const Analytics::Result r = Analytics::Run(doc, f);
        // On failure the run leaves no partial rows and always gives a message.
        QCOMPARE(r.ok, ok);
        if (!ok) {
            QVERIFY(r.rows.empty());
            QVERIFY(!r.error.isEmpty());
        }
    }

    void bounds()
    {
        using Analytics::DayNumber;
        Analytics::Filter f;
        // A default filter spans 1 January of year 1 to 31 December 9999.
        Analytics::Bounds b = Analytics::BoundsFromFilter(f);
        QCOMPARE(b.fromDay, DayNumber(1, 1, 1));
        QCOMPARE(b.toDay, DayNumber(9999, 12, 31));
        QVERIFY(b.fromSeconds < b.toSeconds);
        f.monthTo = "2";
        // A To month of 2 with no year takes year 9999, which is not a leap year, so the bound
        // ends on the 28th.
        QCOMPARE(Analytics::BoundsFromFilter(f).toDay, DayNumber(9999, 2, 28));
        f = Analytics::Filter();
        f.yearTo = "2023";
        f.monthTo = "5";
        f.dayTo = "7";
        b = Analytics::BoundsFromFilter(f);
        // 1683496799 is 2023-05-07 21:59:59 UTC, which is 23:59:59 at UTC+2, the summer offset in
        // Berlin.
        QCOMPARE(b.toSeconds, 1683496799.0); // 23:59:59 in Berlin
        QCOMPARE(DayNumber(1970, 1, 1), int64_t(0));
        // DayNumber carries out-of-range parts over: day 0 of March 2024 is 29 February, and month
        // 0 of 2023 is December 2022.
        QCOMPARE(DayNumber(2024, 3, 0), DayNumber(2024, 2, 29));
        QCOMPARE(DayNumber(2023, 0, 1), DayNumber(2022, 12, 1));
        // Absurd texts overflow nothing; the run refuses them with the
        // From bound's message.
        f.yearFrom = "99999999999999999999";
        f.dayTo = "-1e300";
        // Even with a 20-digit year and a day of -1e300 the computed bounds stay ordered, with no
        // overflow.
        b = Analytics::BoundsFromFilter(f);
        QVERIFY(b.fromDay <= b.toDay);
        const Json::object doc = Fixture::Load("analytics_rows.json");
        // The run refuses that filter, reporting the From bound and quoting its text exactly as
        // given.
        const Analytics::Result r = Analytics::Run(doc, f);
        QCOMPARE(r.refusedBound, 1);
        QCOMPARE(r.error, QString("Year: \"99999999999999999999\" is not a whole number between 1 and 9999."));
    }

    // The check, the run and the step buttons read a range field alike:
    // what the check lets through is the bound the run uses.
    void rangeFieldsReadAlike_data()
    {
        QTest::addColumn<QString>("year");
        // A value of 0 marks a text the check refuses; any other value is the year the check, the
        // run and the steps must all agree on.
        QTest::addColumn<int>("value");    // 0: refused
        // The check rewrites one- and two-digit years to four digits in place but leaves padded or
        // non-Latin digits as typed, and never touches refused text.
        QTest::addColumn<QString>("shown"); // the text once checked
        QTest::newRow("four digits") << "2024" << 2024 << "2024";
        QTest::newRow("blanks around") << " 2024 " << 2024 << " 2024 ";
        // Short years take the nearest century: "24" gives 2024, "7" gives 2007.
        QTest::newRow("two digits") << "24" << 2024 << "2024";
        QTest::newRow("one digit") << "7" << 2007 << "2007";
        QTest::newRow("two zeros") << "00" << 2000 << "2000";
        QTest::newRow("Arabic-Indic digits") << "٢٠٢٤" << 2024 << "٢٠٢٤";
        // A year is never grouped, in any locale.
        QTest::newRow("grouped with a point") << "2.024" << 0 << "2.024";
        QTest::newRow("grouped with a comma") << "2,024" << 0 << "2,024";
        QTest::newRow("an exponent") << "2e3" << 0 << "2e3";
        QTest::newRow("a zero fraction") << "2024.0" << 0 << "2024.0";
        QTest::newRow("fraction") << "2024.5" << 0 << "2024.5";
        QTest::newRow("letters") << "abc" << 0 << "abc";
        QTest::newRow("digits then letters") << "2024x" << 0 << "2024x";
        QTest::newRow("beyond the calendar") << "10000" << 0 << "10000";
        QTest::newRow("negative") << "-5" << 0 << "-5";
    }

    // A year of 0 is an empty year: no fault, the text stays, the run
    // leaves the bound open and the arrows step from 0.
    void yearZeroIsOpen()
    {
        // Each spelling of zero, padded or not, must behave the same.
        for (const QString& zero : {QString("0"), QString("000"), QString(" 0 ")}) {
            Analytics::DateTexts bound{"", "", zero};
            // The check reports no problem and leaves the text as it was.
            QVERIFY(Analytics::RangeBoundCheck(bound).isEmpty());
            QCOMPARE(bound.year, zero);
            QCOMPARE(Analytics::RangeFieldValue(zero, true), std::optional<double>(0));
            Analytics::Filter f;
            f.yearFrom = f.yearTo = zero;
            const Analytics::Bounds b = Analytics::BoundsFromFilter(f);
            QCOMPARE(b.fromDay, Analytics::DayNumber(1, 1, 1));
            QCOMPARE(b.toDay, Analytics::DayNumber(9999, 12, 31));
            // Stepping from 0 moves by one either way, so the backward arrow writes "-1" rather
            // than wrapping or clamping.
            QCOMPARE(Analytics::DateStep({"", "", zero}, true).texts.year, QString("1"));
            QCOMPARE(Analytics::DateStep({"", "", zero}, false).texts.year, QString("-1"));
        }
        // With a month and day given, the year 0 still bounds nothing.
        Analytics::DateTexts bound{"29", "2", "0"};
        // A month and day beside year 0 raise no fault either.
        QVERIFY(Analytics::RangeBoundCheck(bound).isEmpty());
    }

    void rangeFieldsReadAlike()
    {
        QFETCH(QString, year);
        QFETCH(int, value);
        QFETCH(QString, shown);
        Analytics::DateTexts bound{"", "", year};
        const QString problem = Analytics::RangeBoundCheck(bound);
        // The text is compared after the check whether it was accepted or refused, so refused text
        // stays as typed.
        QCOMPARE(bound.year, shown);
        if (value == 0) {
            QVERIFY(!problem.isEmpty());
            return;
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(Analytics::RangeFieldValue(year, true), std::optional<double>(value));

        Analytics::Filter f;
        f.yearFrom = year;
        f.yearTo = year;
        const Analytics::Bounds b = Analytics::BoundsFromFilter(f);
        // A year given on both bounds covers it from 1 January to 31 December.
        QCOMPARE(b.fromDay, Analytics::DayNumber(value, 1, 1));
        QCOMPARE(b.toDay, Analytics::DayNumber(value, 12, 31));

        // The stepped year is written with QString::number, so a year typed in Arabic-Indic digits
        // comes back in ASCII digits.
        const Analytics::DateStepResult up = Analytics::DateStep({"", "", year}, true);
        QCOMPARE(up.texts.year, QString::number(value + 1));
        // Stepping month 12 forward wraps to month 1 of the next year, from any accepted year
        // text.
        const Analytics::DateStepResult month = Analytics::DateStep({"", "12", year}, true);
        QCOMPARE(month.texts.year, QString::number(value + 1));
        QCOMPARE(month.texts.month, QStringLiteral("1"));
    }

    // Month and day fields read the same way, as whole numbers in digits:
    // a padded one, or one in the digits of another script, is the bound
    // the run uses; a fraction or an exponent is told.
    void rangeMonthAndDay()
    {
        // DateTexts takes day, month and year in that order.
        Analytics::DateTexts bound{" 07 ", "02", "2024"};
        QVERIFY(Analytics::RangeBoundCheck(bound).isEmpty());
        Analytics::Filter f;
        f.yearFrom = f.yearTo = "2024";
        f.monthFrom = "02";
        f.dayFrom = " 07 ";
        f.monthTo = "2";
        // Arabic-Indic digits for 28 read as the 28th.
        f.dayTo = "٢٨";
        const Analytics::Bounds b = Analytics::BoundsFromFilter(f);
        QCOMPARE(b.fromDay, Analytics::DayNumber(2024, 2, 7));
        QCOMPARE(b.toDay, Analytics::DayNumber(2024, 2, 28));
        // A day with a zero fraction or an exponent is refused, and the message quotes the text
        // exactly.
        for (const QString& day : {Fixture::Num("28.0"), QString("1e1")}) {
            Analytics::DateTexts refused{day, "2", "2024"};
            QCOMPARE(Analytics::RangeBoundCheck(refused),
                     QString("Day: \"%1\" is not a whole number between 1 and 31.").arg(day));
        }
    }

    void dateStep_data()
    {
        QTest::addColumn<QStringList>("before"); // day, month, year
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QStringList>("after");
        // The rows below step across leap days, month ends and year ends in both directions.
        QTest::newRow(">> leap day") << QStringList{"28", "2", "2024"} << true << QStringList{"29", "2", "2024"};
        QTest::newRow(">> after leap day") << QStringList{"29", "2", "2024"} << true << QStringList{"1", "3", "2024"};
        QTest::newRow(">> 28 Feb 2023") << QStringList{"28", "2", "2023"} << true << QStringList{"1", "3", "2023"};
        QTest::newRow(">> new year") << QStringList{"31", "12", "2024"} << true << QStringList{"1", "1", "2025"};
        QTest::newRow("<< to leap day") << QStringList{"1", "3", "2024"} << false << QStringList{"29", "2", "2024"};
        QTest::newRow("<< to 28 Feb") << QStringList{"1", "3", "2023"} << false << QStringList{"28", "2", "2023"};
        QTest::newRow("<< old year") << QStringList{"1", "1", "2025"} << false << QStringList{"31", "12", "2024"};
        QTest::newRow("<< within month") << QStringList{"31", "3", "2025"} << false << QStringList{"30", "3", "2025"};
        QTest::newRow("<< 31 April") << QStringList{"31", "4", "2025"} << false << QStringList{"30", "4", "2025"};
        // A day past the month's end steps back to the month's last day and forward to the next
        // month's first.
        QTest::newRow("<< 35 Feb") << QStringList{"35", "2", "2023"} << false << QStringList{"28", "2", "2023"};
        QTest::newRow(">> 31 April") << QStringList{"31", "4", "2025"} << true << QStringList{"1", "5", "2025"};
        QTest::newRow(">> month 12") << QStringList{"", "12", "2024"} << true << QStringList{"", "1", "2025"};
        QTest::newRow("<< month 1") << QStringList{"", "1", "2025"} << false << QStringList{"", "12", "2024"};
        // Month 13 steps forward to January of the next year, and back to 12 in the same year.
        QTest::newRow(">> month 13") << QStringList{"", "13", "2025"} << true << QStringList{"", "1", "2026"};
        QTest::newRow(">> month 0") << QStringList{"", "0", "2025"} << true << QStringList{"", "1", "2025"};
        QTest::newRow("<< month 13") << QStringList{"", "13", "2025"} << false << QStringList{"", "12", "2025"};
        // Month 0 steps back to -1 without wrapping, and forward to 1.
        QTest::newRow("<< month 0") << QStringList{"", "0", "2025"} << false << QStringList{"", "-1", "2025"};
        // Forward wraps only past 12, backward only at 0.
        QTest::newRow(">> month -1") << QStringList{"", "-1", "2025"} << true << QStringList{"", "0", "2025"};
        QTest::newRow("<< month 14") << QStringList{"", "14", "2025"} << false << QStringList{"", "13", "2025"};
        QTest::newRow(">> day in month 13") << QStringList{"15", "13", "2025"} << true << QStringList{"1", "1", "2026"};
        // Month 0 with a day reads as December of the previous year, as DayNumber reads it, so
        // stepping back from the 15th gives 14 December 2024.
        QTest::newRow("<< day in month 0") << QStringList{"15", "0", "2025"} << false << QStringList{"14", "12", "2024"};
        QTest::newRow("<< year") << QStringList{"", "", "2025"} << false << QStringList{"", "", "2024"};
        QTest::newRow(">> year") << QStringList{"", "", "2025"} << true << QStringList{"", "", "2026"};
        // Without a year, or with a day but no month, the step changes nothing.
        QTest::newRow("no year: nothing") << QStringList{"3", "4", ""} << true << QStringList{"3", "4", ""};
        QTest::newRow("day without month: nothing") << QStringList{"10", "", "2025"} << true
                                                    << QStringList{"10", "", "2025"};
        // A blank day counts as given and is filled with 1.
        QTest::newRow("a blank day is filled") << QStringList{" ", "3", "2025"} << true
                                               << QStringList{"1", "3", "2025"};
        // Stepping a year at the 64-bit maximum yields 10^15 + 1 rather than wrapping past the
        // limit.
        QTest::newRow("huge year does not overflow") << QStringList{"", "", "9223372036854775807"} << true
                                                     << QStringList{"", "", "1000000000000001"};
    }

    void dateStep()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, forward);
        QFETCH(QStringList, after);
        const Analytics::DateStepResult r = Analytics::DateStep({before[0], before[1], before[2]}, forward);
        QCOMPARE((QStringList{r.texts.day, r.texts.month, r.texts.year}), after);
        // The day is written only by the day step, the month by day and month steps.
        QCOMPARE(r.writeDay, !before[0].isEmpty() && !before[1].isEmpty() && !before[2].isEmpty());
        // size() is used so a blank " " day counts as given; the year is written unless it is
        // empty or the case is a day without a month, both of which change nothing.
        QCOMPARE(r.writeYear, !before[2].isEmpty() && !(before[0].size() && before[1].isEmpty()));
    }

    void plainNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("whole");
        QTest::newRow("empty") << "" << 0.0 << 0LL;
        QTest::newRow("digits") << "2023" << 2023.0 << 2023LL;
        QTest::newRow("fraction") << "12.9" << 12.9 << 12LL;
        // The whole part truncates toward zero: -2.5 gives -2.
        QTest::newRow("negative fraction") << "-2.5" << -2.5 << -2LL;
        QTest::newRow("leading blanks, trailing text") << "  7abc" << 7.0 << 7LL;
        // Reading stops at the comma, so "122,50" is 122, not 122.5.
        QTest::newRow("comma is not a separator") << "122,50" << 122.0 << 122LL;
        QTest::newRow("letters") << "abc" << 0.0 << 0LL;
        QTest::newRow("exponent") << "1e3" << 1000.0 << 1000LL;
        // An exponent with no digits is ignored and the number before it stands.
        QTest::newRow("dangling exponent") << "5e" << 5.0 << 5LL;
        QTest::newRow("no inf") << "inf" << 0.0 << 0LL;
        QTest::newRow("point only") << "." << 0.0 << 0LL;
        QTest::newRow(".5") << ".5" << 0.5 << 0LL;
        // A value past double range becomes infinity, while its whole part is 0. By contrast 1e30
        // fits a double, and its whole part clamps to the 64-bit maximum.
        QTest::newRow("too large is clamped") << "1e400" << std::numeric_limits<double>::infinity() << 0LL;
        QTest::newRow("beyond 64 bits") << "1e30" << 1e30 << std::numeric_limits<qlonglong>::max();
    }

    void plainNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(qlonglong, whole);
        QCOMPARE(NumberText::PlainVal(text), value);
        // The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(qlonglong(NumberText::PlainInt(text)), whole);
    }

    void amountFormat()
    {
        QCOMPARE(NumberText::FormatAmount(0), Fixture::Num("0.00"));
        QCOMPARE(NumberText::FormatAmount(1234567.891), Fixture::Num("1,234,567.89"));
        QCOMPARE(NumberText::FormatAmount(-50), Fixture::Num("-50.00"));
        // Amounts round to two decimals, so -0.001 shows as zero with no minus sign, and 999.999
        // rounds up into a new group.
        QCOMPARE(NumberText::FormatAmount(-0.001), Fixture::Num("0.00"));
        QCOMPARE(NumberText::FormatAmount(999.999), Fixture::Num("1,000.00"));
        QCOMPARE(NumberText::FormatAmountUngrouped(-1234567.5), Fixture::Num("-1234567.50"));
    }
};

// The .moc include after this line supplies the meta-object code that the Q_OBJECT class defined
// in this .cpp needs.
QM_TEST_MAIN(TestAnalyticsRun)
#include "test_analytics_run.moc"
