// Row lookup, conversion history, row numbers, sorting comparisons and the
// expiry tests.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "data/QuillmontRows.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace {

using Fixture::LocalSeconds;

} // namespace

class TestQuillmontRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function, so every case starts from a fresh data layer
    // and no case sees a document left by an earlier one.
    void init() { DataLayer::ResetForTests(); }

    // Row lookup must hand back a pointer into the stored document, not a copy, and must return
    // null on each malformed path below without adding anything to the document.
    void lookupGivesTheDocumentsOwnRow()
    {
        // One valid row, a topic that is an array and a row that is a number, so each way a lookup
        // can fail has its own case.
        DataLayer::PersistenceReplace(Fixture::Object(R"({"actual":{"r1":{"number":1}},"order":[],"budget":{"r2":7}})"));
        QVERIFY(!Quillmont::RowGetFromTopicWithId("actual", "nope"));
        QVERIFY(!Quillmont::RowGetFromTopicWithId("prospect", "r1")); // missing topic
        QVERIFY(!Quillmont::RowGetFromTopicWithId("order", "r1"));    // topic not an object
        QVERIFY(!Quillmont::RowGetFromTopicWithId("budget", "r2"));   // row not an object
        // The lookup in the missing "prospect" topic must not have inserted that topic as a side
        // effect.
        QVERIFY(!Json::Find(DataLayer::Persistence(), "prospect"));   // nothing was created
        // Writing through the returned pointer and then reading from Persistence() shows that the
        // pointer refers to the stored row itself.
        Json::object* row = Quillmont::RowGetFromTopicWithId("actual", "r1");
        QVERIFY(row);
        (*row)["note"] = "changed";
        QCOMPARE(Json::ReadString(*Json::FindObject(*Json::FindObject(DataLayer::Persistence(), "actual"), "r1"), "note"),
                 QString("changed"));
    }

    // Each expected string lists the history entries in order as topic/rowid/found-or-null,
    // starting at the row's father and walking upward.
    void historyWalksTheChain_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // topic/id/(found|null) per entry

        // One document holds a full budget, prospect, order and actual chain, plus actual rows
        // whose father links are damaged in different ways.
        const QString chain =
            R"({"budget":{"b":{"number":1}},)"
            R"("prospect":{"p":{"fathertopic":"budget","fatherrowid":"b"}},)"
            R"("order":{"o":{"fathertopic":"prospect","fatherrowid":"p"}},)"
            R"("actual":{"a":{"fathertopic":"order","fatherrowid":"o"},)"
            R"("lost":{"fathertopic":"order","fatherrowid":"gone"},)"
            R"("halfempty":{"fathertopic":"order","fatherrowid":""},)"
            R"("notext":{"fathertopic":"order","fatherrowid":5},)"
            R"("elsewhere":{"fathertopic":"nosuchtopic","fatherrowid":"x"}}})";
        // actual/a leads to order/o, then to prospect/p, then to budget/b; b has no father, so the
        // walk ends after three entries.
        QTest::newRow("three links") << chain << "actual" << "a" << "order/o/found prospect/p/found budget/b/found";
        QTest::newRow("from the middle") << chain << "order" << "o" << "prospect/p/found budget/b/found";
        QTest::newRow("no father") << chain << "budget" << "b" << "";
        QTest::newRow("unknown row") << chain << "actual" << "zzz" << "";
        // A father id naming a row that does not exist still yields an entry, marked null, and the
        // walk ends there.
        QTest::newRow("missing father") << chain << "actual" << "lost" << "order/gone/null";
        // An empty father id or a non-text id gives no entry at all, unlike a father row that is
        // merely missing.
        QTest::newRow("empty father id") << chain << "actual" << "halfempty" << "";
        QTest::newRow("father id not text") << chain << "actual" << "notext" << "";
        // A father topic that does not exist is recorded the same way as a missing row: one entry
        // with rowFound false.
        QTest::newRow("father topic unknown") << chain << "actual" << "elsewhere" << "nosuchtopic/x/null";

        // In a two-row cycle order/o is listed once, and the walk stops when it would return to
        // the starting row a.
        QTest::newRow("cycle of two")
            << R"({"order":{"o":{"fathertopic":"actual","fatherrowid":"a"}},"actual":{"a":{"fathertopic":"order","fatherrowid":"o"}}})"
            << "actual" << "a" << "order/o/found";
        // A row that names itself as father yields an empty history, because its first father is
        // the starting row.
        QTest::newRow("link to itself")
            << R"({"actual":{"a":{"fathertopic":"actual","fatherrowid":"a"}}})" << "actual" << "a" << "";
        // Here the cycle does not pass through the start: a leads to p, p to b, b back to p, and
        // the walk stops on revisiting p after listing p and b once each.
        QTest::newRow("cycle further up")
            << R"({"budget":{"b":{"fathertopic":"prospect","fatherrowid":"p"}},)"
               R"("prospect":{"p":{"fathertopic":"budget","fatherrowid":"b"}},)"
               R"("actual":{"a":{"fathertopic":"prospect","fatherrowid":"p"}}})"
            << "actual" << "a" << "prospect/p/found budget/b/found";
    }
    void historyWalksTheChain()
    {
        QFETCH(QString, doc);
        QFETCH(QString, topic);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        DataLayer::PersistenceReplace(Fixture::Object(doc));
        const auto history = Quillmont::RowGetHistory(topic.toStdString(), id.toStdString());
        QStringList got;
        for (const auto& e : history)
            got << QString::fromStdString(e.topic + "/" + e.rowid + "/" + (e.rowFound ? "found" : "null"));
        QCOMPARE(got.join(' '), expected);
        // Each entry's Row() accessor must be non-null exactly when rowFound is set.
        for (const auto& e : history)
            QCOMPARE(e.Row() != nullptr, e.rowFound);
        // The father alone is the history's first entry.
        const auto father = Quillmont::RowGetFather(topic.toStdString(), id.toStdString());
        // When the history is empty, RowGetFather's result is left unchecked.
        if (!history.empty())
            QVERIFY(father && father->topic == history.front().topic && father->rowid == history.front().rowid);
    }

    // The topic column holds the JSON text of a whole topic object, keyed by row id.
    void maxRowNumber_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<qint64>("expected");
        // An empty topic gives 0, and negative numbers never pull the result below 0.
        QTest::newRow("empty") << "{}" << qint64(0);
        QTest::newRow("3, 10, 7") << R"({"a":{"number":3},"b":{"number":10},"c":{"number":7}})" << qint64(10);
        QTest::newRow("all negative") << R"({"a":{"number":-4},"b":{"number":-1}})" << qint64(0);
        // A row flagged converted still counts toward the maximum.
        QTest::newRow("converted count")
            << R"({"a":{"number":3},"b":{"number":12,"converted":true}})" << qint64(12);
        // The text "15" is read as 15, while a missing number, a non-object row and unreadable
        // text are ignored; 2.9 is below 15, so these rows do not settle how fractions are read.
        QTest::newRow("text and damage")
            << R"({"a":{"number":"15"},"b":{},"c":5,"d":{"number":"x"},"e":{"number":2.9}})" << qint64(15);
    }
    void maxRowNumber()
    {
        QFETCH(QString, topic);
        QFETCH(qint64, expected);
        QCOMPARE(Quillmont::GetMaxRowNumber(Fixture::Object(topic)), expected);
    }

    // kind selects one of three comparators, and every row is checked in both argument orders.
    void comparisons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");

        QTest::newRow("bool false/true") << "bool" << R"({"stage":false})" << R"({"stage":true})" << -1;
        QTest::newRow("bool true/false") << "bool" << R"({"stage":true})" << R"({"stage":false})" << 1;
        QTest::newRow("bool true/true") << "bool" << R"({"stage":true})" << R"({"stage":true})" << 0;
        // A missing field sorts before false, and a non-boolean value such as "x" counts as
        // missing, so it ties with an absent field.
        QTest::newRow("bool missing first") << "bool" << R"({})" << R"({"stage":false})" << -1;
        QTest::newRow("bool both missing") << "bool" << R"({"stage":"x"})" << R"({})" << 0;

        QTest::newRow("number equal") << "number" << R"({"amount":2.5})" << R"({"amount":2.5})" << 0;
        QTest::newRow("number less") << "number" << R"({"amount":1})" << R"({"amount":2})" << -1;
        // Text holding a number is compared by its value: "10" is read as 10, which is greater
        // than 9.
        QTest::newRow("number text") << "number" << R"({"amount":"10"})" << R"({"amount":9})" << 1;
        // An unreadable value sorts before every number, even -1e300; the text "nan" also counts
        // as unreadable, so NaN cannot break the ordering.
        QTest::newRow("number unreadable first") << "number" << R"({"amount":"x"})" << R"({"amount":-1e300})" << -1;
        QTest::newRow("number nan unreadable") << "number" << R"({"amount":"nan"})" << R"({})" << 0;

        // A day past the end of the month is clamped to its last day, so in leap-year 2024
        // February 31 equals February 29.
        QTest::newRow("ymd 02-31 = 02-29") << "ymd" << R"({"year":2024,"month":2,"day":31})"
                                           << R"({"year":2024,"month":2,"day":29})" << 0;
        // In 2023 February 30 clamps to February 28, which comes before March 1.
        QTest::newRow("ymd 2023-02-30 < 03-01") << "ymd" << R"({"year":2023,"month":2,"day":30})"
                                                << R"({"year":2023,"month":3,"day":1})" << -1;
        // Day 0 is raised to day 1.
        QTest::newRow("ymd day 0 = day 1") << "ymd" << R"({"year":2024,"month":5,"day":0})"
                                           << R"({"year":2024,"month":5,"day":1})" << 0;
        QTest::newRow("ymd text parts") << "ymd" << R"({"year":"2024","month":"12","day":"1"})"
                                        << R"({"year":2024,"month":11,"day":30})" << 1;
        // Fractional parts are cut off, so 2024.9/1.5/2.2 becomes 2024-01-02.
        QTest::newRow("ymd fraction ignored") << "ymd" << R"({"year":2024.9,"month":1.5,"day":2.2})"
                                              << R"({"year":2024,"month":1,"day":2})" << 0;
        // Month 13 is refused, and refused dates sort before every valid date, even year 1.
        QTest::newRow("ymd month 13 sorts first") << "ymd" << R"({"year":2024,"month":13,"day":1})"
                                                  << R"({"year":1,"month":1,"day":1})" << -1;
        QTest::newRow("ymd valid after refused") << "ymd" << R"({"year":2024,"month":1,"day":1})"
                                                 << R"({"year":0,"month":1,"day":1})" << 1;
        // Month 0 and a record with no date fields are both refused, so they compare equal.
        QTest::newRow("ymd both refused") << "ymd" << R"({"year":2024,"month":0,"day":1})" << R"({})" << 0;
    }
    void comparisons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const Json::object ra = Fixture::Object(a);
        const Json::object rb = Fixture::Object(b);
        // back holds the comparison with the arguments swapped; it must be the exact negation of
        // got.
        int got = 0, back = 0;
        if (kind == "bool") {
            got = Quillmont::RecordCompareBooleanOnField(ra, rb, "stage");
            back = Quillmont::RecordCompareBooleanOnField(rb, ra, "stage");
        } else if (kind == "number") {
            got = Quillmont::RecordCompareNumberOnField(ra, rb, "amount");
            back = Quillmont::RecordCompareNumberOnField(rb, ra, "amount");
        } else {
            got = Quillmont::RecordCompareYMDOnField(ra, rb);
            back = Quillmont::RecordCompareYMDOnField(rb, ra);
        }
        QCOMPARE(got, expected);
        QCOMPARE(back, -expected);
    }

    // Every comparison must be a strict weak ordering over any mix of
    // records, damaged ones included, or sorting misbehaves.
    void comparisonsAreStrictWeakOrderings()
    {
        // Nine records mixing the damage kinds from the data rows, each carrying fields for all
        // three comparators.
        const char* texts[] = {
            R"({})",
            R"({"stage":true,"amount":1,"year":2024,"month":2,"day":31})",
            R"({"stage":false,"amount":"1","year":2024,"month":2,"day":29})",
            R"({"stage":"yes","amount":"nan","year":2024,"month":13,"day":1})",
            R"({"stage":1,"amount":-3,"year":0,"month":1,"day":1})",
            R"({"stage":null,"amount":1e300,"year":1900,"month":2,"day":29})",
            R"({"stage":false,"amount":[1],"year":"2023","month":"12","day":"31"})",
            R"({"stage":true,"amount":0,"year":2024,"month":1,"day":0})",
            R"({"amount":-0.0,"year":"x","month":1,"day":1})",
        };
        std::vector<Json::object> recs;
        for (const char* t : texts)
            recs.push_back(Fixture::Object(t));
        using Cmp = int (*)(const Json::object&, const Json::object&);
        const Cmp cmps[] = {
            [](const Json::object& a, const Json::object& b) { return Quillmont::RecordCompareBooleanOnField(a, b, "stage"); },
            [](const Json::object& a, const Json::object& b) { return Quillmont::RecordCompareNumberOnField(a, b, "amount"); },
            [](const Json::object& a, const Json::object& b) { return Quillmont::RecordCompareYMDOnField(a, b); },
        };
        // For each comparator this checks irreflexivity, antisymmetry, transitivity of "less" and
        // transitivity of equality over all 9×9×9 = 729 ordered triples.
        for (Cmp cmp : cmps) {
            for (const auto& a : recs) {
                QCOMPARE(cmp(a, a), 0);
                for (const auto& b : recs) {
                    QCOMPARE(cmp(a, b), -cmp(b, a));
                    for (const auto& c : recs) {
                        if (cmp(a, b) < 0 && cmp(b, c) < 0)
                            QVERIFY(cmp(a, c) < 0);
                        if (cmp(a, b) == 0 && cmp(b, c) == 0)
                            QCOMPARE(cmp(a, c), 0);
                    }
                }
            }
        }
    }

    // Expiry is decided from the year/month/day fields and stage, measured against the given now
    // in local seconds.
    void expiry_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("expired");

        const double now = LocalSeconds(2024, 3, 15, 10, 0); // a Friday morning
        // A refused year or a missing day means the record does not expire.
        QTest::newRow("year 0") << R"({"year":0,"month":3,"day":14,"stage":false})" << now << false;
        QTest::newRow("missing day") << R"({"year":2024,"month":3,"stage":false})" << now << false;
        QTest::newRow("yesterday") << R"({"year":2024,"month":3,"day":14,"stage":false})" << now << true;
        // A record dated today counts as expired once the clock is past that day's local midnight;
        // at midnight exactly it is not yet expired.
        QTest::newRow("today") << R"({"year":2024,"month":3,"day":15,"stage":false})" << now << true;
        QTest::newRow("today, at midnight itself")
            << R"({"year":2024,"month":3,"day":15,"stage":false})" << LocalSeconds(2024, 3, 15) << false;
        QTest::newRow("tomorrow") << R"({"year":2024,"month":3,"day":16,"stage":false})" << now << false;
        // Only a stage that is exactly false lets a record expire here; true, missing or
        // non-boolean stages do not.
        QTest::newRow("yesterday, stage set") << R"({"year":2024,"month":3,"day":14,"stage":true})" << now << false;
        QTest::newRow("no stage") << R"({"year":2024,"month":3,"day":14})" << now << false;
        QTest::newRow("stage not boolean") << R"({"year":2024,"month":3,"day":14,"stage":"no"})" << now << false;
        QTest::newRow("texts") << R"({"year":"2024","month":"3","day":"14","stage":false})" << now << true;
        // Clamping applies here too: 2023-02-30 is treated as 2023-02-28, so it has expired one
        // second after that midnight but not a minute before it.
        QTest::newRow("2023-02-30 is the 28th")
            << R"({"year":2023,"month":2,"day":30,"stage":false})" << LocalSeconds(2023, 2, 28, 0, 0, 1) << true;
        QTest::newRow("2023-02-30 not before the 28th")
            << R"({"year":2023,"month":2,"day":30,"stage":false})" << LocalSeconds(2023, 2, 27, 23, 59) << false;
        QTest::newRow("month 13") << R"({"year":2020,"month":13,"day":1,"stage":false})" << now << false;
        // Half an hour past local midnight on 31 March 2024 already counts as expired, so the day
        // boundary must be found from the local date.
        QTest::newRow("after a DST change")
            << R"({"year":2024,"month":3,"day":31,"stage":false})" << LocalSeconds(2024, 3, 31, 0, 30) << true;
    }
    void expiry()
    {
        QFETCH(QString, row);
        QFETCH(double, now);
        QFETCH(bool, expired);
        QCOMPARE(Quillmont::RecordIsExpired(Fixture::Object(row), now), expired);
    }

    // Expiring looks only at the numeric "date" field, in seconds, compared with now; the
    // year/month/day fields play no part.
    void expiring_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("expiring");
        // now is 1000000 in every case
        QTest::newRow("one second before") << R"({"date":999999,"stage":false})" << true;
        QTest::newRow("one second after") << R"({"date":1000001,"stage":false})" << false;
        // The date must be strictly before now, so a date equal to now is not expiring.
        QTest::newRow("exactly now") << R"({"date":1000000,"stage":false})" << false;
        QTest::newRow("before, stage set") << R"({"date":999999,"stage":true})" << false;
        QTest::newRow("no date") << R"({"stage":false})" << false;
        QTest::newRow("date not a number") << R"({"date":"soon","stage":false})" << false;
        QTest::newRow("no stage") << R"({"date":5})" << false;
        // 999999.5 is still before 1000000, and the far-future year 2999 is ignored.
        QTest::newRow("cash date plays no part") << R"({"date":999999.5,"stage":false,"year":2999})" << true;
    }
    void expiring()
    {
        QFETCH(QString, row);
        QFETCH(bool, expiring);
        QCOMPARE(Quillmont::RecordIsExpiring(Fixture::Object(row), 1000000.0), expiring);
    }

    // Called without a now argument, both checks use the current clock; dates a full year away on
    // either side give fixed outcomes whatever today is.
    void expiryDefaultsToTheClock()
    {
        const QDate today = QDate::currentDate();
        Json::object past;
        past["year"] = today.year() - 1;
        past["month"] = 1;
        past["day"] = 1;
        past["stage"] = false;
        past["date"] = 1.0;
        QVERIFY(Quillmont::RecordIsExpired(past));
        QVERIFY(Quillmont::RecordIsExpiring(past));
        past["year"] = today.year() + 1;
        // 1e12 seconds is tens of thousands of years ahead, so the record is not expiring under
        // any current clock.
        past["date"] = 1e12;
        QVERIFY(!Quillmont::RecordIsExpired(past));
        QVERIFY(!Quillmont::RecordIsExpiring(past));
    }
};

// QM_TEST_MAIN comes from TestMain.h; the .moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QM_TEST_MAIN(TestQuillmontRows)
#include "test_quillmont_rows.moc"
