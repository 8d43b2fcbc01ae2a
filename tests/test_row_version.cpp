// Which of two versions of a row is newer, read from their rows alone: a
// version made from another is newer whatever its generation, a content put
// back to what it was is a new version, a chain of edits stays newer than
// the row without revision it started from however long it grows, a change
// the program never marked is the version it was, a version of a program
// that keeps no revision goes by the service's order while that holds and
// is otherwise placed by what its "_rev" names, and a revision is never
// written past what it reads back.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/RowVersion.h"

Q_DECLARE_METATYPE(Json::object)

namespace {

using RowVersion::Order;

// A row of "actual" with that note (and "_lastSync", so that it is held as
// the service gave it, not waiting to be sent), with "_rev" when rev is
// not empty.
Json::object Row(const char* note, const std::string& rev = {}, double lastedit = 100)
{
    Json::object row = Fixture::Object("{\"account\":\"ACC\",\"_lastSync\":7}");
    row["note"] = note;
    row["lastedit"] = lastedit;
    if (!rev.empty())
        row["_rev"] = rev;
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
        // What it is written as again; empty: the text itself.
        QTest::addColumn<QString>("written");
        const QString d = QStringLiteral("0123456789abcdef");
        const QString e = QStringLiteral("fedcba9876543210");
        const QString f = QStringLiteral("00112233445566ff");
        QTest::newRow("marker of an edit on a row without revision") << "0" << true << "";
        QTest::newRow("generation 0 with its digest") << "0-" + d << true << "";
        QTest::newRow("made on another") << "3-" + d + "-2:" + e << true << "";
        QTest::newRow("made from four") << "5-" + d + "-4:" + e + "-3:" + d + "-2:" + e + "-1:" + f << true << "";
        QTest::newRow("made from four, and the rows without revision it started from")
            << "9-" + d + "-8:" + e + "-7:" + d + "-6:" + e + "-5:" + f + "-0:" + f + "-0:" + e << true << "";
        QTest::newRow("an undo: one content at two generations") << "2-" + d + "-1:" + e + "-0:" + d << true << "";
        QTest::newRow("a variant") << "2-" + d + "=" + e + "-1:" + d << true << "";
        QTest::newRow("another program's version") << "~2-" + d + "-1:" + e << true << "";
        QTest::newRow("a version of a program that writes no revision") << "~!2-" + d + "-1:" + e << true << "";
        QTest::newRow("that program's marker alone") << "~!0" << false << "";
        QTest::newRow("the highest generation") << "9007199254740992-" + d << true << "";
        QTest::newRow("an ancestor at the highest generation")
            << "9007199254740992-" + d + "-9007199254740991:" + e << true << "";
        // Revisions written before ancestors carried their generation: the
        // nearest first, one generation each.
        QTest::newRow("an earlier form, made on another") << "3-" + d + "-" + e << true << "3-" + d + "-2:" + e;
        QTest::newRow("an earlier form, an undo")
            << "2-" + d + "-" + e + "-" + d << true << "2-" + d + "-1:" + e + "-0:" + d;
        QTest::newRow("an earlier form, deeper than its generation")
            << "1-" + d + "-" + e + "-" + f << true << "1-" + d + "-0:" + e + "-0:" + f;
        QTest::newRow("past the highest generation") << "9007199254740993-" + d << false << "";
        QTest::newRow("an ancestor past the highest generation") << "3-" + d + "-9007199254740993:" + e << false << "";
        QTest::newRow("an ancestor without its generation's digits") << "3-" + d + "-:" + e << false << "";
        QTest::newRow("an ancestor of a negative generation") << "3-" + d + "--1:" + e << false << "";
        QTest::newRow("a digest too short") << "1-0123" << false << "";
        QTest::newRow("an ancestor's digest too short") << "1-" + d + "-0:0123" << false << "";
        QTest::newRow("upper-case digits") << "1-0123456789ABCDEF" << false << "";
        QTest::newRow("text after the digests") << "1-" + d + "x" << false << "";
        QTest::newRow("more ancestors than a revision names")
            << "9-" + d + "-8:" + e + "-7:" + d + "-6:" + e + "-5:" + f + "-0:" + f + "-0:" + e + "-0:" + d << false
            << "";
        QTest::newRow("another program's marker alone") << "~0" << false << "";
        QTest::newRow("no generation") << "-" + d << false << "";
    }
    void revisionTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, written);
        const std::optional<RowVersion::Rev> rev = RowVersion::Parse(text.toStdString());
        QCOMPARE(rev.has_value(), valid);
        if (rev)
            QCOMPARE(QString::fromStdString(RowVersion::Text(*rev)), written.isEmpty() ? text : written);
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

        // A content put back to what it was is a new version: the version
        // undone is older than it, and it is not older than itself.
        const Json::object undo = EditOf(e1, "v0");
        const Json::object e2undo = EditOf(e2, "E1");
        QTest::newRow("an undo over the version it undid") << undo << e1 << int(Order::HeldNewer);
        QTest::newRow("the version undone under the undo") << e1 << undo << int(Order::ListedNewer);
        QTest::newRow("an undo back two versions over the one it undid") << e2undo << e2 << int(Order::HeldNewer);
        QTest::newRow("an undo back two versions over the version of its content") << e2undo << e1 << int(Order::HeldNewer);
        QTest::newRow("the version of an undo's content under the undo") << e1 << e2undo << int(Order::ListedNewer);
        QTest::newRow("an edit of an undo over the version undone")
            << EditOf(undo, "E after the undo") << e1 << int(Order::HeldNewer);
        Json::object undoInEarlierForm = undo; // written before ancestors carried their generation
        undoInEarlierForm["_rev"] = "2-" + RowVersion::Digest(undo) + "-" + RowVersion::Digest(e1) + "-"
                                    + RowVersion::Digest(plain);
        QTest::newRow("an undo in a revision of the earlier form over the version it undid")
            << undoInEarlierForm << e1 << int(Order::HeldNewer);

        // However many edits followed, the row without revision they
        // started from is older.
        Json::object chain = plain;
        for (int i = 1; i <= 7; ++i)
            chain = EditOf(chain, qPrintable("C" + QString::number(i)));
        QTest::newRow("seven edits over the row without revision they started from")
            << chain << plain << int(Order::HeldNewer);
        QTest::newRow("the row without revision under seven edits made on it")
            << plain << chain << int(Order::ListedNewer);
        // Changed here on E1 while the seven edits were made elsewhere: kept
        // over them, made from both.
        Json::object kept = e1;
        kept["note"] = "kept";
        kept["_lastSync"] = int64_t(-1);
        RowVersion::MadeOnTopOf(kept, RowVersion::Listed(chain));
        RowVersion::Settle(kept);
        kept["_lastSync"] = int64_t(9);
        QTest::newRow("a version kept over seven edits, over them") << kept << chain << int(Order::HeldNewer);
        QTest::newRow("a version kept over another, over the row without revision both started from")
            << kept << plain << int(Order::HeldNewer);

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
        // Made on E1, it is newer than F1 made beside E1 (as an edit of this
        // program made on E1 would be), not than one made on E1 too.
        QTest::newRow("another program's edit and an edit made beside the version it comes from")
            << Taken(p1) << f1 << int(Order::HeldNewer);
        QTest::newRow("an edit made beside the version another program's edit comes from, that edit listed")
            << f1 << p1 << int(Order::ListedNewer);
        QTest::newRow("another program's edit and an edit made on the same version")
            << Taken(p1) << e2 << int(Order::Unordered);
        // A writer that drops "_rev" edits a file this program then sends:
        // generation 0 of its content, made on no version it names.
        Json::object dropped = Row("dropped");
        dropped["_rev"] = "0-" + RowVersion::Digest(dropped);
        QTest::newRow("another program's edit and a row sent without the revision it had")
            << Taken(p1) << dropped << int(Order::Unordered);
        QTest::newRow("a row sent without the revision it had, another program's edit listed")
            << dropped << p1 << int(Order::Unordered);
        // Another program puts E1 back to the row it was made on; taken over
        // E1, that undo is not the row E1 started from.
        Json::object undoneByAnother = Row("v0", {}, 300);
        RowVersion::Take(undoneByAnother, &e1);
        QTest::newRow("another program's undo taken over the version it undid, that version listed")
            << undoneByAnother << e1 << int(Order::HeldNewer);
        // A program that drops "_rev" puts back, over E3, the content the row
        // had at generation 2 (an undo). A version made on E3 names that
        // content at generation 2, below E3: an earlier version with that
        // content, not the undo, which is made from E3.
        const Json::object backTo0 = EditOf(e1, "v0");
        const Json::object e3on = EditOf(backTo0, "E3");
        Json::object undoOverE3 = Row("v0", {}, 400);
        RowVersion::Take(undoOverE3, &e3on);
        QTest::newRow("another program's undo over E3, an edit made on E3 naming that content earlier")
            << undoOverE3 << EditOf(e3on, "G") << int(Order::Unordered);
        // A row another program made again after E1 was deleted here is made
        // from the version deleted.
        Json::object madeAgain = Row("made again", {}, 300);
        RowVersion::Take(madeAgain, std::optional<RowVersion::Rev>(RowVersion::Held(e1).rev));
        QTest::newRow("a row made again after a deletion, the version deleted listed")
            << madeAgain << e1 << int(Order::HeldNewer);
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

    // A writer without revisions can write an earlier content again (its
    // undo): while the service's order holds, its versions, and any version
    // compared with one of them, go by the service's later write (the
    // version listed); once the service went back, what the revisions name
    // decides. Between versions of this program the revisions decide
    // either way, an undo included.
    void versionsOfWritersWithoutRevisionsGoByTheService_data()
    {
        QTest::addColumn<Json::object>("held");
        QTest::addColumn<Json::object>("listed");
        QTest::addColumn<bool>("heldNewerWhileTheOrderHolds");
        QTest::addColumn<bool>("heldNewerAfterItWentBack");
        const Json::object n0 = Row("n0");
        Json::object pa = Row("Pa", {}, 200); // another program's edit, taken here
        RowVersion::Take(pa, &n0);
        const Json::object n0Again = Row("n0", {}, 300);
        QTest::newRow("another program's undo of its own edit, no revisions")
            << pa << n0Again << false << true;
        const Json::object e1 = EditOf(n0, "E1");
        QTest::newRow("another program's undo of this program's edit, \"_rev\" dropped")
            << e1 << n0Again << false << true;
        // A program that keeps "_rev" edits E1 and puts it back: E1's very
        // revision and content, written again.
        Json::object p = ForeignEditOf(e1, "P", 200);
        RowVersion::Take(p, &e1);
        Json::object e1Again = e1;
        e1Again["lastedit"] = 300.0;
        QTest::newRow("another program's undo, \"_rev\" kept, over its edit held here")
            << p << e1Again << false << true;
        QTest::newRow("another program's edit over the version it names") << e1 << ForeignEditOf(e1, "P", 200) << false
                                                                            << false;
        // This program's undo and the version it undid, written again by a
        // writer that keeps "_rev" (a stale copy): the revisions tell.
        const Json::object undo = EditOf(e1, "n0");
        QTest::newRow("this program's undo, the version undone written again") << undo << e1 << true << true;
        QTest::newRow("this program's edit, an older version of it written again")
            << EditOf(e1, "E2") << e1 << true << true;
        // Another program's version as a device of this program sent it
        // again: a copy, not a later write.
        Json::object copy = p;
        copy["_lastSync"] = int64_t(-1);
        RowVersion::MarkToSendAgain(copy);
        copy["_lastSync"] = int64_t(11);
        QTest::newRow("an edit made here on another program's version, that version sent again")
            << EditOf(p, "E on P") << copy << true << true;
        // A program that writes no "_rev" (it drops the key, or keeps only
        // the row's fields) wrote over E1, then put its own edit back: E1
        // listed again with its revision is a copy of this program's (sent
        // again after the service lost the row, or stored late). No undo of
        // that program carries a revision.
        Json::object d300 = Row("D300", {}, 200);
        RowVersion::Take(d300, &e1);
        QVERIFY(RowVersion::Text(RowVersion::Held(d300).rev).rfind("~!", 0) == 0);
        QTest::newRow("a version written without \"_rev\" over E1, E1 written again")
            << d300 << e1Again << true << true;
        Json::object dUndo = Row("n0", {}, 300);
        RowVersion::Take(dUndo, &d300);
        QTest::newRow("that program's undo of its own version over E1, E1 written again")
            << dUndo << e1Again << true << true;
        // ... but its own undo, back to the row without revision, goes by the
        // service's order.
        QTest::newRow("a version written without \"_rev\" over E1, that program's undo back to the first row")
            << d300 << n0Again << false << true;
    }
    void versionsOfWritersWithoutRevisionsGoByTheService()
    {
        QFETCH(Json::object, held);
        QFETCH(Json::object, listed);
        QFETCH(bool, heldNewerWhileTheOrderHolds);
        QFETCH(bool, heldNewerAfterItWentBack);
        QCOMPARE(RowVersion::HeldIsNewer(RowVersion::Held(held), RowVersion::Listed(listed), true),
                 heldNewerWhileTheOrderHolds);
        QCOMPARE(RowVersion::HeldIsNewer(RowVersion::Held(held), RowVersion::Listed(listed), false),
                 heldNewerAfterItWentBack);
    }

    // A row changed here meets another program's undo: while the service's
    // order holds it is news (the change is kept over it, which is logged),
    // unless it was listed before or is the very version the change was
    // made on; after a restore the revisions place it.
    void changeMadeHereMeetsAnUndoOfAnotherProgram()
    {
        const Json::object n0 = Row("n0");
        Json::object changed = Row("Pa", {}, 200);
        RowVersion::Take(changed, &n0);
        const RowVersion::Version pa = RowVersion::Listed(Row("Pa", {}, 200));
        changed["note"] = "X";
        changed["_lastSync"] = int64_t(-1);
        RowVersion::MarkEdited(changed);
        const RowVersion::Version n0Again = RowVersion::Listed(Row("n0", {}, 300));
        QVERIFY(!RowVersion::ChangedFrom(changed, n0Again, false, true));
        QVERIFY(RowVersion::ChangedFrom(changed, n0Again, true, true));
        QVERIFY(RowVersion::ChangedFrom(changed, n0Again, false, false));
        QVERIFY(RowVersion::ChangedFrom(changed, pa, false, true));
    }

    // Whether taking a version listed loses the one held here: one made on
    // it does not; one newer by its revision that the service's order
    // replaced does (an older copy, or an undo, whatever the clocks say); a
    // version of a writer without revisions written after one written
    // here, as the service's order tells, does not unless it was edited
    // before it; a version of this program written elsewhere and replaced
    // by a newer one is its writer's to tell; a change held here that no
    // sync sent always is.
    void replacedVersionIsLostOrNot_data()
    {
        QTest::addColumn<Json::object>("held");
        QTest::addColumn<Json::object>("listed");
        QTest::addColumn<bool>("serviceOrderHolds");
        QTest::addColumn<bool>("writtenHere");
        QTest::addColumn<bool>("lost");
        // The service stored the version held after the one listed (after it
        // went back, as its stamps tell).
        QTest::addColumn<bool>("heldStoredLater");
        const Json::object e1 = EditOf(Row("v0"), "E1"); // lastedit 100
        QTest::newRow("an edit made on it") << e1 << EditOf(e1, "E2") << true << true << false << false;
        QTest::newRow("two edits made on one version") << e1 << EditOf(Row("v0"), "F1") << true << true << true << false;
        QTest::newRow("two edits made on one version, written elsewhere")
            << e1 << EditOf(Row("v0"), "F1") << true << false << false << false;
        QTest::newRow("\"_rev\" dropped, edited later") << e1 << Row("D", {}, 300) << true << true << false << false;
        QTest::newRow("\"_rev\" dropped, edited before it") << e1 << Row("D", {}, 50) << true << true << true << false;
        QTest::newRow("\"_rev\" dropped, edited before a version written elsewhere")
            << e1 << Row("D", {}, 50) << true << false << true << false;
        QTest::newRow("\"_rev\" dropped, edited after a version written elsewhere")
            << e1 << Row("D", {}, 300) << true << false << false << false;
        QTest::newRow("\"_rev\" dropped, its edit time kept") << e1 << Row("D", {}, 100) << true << true << false << false;
        QTest::newRow("\"_rev\" dropped, put back to the row it was made on, edited later")
            << e1 << Row("v0", {}, 300) << true << true << true << false;
        Json::object noTime = Row("D");
        noTime.erase("lastedit");
        QTest::newRow("\"_rev\" dropped, no edit time") << e1 << noTime << true << true << true << false;
        QTest::newRow("\"_rev\" dropped, edited later, the service went back")
            << e1 << Row("D", {}, 300) << false << true << true << false;
        QTest::newRow("\"_rev\" kept, edited") << e1 << ForeignEditOf(e1, "P", 50) << true << true << false << false;
        // Another program's version held here, made on E1; E1 comes back:
        // that program's undo (edited later) or an older copy.
        Json::object p = ForeignEditOf(e1, "P", 200);
        RowVersion::Take(p, &e1);
        Json::object e1Later = e1;
        e1Later["lastedit"] = 300.0;
        QTest::newRow("another program's version, the one it was made on, edited later")
            << p << e1Later << true << false << true << false;
        QTest::newRow("another program's version, the one it was made on, an older copy")
            << p << e1 << true << false << true << false;
        QTest::newRow("another program's version, an edit of this program not made on it")
            << p << EditOf(e1, "E2 beside it") << true << false << true << false;
        QTest::newRow("another program's version, an edit of this program made on it")
            << p << EditOf(p, "E2 on it") << true << false << false << false;
        Json::object drift = e1;
        drift["transactionid"] = "";
        QTest::newRow("a change never sent, an edit made on its version")
            << drift << EditOf(e1, "E2") << true << false << true << false;
        QTest::newRow("a change never sent, its own version") << drift << e1 << true << false << true << false;
        // Another program that keeps "_rev" changed E1 to P and put E1 back
        // (the same bytes, edited later); a restore brings P back under its
        // older stamp: the undo held here is that content written again.
        QTest::newRow("a version made on the one held, stored before it and edited before it")
            << e1Later << ForeignEditOf(e1, "P", 200) << false << false << true << true;
        QTest::newRow("a version made on the one held, stored before it, edited after it")
            << e1 << ForeignEditOf(e1, "P", 200) << false << false << false << true;
        QTest::newRow("a version made on the one held and edited before it, stored after it")
            << e1Later << ForeignEditOf(e1, "P", 200) << false << false << false << false;
        // Another computer took a version of a writer without revisions
        // over E1 and sent it on: it was written beside E2, which was made
        // on E1 too, never on E2, whatever its edit time (E2's writer,
        // seeing it named made from E2 once taken here, tells nothing).
        Json::object beside = Row("D", {}, 300);
        RowVersion::Take(beside, &e1);
        const Json::object e2 = EditOf(e1, "E2");
        for (bool order : {true, false})
            QTest::addRow("a version of a writer without revisions taken over the one E2 was made on, order %d", order)
                << e2 << beside << order << false << true << false;
    }
    void replacedVersionIsLostOrNot()
    {
        QFETCH(Json::object, held);
        QFETCH(Json::object, listed);
        QFETCH(bool, serviceOrderHolds);
        QFETCH(bool, writtenHere);
        QFETCH(bool, lost);
        QFETCH(bool, heldStoredLater);
        QCOMPARE(RowVersion::LostWhenReplaced(RowVersion::Held(held), RowVersion::Listed(listed), serviceOrderHolds,
                                              writtenHere, heldStoredLater),
                 lost);
    }

    // A version of another program taken over the one held here is made
    // from it: that one coming back is older.
    void versionTakenIsNewerThanTheOneItReplaced()
    {
        const Json::object e1 = EditOf(Row("v0"), "E1");
        Json::object plainWrite = Row("written without revision", {}, 50);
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
        for (bool serviceOrderHolds : {true, false}) {
            auto newer = [&](const Json::object& listed) {
                return RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(listed), serviceOrderHolds);
            };
            QCOMPARE(newer(e1), std::optional<bool>(false));
            QCOMPARE(newer(e2), std::optional<bool>(false));
            QCOMPARE(newer(EditOf(e2, "E3")), std::optional<bool>(true));
            // Another program's edit of the version deleted.
            QCOMPARE(newer(ForeignEditOf(e1, "P", 300)), std::optional<bool>(false));
        }
        // The row without revision the version deleted was made on, listed
        // again (an old copy, or another program's copy sent again): older.
        for (bool serviceOrderHolds : {true, false})
            QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, RowVersion::Listed(Row("v0", {}, 300)),
                                                   serviceOrderHolds),
                     std::optional<bool>(false));
        // A row made again under that id by a program without revisions,
        // on a slow clock: the service's later write while its order holds,
        // the edit time after a restore.
        const RowVersion::Version madeAgain = RowVersion::Listed(Row("made again", {}, 50));
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, madeAgain, true), std::optional<bool>(true));
        QCOMPARE(RowVersion::NewerThanDeletion(deleted, 100.0, madeAgain, false), std::optional<bool>(false));
    }

    // A revision that names a version it comes from of its own generation or
    // above is none of this program's: another writer's version, made on
    // what it names. Edits made here on it stay newer than that version
    // and than the one it names.
    void revisionNamingItsOwnGenerationIsAnotherWritersVersion()
    {
        Json::object r140 = Row("140");
        for (int i = 0; i < 5; ++i)
            r140 = EditOf(r140, i == 4 ? "140" : qPrintable("e" + QString::number(i)));
        const RowVersion::Rev v140 = RowVersion::Held(r140).rev;
        QCOMPARE(v140.generation, int64_t(5));
        Json::object w500 = Row("500", {}, 200);
        w500["_rev"] = "1-" + RowVersion::Digest(w500) + "-5:" + v140.digest;
        const RowVersion::Version listed = RowVersion::Listed(w500);
        QVERIFY(!listed.rev.revised);
        QVERIFY(listed.rev.generation > 5);
        QCOMPARE(RowVersion::Compare(RowVersion::Held(r140), listed), Order::ListedNewer);
        RowVersion::Take(w500, &r140);
        const Json::object e700 = EditOf(EditOf(w500, "600"), "700");
        for (bool serviceOrderHolds : {true, false})
            QVERIFY(RowVersion::HeldIsNewer(RowVersion::Held(e700), RowVersion::Listed(r140), serviceOrderHolds));
        // A revision of this program's own form is read as it is.
        QVERIFY(RowVersion::Listed(EditOf(r140, "E6")).rev.revised);
    }

    // A tool's change (a number moved by a split or a renumbering) of a row
    // the user did not edit here is noted field by field, until the user
    // edits the row or the content is back to its version; such a row goes
    // on top of a version listed that is newer than the one it was made on,
    // and no other.
    void toolChangeIsNotedUntilTheUserEdits()
    {
        Json::object first = Row("v0");
        first["number"] = 0;
        const Json::object e1 = EditOf(first, "E1");
        auto tool = [](Json::object row, int64_t number) {
            const bool user = RowVersion::EditedByUser(row);
            RowVersion::NoteBase(row);
            row["number"] = number;
            row["_lastSync"] = int64_t(-1);
            RowVersion::MarkEdited(row);
            RowVersion::NoteToolChange(row, "number", user);
            return row;
        };
        auto userEdit = [](Json::object row, const char* note) {
            row["note"] = note;
            row["_lastSync"] = int64_t(-1);
            RowVersion::MarkEdited(row);
            RowVersion::ForgetToolChange(row);
            return row;
        };
        const Json::object moved = tool(e1, 3);
        QCOMPARE(RowVersion::ToolFields(moved), std::vector<std::string>{"number"});
        QVERIFY(!RowVersion::EditedByUser(moved));
        QVERIFY(RowVersion::ToolFields(userEdit(moved, "typed")).empty());
        QVERIFY(RowVersion::ToolFields(tool(userEdit(e1, "typed"), 3)).empty());
        QVERIFY(RowVersion::ToolFields(tool(moved, 0)).empty()); // back to the version it names
        Json::object noNumberBefore = e1;
        QVERIFY(RowVersion::ToolFields(tool(tool(noNumberBefore, 3), 4)) == std::vector<std::string>{"number"});
        // A row that was never sent is the user's whole.
        Json::object fresh = Fixture::Object("{\"account\":\"ACC\",\"note\":\"new\",\"_lastSync\":-1}");
        RowVersion::MarkEdited(fresh);
        QVERIFY(RowVersion::ToolFields(tool(fresh, 3)).empty());
        // Not waiting any more: nothing to note.
        Json::object sent = moved;
        sent["_lastSync"] = int64_t(12);
        QVERIFY(RowVersion::ToolFields(sent).empty());

        const Json::object e2 = EditOf(e1, "E2 elsewhere");
        auto onTop = [&](const Json::object& row, const Json::object& listed, bool serviceOrderHolds = true) {
            return RowVersion::ChangesGoOnTop(row, RowVersion::Listed(listed), false, serviceOrderHolds);
        };
        QVERIFY(onTop(moved, e2));
        QVERIFY(onTop(moved, e2, false));
        QVERIFY(!onTop(moved, e1));
        // The row the chain started from, without revision: another
        // program's undo while the service's order holds, an old copy after
        // it went back.
        QVERIFY(onTop(moved, first));
        QVERIFY(!onTop(moved, first, false));
        QVERIFY(!onTop(userEdit(moved, "typed"), e2));
        // Another program's version over E1 (its undo too, while the
        // service's order holds).
        QVERIFY(onTop(moved, Row("other", {}, 300)));
        QVERIFY(onTop(moved, ForeignEditOf(e1, "P", 300)));
        // Sent without an answer: its revision names the version it was made
        // on; that one and the version sent are no news, an edit made
        // elsewhere on E1 is.
        Json::object settled = moved;
        RowVersion::Settle(settled);
        QCOMPARE(RowVersion::ToolFields(settled), std::vector<std::string>{"number"});
        QVERIFY(onTop(settled, e2));
        QVERIFY(!onTop(settled, e1));
        Json::object theVersionSent = settled;
        theVersionSent["_lastSync"] = int64_t(14);
        QVERIFY(!onTop(settled, theVersionSent));
        QVERIFY(!onTop(settled, EditOf(theVersionSent, "made on it")));
    }

    // A row held without revision is the version listed under its stamp
    // when the content is the same, whatever the edit times, and only then:
    // another program writes its change with the edit time it listed. A key
    // this program completes at open, holding the value it is completed
    // with, is no content.
    void rowWithoutRevisionIsTheVersionOfItsContent_data()
    {
        QTest::addColumn<Json::object>("held");
        QTest::addColumn<Json::object>("listed");
        QTest::addColumn<bool>("same");
        const Json::object plain = Row("v0");
        Json::object completed = plain;
        completed["transactionid"] = "";
        Json::object keyed = plain;
        keyed["transactionid"] = "T-1";
        Json::object other = plain;
        other["amount"] = 777;
        QTest::newRow("one content") << plain << plain << true;
        QTest::newRow("one content, another edit time") << plain << Row("v0", {}, 200) << true;
        QTest::newRow("another content, the same edit time") << plain << other << false;
        QTest::newRow("another content and edit time") << plain << Row("v1", {}, 200) << false;
        QTest::newRow("a key completed at open, lacking in the version listed") << completed << plain << true;
        QTest::newRow("a key completed at open, the version listed another content")
            << completed << Row("v1") << false;
        QTest::newRow("that key set to a value here") << keyed << plain << false;
        QTest::newRow("that key set to a value in the version listed") << completed << keyed << false;
        QTest::newRow("the version listed with a revision of its content")
            << plain << Row("v0", "0-" + RowVersion::Digest(plain)) << true;
        // A version of a writer without revisions held as counted here,
        // listed again with its figures written in another form.
        Json::object counted = plain;
        counted["amount"] = 999;
        counted["_rev"] = "~!1-" + RowVersion::Digest(counted) + "-0:" + RowVersion::Digest(plain);
        Json::object otherForm = counted;
        otherForm["amount"] = 999.0;
        Json::object otherFormNoRev = otherForm;
        otherFormNoRev.erase("_rev");
        Json::object otherValue = otherForm;
        otherValue["amount"] = 998.0;
        QTest::newRow("counted here, a figure in another form") << counted << otherForm << true;
        QTest::newRow("counted here, a figure in another form, no revision listed") << counted << otherFormNoRev << true;
        QTest::newRow("counted here, another figure") << counted << otherValue << false;
    }
    void rowWithoutRevisionIsTheVersionOfItsContent()
    {
        QFETCH(Json::object, held);
        QFETCH(Json::object, listed);
        QFETCH(bool, same);
        QCOMPARE(RowVersion::IsHeldVersion(held, listed), same);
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
