// Which of two versions of a row is newer, read from their rows alone: a
// version made from another is newer whatever its generation, a change the
// program never marked is the version it was, a version of a program that
// keeps no revision is placed by what its "_rev" names and otherwise left to
// the service's order, and a revision is never written past what it reads
// back.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/RowVersion.h"

Q_DECLARE_METATYPE(Json::object)

namespace {

using RowVersion::Order;

// A row of "actual" with that note (and "_lastSync", so that it is held as
// the service gave it, not waiting to be sent).
Json::object Row(const char* note, std::optional<std::string> rev = std::nullopt, double lastedit = 100)
{
    Json::object row = Fixture::Object("{\"account\":\"ACC\",\"_lastSync\":7}");
    row["note"] = note;
    row["lastedit"] = lastedit;
    if (rev)
        row["_rev"] = *rev;
    return row;
}

// The row as this program sends it after an edit made on `base`.
Json::object EditOf(const Json::object& base, const char* note)
{
    Json::object row = base;
    RowVersion::NoteBase(row);
    row["note"] = note;
    row["_lastSync"] = int64_t(-1);
    RowVersion::MarkEdited(row);
    RowVersion::Settle(row);
    row["_lastSync"] = int64_t(9);
    return row;
}

// Another program's edit: the content changed, "_rev" sent back as found.
Json::object ForeignEditOf(const Json::object& base, const char* note, double lastedit)
{
    Json::object row = base;
    row["note"] = note;
    row["lastedit"] = lastedit;
    return row;
}

// Another program's edit as this program took it from the service.
Json::object Taken(Json::object row)
{
    RowVersion::Take(row, nullptr);
    return row;
}

Order Compare(const Json::object& held, const Json::object& listed)
{
    return RowVersion::Compare(RowVersion::Held(held), RowVersion::Listed(listed));
}

} // namespace

class TestRowVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a revision reads back as is what was written, whatever its form.
    void revisionTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString d = QStringLiteral("0123456789abcdef");
        const QString e = QStringLiteral("fedcba9876543210");
        QTest::newRow("marker of an edit on a row without revision") << "0" << true;
        QTest::newRow("generation 0 with its digest") << "0-" + d << true;
        QTest::newRow("made on another") << "3-" + d + "-" + e << true;
        QTest::newRow("made from four") << "3-" + d + "-" + e + "-" + d + "-" + e + "-" + d << true;
        QTest::newRow("a variant") << "2-" + d + "=" + e + "-" + d << true;
        QTest::newRow("another program's version") << "~2-" + d + "-" + e << true;
        QTest::newRow("the highest generation") << "9007199254740992-" + d << true;
        QTest::newRow("past the highest generation") << "9007199254740993-" + d << false;
        QTest::newRow("a digest too short") << "1-0123" << false;
        QTest::newRow("upper-case digits") << "1-0123456789ABCDEF" << false;
        QTest::newRow("text after the digests") << "1-" + d + "x" << false;
        QTest::newRow("another program's marker alone") << "~0" << false;
        QTest::newRow("no generation") << "-" + d << false;
    }
    void revisionTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<RowVersion::Rev> rev = RowVersion::Parse(text.toStdString());
        QCOMPARE(rev.has_value(), valid);
        if (rev)
            QCOMPARE(QString::fromStdString(RowVersion::Text(*rev)), text);
    }

    // A version at the highest generation edited again stays one that reads
    // back.
    void generationNeverPassesWhatReadsBack()
    {
        Json::object row = Row("top", "9007199254740992-" + RowVersion::Digest(Row("top")));
        const Json::object edited = EditOf(row, "again");
        const std::optional<RowVersion::Rev> rev = RowVersion::Parse(edited.at("_rev").as_string());
        QVERIFY(rev);
        QCOMPARE(rev->generation, RowVersion::kGenerationMax);
    }

    // The order of two versions, as every computer reads it from the rows.
    void versionsAreOrdered_data()
    {
        QTest::addColumn<Json::object>("held");
        QTest::addColumn<Json::object>("listed");
        QTest::addColumn<int>("order");
        const Json::object plain = Row("v0");
        const Json::object published = EditOf(plain, "v0") /* unchanged content */;
        const Json::object e1 = EditOf(plain, "E1");
        const Json::object e2 = EditOf(e1, "E2");
        const Json::object e3 = EditOf(e2, "E3");
        const Json::object f1 = EditOf(plain, "F1");
        QTest::newRow("an edit over the row without revision it was made on")
            << e1 << plain << int(Order::HeldNewer);
        QTest::newRow("the row without revision under an edit made on it") << plain << e1 << int(Order::ListedNewer);
        QTest::newRow("an edit over a version two back") << e3 << e1 << int(Order::HeldNewer);
        QTest::newRow("an edit over the row without revision three back") << e3 << plain << int(Order::HeldNewer);
        QTest::newRow("two edits made on one version: the same either way")
            << e1 << f1
            << int(RowVersion::Digest(e1) > RowVersion::Digest(f1) ? Order::HeldNewer : Order::ListedNewer);
        QTest::newRow("two rows without revision") << plain << Row("v0 elsewhere") << int(Order::Unordered);
        QTest::newRow("one content") << published << plain << int(Order::Same);

        // A change never marked: the version it was, any other listed wins.
        Json::object drift = e1;
        drift["transactionid"] = "";
        QTest::newRow("a change never marked, its own version listed") << drift << e1 << int(Order::ListedNewer);
        QTest::newRow("a change never marked, an edit made on its version listed")
            << drift << EditOf(e1, "E2b") << int(Order::ListedNewer);
        QTest::newRow("a change never marked, an older version listed") << drift << plain << int(Order::HeldNewer);
        Json::object variant = drift;
        variant["_lastSync"] = 7;
        RowVersion::MarkToSendAgain(variant);
        variant["_lastSync"] = 11;
        QTest::newRow("a change never marked, sent again, is that version") << e1 << variant << int(Order::Same);
        QTest::newRow("an edit made on a version over a change of it never marked")
            << EditOf(e1, "E2c") << variant << int(Order::HeldNewer);

        // Another program sends "_rev" back as it found it.
        const Json::object p1 = ForeignEditOf(e1, "P1", 200);
        const Json::object p2 = ForeignEditOf(e1, "P2", 300);
        QTest::newRow("another program's edit over the version it names") << e1 << p1 << int(Order::ListedNewer);
        QTest::newRow("another program's two edits: the service's order")
            << Taken(p1) << p2 << int(Order::Unordered);
        QTest::newRow("another program's edit over a version two generations back")
            << Taken(p1) << plain << int(Order::HeldNewer);
        QTest::newRow("another program's edit and an edit made beside it")
            << Taken(p1) << f1 << int(Order::Unordered);
        // A writer that drops "_rev" edits a file this program then sends:
        // generation 0 of its content, made on no version it names.
        Json::object dropped = Row("dropped");
        dropped["_rev"] = "0-" + RowVersion::Digest(dropped);
        QTest::newRow("another program's edit and a row sent without the revision it had")
            << Taken(p1) << dropped << int(Order::Unordered);
        QTest::newRow("a row sent without the revision it had, another program's edit listed")
            << dropped << p1 << int(Order::Unordered);
    }
    void versionsAreOrdered()
    {
        QFETCH(Json::object, held);
        QFETCH(Json::object, listed);
        QFETCH(int, order);
        QCOMPARE(int(Compare(held, listed)), order);
    }

    // Between versions that do not tell: the service's later write, unless
    // its order cannot be trusted or the version listed is a copy sent
    // again, then the later edit.
    void versionsThatDoNotTellGoByTheServiceOrTheEditTime()
    {
        const Json::object e1 = EditOf(Row("v0"), "E1");
        RowVersion::Version p1 = RowVersion::Listed(ForeignEditOf(e1, "P1", 200));
        RowVersion::Version p2 = RowVersion::Listed(ForeignEditOf(e1, "P2", 300));
        QVERIFY(!RowVersion::HeldIsNewer(p2, p1, true));
        QVERIFY(RowVersion::HeldIsNewer(p2, p1, false));
        QVERIFY(!RowVersion::HeldIsNewer(p1, p2, false));
        // P1 as this program took it and sends it again: no later write.
        Json::object taken = ForeignEditOf(e1, "P1", 200);
        RowVersion::Take(taken, &e1);
        p1 = RowVersion::Listed(taken);
        QVERIFY(p1.copy);
        QVERIFY(RowVersion::HeldIsNewer(p2, p1, true));
    }

    // A version of another program taken over the one held here is made
    // from it: that one coming back is older.
    void versionTakenIsNewerThanTheOneItReplaced()
    {
        const Json::object e1 = EditOf(Row("v0"), "E1");
        Json::object plainWrite = Row("written without revision", std::nullopt, 50);
        RowVersion::Take(plainWrite, &e1);
        QCOMPARE(RowVersion::Compare(RowVersion::Held(plainWrite), RowVersion::Listed(e1)), Order::HeldNewer);
        // An edit made on it here comes from both.
        const Json::object edit = EditOf(plainWrite, "E on it");
        QCOMPARE(Compare(edit, e1), Order::HeldNewer);
    }

    // A deletion is made on the version deleted and outranks every version
    // made on it; a version made further on is newer.
    void deletionOutranksVersionsMadeOnTheVersionDeleted()
    {
        const Json::object e1 = EditOf(Row("v0"), "E1");
        const RowVersion::Rev deleted = RowVersion::Held(e1).rev;
        const Json::object e2 = EditOf(e1, "E2");
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(e1)), std::optional<bool>(false));
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(e2)), std::optional<bool>(false));
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(EditOf(e2, "E3"))),
                 std::optional<bool>(true));
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(Row("v0"))),
                 std::optional<bool>(false));
    }

    // Noting the version a change is made on writes nothing to a row that
    // has a revision or waits to be sent.
    void noteBaseOnlyForRowsWithoutRevisionHeldAsGiven()
    {
        Json::object withRev = EditOf(Row("v0"), "E1");
        const Json::object before = withRev;
        RowVersion::NoteBase(withRev);
        QVERIFY(withRev == before);
        Json::object waiting = Row("new");
        waiting["_lastSync"] = int64_t(-1);
        RowVersion::NoteBase(waiting);
        QVERIFY(!waiting.contains("_rev"));
        Json::object held = Row("v0");
        RowVersion::NoteBase(held);
        QCOMPARE(Json::ReadString(held, "_rev"), QString::fromStdString("0-" + RowVersion::Digest(Row("v0"))));
    }
};

QM_TEST_MAIN(TestRowVersion)
#include "test_row_version.moc"
