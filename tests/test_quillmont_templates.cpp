// Action templates: create from a row, apply to a row, delete.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/DataLayer.h"
#include "data/Json.h"
#include "data/QuillmontTemplates.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

using Fixture::LocalSeconds;

// Goes through milliseconds so fractional seconds survive, which lets the tests see the 0.25 s the
// row dates carry.
QDateTime Local(double secs) { return QDateTime::fromMSecsSinceEpoch(qint64(secs * 1000), Qt::LocalTime); }

// Builds an uncompleted action with its keys in the same order that applied template actions are
// expected to have.
Json::object Action(double due, const char* owner, const char* description)
{
    Json::object a;
    a["completed"] = false;
    a["dueon"] = due;
    a["owner"] = owner;
    a["description"] = description;
    return a;
}

// Returns the "actual" row by reference, so whatever a test changes lands in the stored document.
Json::object& Row(std::string_view id) { return Fixture::Row("actual", id); }

// Collects keys in stored order, so tests can check both which keys are present and in what order.
QStringList Keys(const Json::object& o)
{
    QStringList k;
    for (const auto& kv : o)
        k << Json::ToQString(kv.key());
    return k;
}

} // namespace

class TestQuillmontTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every case starts with an empty "actual" topic and an empty "_templates" array.
    void init()
    {
        DataLayer::ResetForTests();
        Json::object doc;
        doc["actual"] = Json::object();
        doc["_templates"] = Json::array();
        DataLayer::PersistenceReplace(std::move(doc));
    }

    void createAndApplyAcrossTheYearBoundary()
    {
        // The extra 0.25 s shows that the row's time of day, down to milliseconds, is carried into
        // the applied actions.
        const double rowDate = LocalSeconds(2024, 12, 1, 10, 0) + 0.25;
        Json::object row;
        row["date"] = rowDate;
        row["account"] = "Rent";
        Json::array actions;
        Json::object done = Action(LocalSeconds(2025, 1, 15, 9, 0), "Ann", "Call");
        done["completed"] = true;
        done["nextaction"] = true;
        actions.emplace_back(std::move(done));
        actions.emplace_back(Action(LocalSeconds(2024, 11, 10, 18, 0), "Bob", "Prepare"));
        // This action is due on the row's own date, so its template element gets day 0.
        Json::object system = Action(rowDate, "System", "Converted from Budget");
        system["system"] = true;
        actions.emplace_back(std::move(system));
        row["actions"] = std::move(actions);
        // _lastSync is set to 17 so the test can see that creating leaves the row unmarked while
        // applying sets it to -1.
        row["_lastSync"] = 17;
        Quillmont::TopicItemsGet("actual")["r1"] = std::move(row);

        // The returned id is three digit groups of 10, 16 and 5 digits, joined by hyphens.
        const QString id = Quillmont::TemplateCreateFromRow(Row("r1"));
        QVERIFY(QRegularExpression("^\\d{10}-\\d{16}-\\d{5}$").match(id).hasMatch());
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadInt(Row("r1"), "_lastSync", 0), int64_t(17)); // creating marks no row

        QCOMPARE(Quillmont::TemplatesGet().size(), size_t(1));
        const Json::object* tmpl = Quillmont::TemplateFind(Json::ToStd(id));
        QVERIFY(tmpl);
        // The template keeps only id, name and elements, and its name is taken from the row's
        // account.
        QCOMPARE(Keys(*tmpl).join(','), QString("id,name,elements"));
        QCOMPARE(Json::ReadString(*tmpl, "name"), QString("Rent"));
        const Json::array& elements = *Json::FindArray(*tmpl, "elements");
        QCOMPARE(elements.size(), size_t(3));
        // Real calendar days: 1 December 2024 to 15 January 2025 is 45.
        const int64_t days[] = {45, -21, 0};
        const char* owners[] = {"Ann", "Bob", "System"};
        // 15 January is 45 days after 1 December and 10 November is 21 days before it; the
        // completed and nextaction flags are not copied into elements.
        for (int i = 0; i < 3; ++i) {
            const Json::object& e = elements[size_t(i)].get_object();
            QCOMPARE(Keys(e).join(','), QString("day,owner,description"));
            QVERIFY(e.at("day").is_int64());
            QCOMPARE(e.at("day").get_int64(), days[i]);
            QCOMPARE(Json::ReadString(e, "owner"), QString(owners[i]));
        }

        // Applying gives back the same due dates, at the row's time of day,
        // and marks the row changed so the new actions are saved and sent.
        DataLayer::SetPersistenceDirty(false);
        // Applied from a copy here; applyTheStoredTemplateInPlace covers passing the stored object
        // itself.
        const Json::object tmplCopy = *Quillmont::TemplateFind(Json::ToStd(id));
        // The return value counts the actions added; they are appended after the row's three
        // existing ones, giving six in all.
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("r1"), tmplCopy), 3);
        const Json::array& after = *Json::FindArray(Row("r1"), "actions");
        QCOMPARE(after.size(), size_t(6));
        const QDate dueDates[] = {QDate(2025, 1, 15), QDate(2024, 11, 10), QDate(2024, 12, 1)};
        for (int i = 0; i < 3; ++i) {
            const Json::object& a = after[size_t(3 + i)].get_object();
            QCOMPARE(Keys(a).join(','), QString("completed,dueon,owner,description"));
            QCOMPARE(Json::ReadBool(a, "completed", true), false);
            const QDateTime due = Local(Json::ReadDouble(a, "dueon", 0));
            QCOMPARE(due.date(), dueDates[i]);
            // Every new action takes 10:00:00.250 from the row's date, even though the source
            // actions were due at 9:00 and 18:00.
            QCOMPARE(due.time(), QTime(10, 0, 0, 250));
            QCOMPARE(Json::ReadString(a, "owner"), QString(owners[i]));
        }
        QCOMPARE(Json::ReadDouble(after[5].get_object(), "dueon", 0), rowDate); // day 0: the row's own date
        // Applying marks the row as changed: _lastSync becomes -1, lastedit is written,
        // persistence is made dirty and one local change is counted.
        QCOMPARE(Json::ReadInt(Row("r1"), "_lastSync", 0), int64_t(-1));
        QVERIFY(Json::Find(Row("r1"), "lastedit"));
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(1));
    }

    // Pairs of local date-times whose day difference must be counted in calendar days, not in
    // 86400-second steps.
    void daylightSavingChangesKeepTheDay_data()
    {
        QTest::addColumn<QDateTime>("rowDate");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<qint64>("days");
        QTest::newRow("into summer time")
            << QDateTime(QDate(2024, 3, 30), QTime(12, 0)) << QDateTime(QDate(2024, 4, 2), QTime(12, 0)) << qint64(3);
        QTest::newRow("into winter time")
            << QDateTime(QDate(2024, 10, 26), QTime(8, 0)) << QDateTime(QDate(2024, 10, 28), QTime(8, 0)) << qint64(2);
        QTest::newRow("late evening back across")
            << QDateTime(QDate(2024, 4, 1), QTime(23, 30)) << QDateTime(QDate(2024, 3, 29), QTime(23, 30)) << qint64(-3);
        // 2024 is a leap year, so 28 February 2024 to 28 February 2025 is 366 days, and one more
        // day to 1 March gives 367.
        QTest::newRow("leap day")
            << QDateTime(QDate(2024, 2, 28), QTime(0, 0)) << QDateTime(QDate(2025, 3, 1), QTime(0, 0)) << qint64(367);
    }
    void daylightSavingChangesKeepTheDay()
    {
        QFETCH(QDateTime, rowDate);
        QFETCH(QDateTime, due);
        QFETCH(qint64, days);
        Json::object row;
        // QDateTime built without a time spec is local time, so toSecsSinceEpoch gives the local
        // instant.
        row["date"] = double(rowDate.toSecsSinceEpoch());
        row["account"] = "A";
        Json::array actions;
        actions.emplace_back(Action(double(due.toSecsSinceEpoch()), "o", "d"));
        row["actions"] = std::move(actions);
        Quillmont::TopicItemsGet("actual")["r"] = row;

        const QString id = Quillmont::TemplateCreateFromRow(Row("r"));
        const Json::object tmpl = *Quillmont::TemplateFind(Json::ToStd(id));
        QCOMPARE(Json::FindArray(tmpl, "elements")->at(0).get_object().at("day").get_int64(), int64_t(days));

        Json::object& target = Row("r");
        // Clearing the actions puts the applied action at index 0, and its dueon must reproduce
        // the original due time exactly.
        Json::FindArray(target, "actions")->clear();
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(target, tmpl), 1);
        QCOMPARE(Json::ReadDouble(Json::FindArray(Row("r"), "actions")->at(0).get_object(), "dueon", 0),
                 double(due.toSecsSinceEpoch()));
    }

    void fillEdgeCases()
    {
        // Five elements: day 1.7, the day "soon", the bare number 7, an element with no day, and
        // day -1 with a non-text owner.
        auto tmplDoc = Json::Parse(
            R"({"id":"t","name":"n","elements":[{"day":1.7,"owner":"a","description":"x"},)"
            R"({"day":"soon","owner":"b"},7,{"owner":"c"},{"day":-1,"owner":5}]})");
        const Json::object& tmpl = tmplDoc->get_object();
        const double date = LocalSeconds(2024, 6, 10, 9, 0);

        // No "actions" yet: the list is made; bad elements are skipped,
        // fractional days are cut to whole days, non-text owners become "".
        Json::object& items = Quillmont::TopicItemsGet("actual");
        items["fresh"] = Json::object{{"date", date}};
        // Only two elements are used: 1.7 is cut to 1 day, giving 11 June, and -1 gives 9 June;
        // "soon", 7 and the element with no day are skipped.
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("fresh"), tmpl), 2);
        const Json::array& got = *Json::FindArray(Row("fresh"), "actions");
        QCOMPARE(Local(Json::ReadDouble(got[0].get_object(), "dueon", 0)).date(), QDate(2024, 6, 11));
        QCOMPARE(Local(Json::ReadDouble(got[1].get_object(), "dueon", 0)).date(), QDate(2024, 6, 9));
        QCOMPARE(Json::ReadString(got[1].get_object(), "owner", "?"), QString(""));
        QCOMPARE(Json::ReadString(got[1].get_object(), "description", "?"), QString(""));

        // Nothing to add: the row is not touched and not marked.
        DataLayer::SetPersistenceDirty(false);
        // Text in place of the actions list, a missing date and the out-of-range date 1e300 each
        // cause nothing to be added.
        items["text"] = Json::object{{"date", date}, {"actions", "none"}};
        items["nodate"] = Json::object{{"actions", Json::array()}};
        items["baddate"] = Json::object{{"date", 1e300}, {"actions", Json::array()}};
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("text"), tmpl), 0);
        QCOMPARE(Json::ReadString(Row("text"), "actions"), QString("none"));
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("nodate"), tmpl), 0);
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("baddate"), tmpl), 0);
        // A template whose "elements" is not an array, or is absent, adds nothing.
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("fresh"), Json::object{{"elements", 3}}), 0);
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("fresh"), Json::object{}), 0);
        // A row without actions and a template of unreadable elements: no
        // empty list is slipped into the row behind the change marks.
        items["bare"] = Json::object{{"date", date}};
        const Json::object unreadable{{"elements", Json::array{7, Json::object{{"day", "x"}}}}};
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("bare"), unreadable), 0);
        QVERIFY(!Json::Find(Row("bare"), "actions"));
        QVERIFY(!DataLayer::PersistenceDirty());
        // The row without a date was given no _lastSync, so it was left unmarked.
        QVERIFY(!Json::Find(Row("nodate"), "_lastSync"));
    }

    // The templates dialog applies the stored template itself, not a copy:
    // the row and the template live in the same document.
    void applyTheStoredTemplateInPlace()
    {
        // Forty actions one day apart are applied to a row dated one day later, so the last one
        // falls 40 days after 10 June, on 20 July.
        const double date = LocalSeconds(2024, 6, 10, 9, 0);
        Json::object& items = Quillmont::TopicItemsGet("actual");
        Json::array actions;
        for (int i = 0; i < 40; ++i)
            actions.emplace_back(Action(date + 86400.0 * i, "o", "d"));
        items["src"] = Json::object{{"date", date}, {"account", "A"}, {"actions", std::move(actions)}};
        items["dst"] = Json::object{{"date", date + 86400.0}};
        const QString id = Quillmont::TemplateCreateFromRow(Row("src"));
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(Row("dst"), *Quillmont::TemplateFind(Json::ToStd(id))), 40);
        const Json::array& got = *Json::FindArray(Row("dst"), "actions");
        QCOMPARE(got.size(), size_t(40));
        QCOMPARE(Local(Json::ReadDouble(got[39].get_object(), "dueon", 0)).date(), QDate(2024, 7, 20));
    }

    void createEdgeCases()
    {
        // Rows with no actions, with no date, and with an action that has no dueon.
        Json::object& items = Quillmont::TopicItemsGet("actual");
        items["noactions"] = Json::object{{"account", "Gas"}};
        items["nodate"] = Json::object{{"account", "Gas"}, {"actions", Json::array{Action(5, "o", "d")}}};
        items["nodue"] = Json::object{{"date", 5.0}, {"actions", Json::array{Json::object{{"owner", "o"}}}}};

        // A row without actions still makes a template, with no elements.
        const QString id = Quillmont::TemplateCreateFromRow(Row("noactions"));
        // A row with no actions still yields an id, marks persistence dirty and stores an empty
        // elements list.
        QVERIFY(!id.isEmpty());
        QVERIFY(DataLayer::PersistenceDirty());
        QVERIFY(Json::FindArray(*Quillmont::TemplateFind(Json::ToStd(id)), "elements")->empty());

        // Actions that cannot be read add nothing at all.
        DataLayer::SetPersistenceDirty(false);
        // Unreadable actions give an empty id, no new template and no dirty mark.
        QVERIFY(Quillmont::TemplateCreateFromRow(Row("nodate")).isEmpty());
        QVERIFY(Quillmont::TemplateCreateFromRow(Row("nodue")).isEmpty());
        QCOMPARE(Quillmont::TemplatesGet().size(), size_t(1));
        QVERIFY(!DataLayer::PersistenceDirty());

        // A document whose "_templates" is missing or damaged gets a list.
        DataLayer::Persistence()["_templates"] = "broken";
        QVERIFY(Quillmont::TemplatesGet().empty());
        Json::EraseStable(DataLayer::Persistence(), "_templates");
        QVERIFY(!Quillmont::TemplateCreateFromRow(Row("noactions")).isEmpty());
        QCOMPARE(Quillmont::TemplatesGet().size(), size_t(1));
    }

    void deleteRemovesOnlyTheFirstMatch()
    {
        // Two templates share the id T, so the tests can tell which one a delete removes.
        Quillmont::TemplatesAdd(Json::object{{"id", "T"}, {"name", "first"}, {"elements", Json::array()}});
        Quillmont::TemplatesAdd(Json::object{{"id", "U"}, {"name", "other"}, {"elements", Json::array()}});
        Quillmont::TemplatesAdd(Json::object{{"id", "T"}, {"name", "second"}, {"elements", Json::array()}});
        Quillmont::TemplatesGet().emplace_back(5); // damaged element, skipped

        DataLayer::SetPersistenceDirty(false);
        // An unknown id and a template whose id is not text both return false and leave
        // persistence clean.
        QVERIFY(!Quillmont::TemplateDelete("nope"));
        QVERIFY(!Quillmont::TemplateDelete(Json::object{{"id", 7}}));
        QVERIFY(!DataLayer::PersistenceDirty());

        // Given an element of the list itself.
        QVERIFY(Quillmont::TemplateDelete(*Quillmont::TemplateFind("T")));
        QVERIFY(DataLayer::PersistenceDirty());
        QStringList names;
        for (const auto& v : Quillmont::TemplatesGet())
            if (v.is_object())
                names << Json::ReadString(v.get_object(), "name");
        QCOMPARE(names.join(','), QString("other,second"));
        // Deleting by id then removes the second T, leaving U and the damaged element 5, two
        // entries in all.
        QVERIFY(Quillmont::TemplateDelete("T"));
        QVERIFY(!Quillmont::TemplateFind("T"));
        QCOMPARE(Quillmont::TemplatesGet().size(), size_t(2));
    }
};

QM_TEST_MAIN(TestQuillmontTemplates)
#include "test_quillmont_templates.moc"
