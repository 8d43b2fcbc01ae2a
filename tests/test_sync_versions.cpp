// Values put back to what they were, against the test service: an undo made
// here is a new version that no copy of the version it undid replaces (a
// restore, a late store, another program's copy written again); another
// program's undo, or its row made again under a deleted id, goes by the
// service's order, whichever of the three forms such programs take; a chain
// of edits stays newer than the copy from before revisions it started from
// however long it grows; and a version replaced is told when, and only
// when, nothing holds it any more.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/Utils.h"

#include <vector>

namespace {

using Fixture::Delete;
using Fixture::Device;
using Fixture::DropRevisions;
using Fixture::EditKey;
using Fixture::Held;
using Fixture::kWentBack;
using Fixture::LastLine;
using Fixture::MakeDevice;
using Fixture::OtherForm;
using Fixture::OtherFormName;
using Fixture::OtherWriter;
using Fixture::Start;
using Fixture::StartName;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

const char* const kEmpty = Fixture::kEmptyRealmDocument;
const char* const kRow = "{\"account\":\"ACC\",\"note\":\"first\",\"amount\":100,\"stage\":false}";

// A and B hold S0 .. S3 as A made them (note "first", amount 100, no tick):
// made with this program, or without revisions everywhere (as after an
// upgrade).
void BothHold(Env& env, FakeSyncService& server, Device& a, Device& b, Start start)
{
    const Json::object made = Fixture::Object(kRow);
    for (int i = 0; i < 4; ++i) {
        const QByteArray id = "S" + QByteArray::number(i);
        for (const auto& kv : made)
            EditKey(a, id.constData(), kv.key(), kv.value());
    }
    SyncOn(env, a);
    SyncOn(env, b);
    if (start == Start::Upgraded)
        DropRevisions(server, {&a, &b});
}

// The value of key in a row, as JSON text ("-": no row).
QString ValueOf(const Json::object* row, const QString& key)
{
    if (!row || row->contains("_deleted"))
        return QStringLiteral("-");
    const Json::value* v = Json::Find(*row, Json::ToStd(key));
    return v ? QString::fromStdString(Json::WriteCompact(*v)) : QStringLiteral("absent");
}
QString ValueOf(const Device& d, const QString& key)
{
    const Json::object row = Held(d, "S0");
    return ValueOf(row.empty() ? nullptr : &row, key);
}

// Another value for key than the row was made with.
Json::value Changed(const QString& key)
{
    if (key == "amount")
        return Json::value(200);
    if (key == "stage")
        return Json::value(true);
    return Json::value("200");
}

// The "???? " lines of a sync, but the one that says the service went back.
QStringList Losses(const Device& d)
{
    QStringList lines = Warnings(d.log);
    lines.removeIf([](const QString& l) { return l.contains(kWentBack); });
    return lines;
}

// Edits S0 on d and syncs until the service acknowledged the edit: its first
// sending is kept in late and stored only when the test serves it (an
// update stored after its sender stopped waiting for it).
void EditSentLate(Env& env, FakeSyncService& server, Device& d, std::string_view key, const Json::value& value,
                  std::vector<FakeSyncService::Request>& late)
{
    server.handler = [&late](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
        if (r.method != "POST" || !late.empty())
            return std::nullopt;
        late.push_back(r);
        return FakeSyncService::Dropped();
    };
    EditKey(d, "S0", key, value);
    SyncOn(env, d);
    SyncOn(env, d); // sent again, acknowledged
    server.handler = nullptr;
}

// Syncs each device in turn, twice: each sync ends, and tells no loss.
void SyncAllTwice(Env& env, std::initializer_list<Device*> devices)
{
    for (int round = 0; round < 2; ++round)
        for (Device* d : devices) {
            SyncOn(env, *d);
            QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
            QVERIFY2(Losses(*d).isEmpty(), qPrintable(d->log.join('\n')));
        }
}

// The service, A and B hold that value of key in S0 (JSON text).
#define QCOMPARE_EVERYWHERE(server, a, b, key, value)                                                               \
    do {                                                                                                             \
        QCOMPARE(ValueOf(StoreRow(server, "actual", "S0"), key), QString(value));                                    \
        QCOMPARE(ValueOf(a, key), QString(value));                                                                   \
        QCOMPARE(ValueOf(b, key), QString(value));                                                                   \
    } while (false)

} // namespace

class TestSyncVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Fixture::WaitForSyncIdle(); }

    // A changes S0 and syncs, then puts the value back and syncs: the
    // service acknowledges the undo. Then the version it undid comes back:
    // the service is put back to a copy taken in between, or A's first
    // sending of it is stored late, or another program that keeps "_rev"
    // writes its unchanged copy of it again. The undo stays on A, B and the
    // service, with no line of a loss: a content put back is a new version,
    // not the one it was.
    void undoHereIsANewVersion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("start");
        for (Start start : {Start::Revised, Start::Upgraded}) {
            for (const char* key : {"note", "amount", "stage"})
                QTest::addRow("a restore, %s, %s", key, StartName(start)) << "restore" << key << int(start);
            QTest::addRow("a late store, %s", StartName(start)) << "late store" << "amount" << int(start);
            QTest::addRow("another program's copy written again, %s", StartName(start))
                << "copy written again" << "stage" << int(start);
        }
    }
    void undoHereIsANewVersion()
    {
        QFETCH(QString, how);
        QFETCH(QString, key);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start(start));
        const QString was = ValueOf(a, key);
        const Json::value before = Held(a, "S0").at(Json::ToStd(key));
        // With a late store, the first sending of the change is stored only
        // later.
        std::vector<FakeSyncService::Request> late;
        if (how == "late store") {
            EditSentLate(env, server, a, Json::ToStd(key), Changed(key), late);
        } else {
            EditKey(a, "S0", Json::ToStd(key), Changed(key));
            SyncOn(env, a);
        }
        const QString changed = ValueOf(StoreRow(server, "actual", "S0"), key);
        QVERIFY(changed != was);
        const FakeSyncService::Copy copy = server.Snapshot();
        OtherWriter keeper;
        QVERIFY(keeper.Fetch(server, "S0"));
        SyncOn(env, b);
        QCOMPARE(ValueOf(b, key), changed);

        EditKey(a, "S0", Json::ToStd(key), before);
        SyncOn(env, a);
        QVERIFY(!DataLayer::RowAwaitsSync(Held(a, "S0")));
        QCOMPARE(ValueOf(StoreRow(server, "actual", "S0"), key), was);
        if (how == "restore") {
            server.Restore(copy);
        } else if (how == "late store") {
            QCOMPARE(late.size(), std::size_t(1));
            server.Serve(late.front());
        } else {
            keeper.SendAgain(server, "S0");
        }
        QCOMPARE(ValueOf(StoreRow(server, "actual", "S0"), key), changed);
        SyncAllTwice(env, {&a, &b});
        QCOMPARE_EVERYWHERE(server, a, b, key, was);
    }

    // Another program, in each of its forms, puts a value back: its own
    // change (made on the row as A made it, or on A's edit of it), or A's
    // edit. The service acknowledges it; A and B take it and send nothing
    // over it. No revision tells that program's undo from an older copy of
    // the version it undid: a device that held a version newer by what the
    // revisions name writes it to the log once, and nothing else (A does,
    // unless the undo names A's version as the one it was made on).
    void undoOfAnotherProgramGoesByTheServiceOrder_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("undone");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("start");
        const std::pair<OtherForm, const char*> forms[] = {
            {OtherForm::KeepsEveryKey, "note"}, {OtherForm::DropsRev, "amount"}, {OtherForm::FieldsOnly, "stage"}};
        for (Start start : {Start::Revised, Start::Upgraded})
            for (const auto& [form, key] : forms)
                for (const char* undone : {"its own change", "its own change of A's edit", "A's edit"})
                    QTest::addRow("%s, %s, %s, %s", OtherFormName(form), undone, key, StartName(start))
                        << int(form) << undone << key << int(start);
    }
    void undoOfAnotherProgramGoesByTheServiceOrder()
    {
        QFETCH(int, form);
        QFETCH(QString, undone);
        QFETCH(QString, key);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start(start));
        const std::string k = Json::ToStd(key);
        OtherWriter other{OtherForm(form), {}};
        if (undone == "its own change of A's edit") {
            EditKey(a, "S0", "reference", Json::value("A's"));
            SyncOn(env, a);
        }
        const Json::value was = StoreRow(server, "actual", "S0")->at(k);
        const QString wasText = ValueOf(StoreRow(server, "actual", "S0"), key);
        double clock = Utils::Now();
        if (undone == "A's edit") {
            EditKey(a, "S0", k, Changed(key));
            SyncOn(env, a);
            QVERIFY(other.Fetch(server, "S0"));
        } else {
            QVERIFY(other.Fetch(server, "S0"));
            other.Write(server, "S0", k, Changed(key), clock += 1);
            SyncOn(env, a);
            QVERIFY2(ValueOf(a, key) != wasText, qPrintable(a.log.join('\n')));
        }
        SyncOn(env, b);
        const QString undoneValue = ValueOf(b, key);
        other.Write(server, "S0", k, was, clock + 60);
        const QRegularExpression replaced(" : Row replaced by the service's version, the version (written on this "
                                          "computer|held here) was, for topic : actual, id: S0 \\| ");
        for (Device* d : {&a, &b}) {
            QStringList told;
            for (int round = 0; round < 2; ++round) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
                QVERIFY2(d->log.filter(" : Row held here is newer than the version the service kept").isEmpty(),
                         qPrintable(d->log.join('\n')));
                told << Losses(*d);
            }
            QVERIFY2(told.size() <= 1, qPrintable(told.join('\n')));
            if (d == &a)
                QCOMPARE(told.size(), OtherForm(form) == OtherForm::KeepsEveryKey && undone == "A's edit" ? 0 : 1);
            for (const QString& line : told)
                QVERIFY2(line.contains(replaced) && line.contains("\"" + key + "\":" + undoneValue), qPrintable(line));
        }
        QCOMPARE_EVERYWHERE(server, a, b, key, wasText);
    }

    // The service is put back to a copy taken before any "_rev" was
    // written, after A made seven synced edits of S0 on top of it. The copy
    // is the older version however its edit time stands: later than the
    // edits', or the edits made on a clock an hour slow. The last edit stays
    // everywhere; the copy, which might have been another program's undo, is
    // written to the log, and nothing else.
    void chainOfEditsOutranksACopyFromBeforeRevisions_data()
    {
        QTest::addColumn<bool>("copyEditedLater");
        QTest::newRow("the copy's edit time later than the edits'") << true;
        QTest::newRow("the edits made on a clock an hour slow") << false;
    }
    void chainOfEditsOutranksACopyFromBeforeRevisions()
    {
        QFETCH(bool, copyEditedLater);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start::Upgraded);
        if (copyEditedLater)
            (*Json::FindObject(server.store, "actual"))["S0"].as_object()["lastedit"] = Utils::Now() + 3600;
        const FakeSyncService::Copy copy = server.Snapshot();
        for (int i = 1; i <= 7; ++i) {
            EditKey(a, "S0", "note", Json::value(("E" + std::to_string(i)).c_str()));
            if (!copyEditedLater)
                (*Json::FindObject(a.doc, "actual"))["S0"].as_object()["lastedit"] = Utils::Now() - 3600;
            SyncOn(env, a);
        }
        SyncOn(env, b);
        server.Restore(copy);
        QStringList told;
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b}) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
                told << Losses(*d);
            }
        QVERIFY(!told.isEmpty());
        for (const QString& line : told)
            QVERIFY2(line.contains(" : Row held here is newer than the version the service kept, it is kept and sent "
                                   "again, the service's version was, for topic : actual, id: S0 | ")
                         && line.contains("\"note\":\"first\""),
                     qPrintable(line));
        QCOMPARE_EVERYWHERE(server, a, b, "note", QStringLiteral("\"E7\""));
    }

    // A's version of S0 is replaced by another one. It is told with its
    // "???? " line when nothing holds it any more: a change made in the data
    // file that no sync sent (a hand edit under the revision it had), or
    // A's version written over by another program that had not seen it
    // (its edit is older). A version another program made on A's (it
    // fetched A's version and edited it later) is no loss and is not told.
    void replacedVersionIsToldWhenLost_data()
    {
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("start");
        // A row without revision changed by hand names no content to tell
        // the change from.
        QTest::addRow("a hand edit, another device's edit, %s", StartName(Start::Revised))
            << "hand edit"
            << " : Row replaced by the service's version, a change held here that no sync sent was, "
               "for topic : actual, id: S0 | "
            << int(Start::Revised);
        for (Start start : {Start::Revised, Start::Upgraded}) {
            QTest::addRow("A's edit, another program's later edit of it, %s", StartName(start))
                << "edited on it" << "" << int(start);
            QTest::addRow("A's edit, another program's older edit, %s", StartName(start))
                << "edited before it"
                << " : Row replaced by the service's version, the version written on this computer was, "
                   "for topic : actual, id: S0 | "
                << int(start);
            // The service's order decides between another program's version
            // and A's: A's version stored late replaces the one made on it.
            QTest::addRow("another program's edit of A's, A's stored late, %s", StartName(start))
                << "stored late"
                << " : Row replaced by the service's version, the version held here was, for topic : actual, id: S0 | "
                << int(start);
        }
    }
    void replacedVersionIsToldWhenLost()
    {
        QFETCH(QString, replaced);
        QFETCH(QString, told);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start(start));
        OtherWriter other{replaced == "stored late" ? OtherForm::KeepsEveryKey : OtherForm::DropsRev, {}};
        QString lost;
        if (replaced == "stored late") {
            std::vector<FakeSyncService::Request> late;
            EditSentLate(env, server, a, "note", Json::value("A's"), late);
            QVERIFY(other.Fetch(server, "S0"));
            other.Write(server, "S0", "note", Json::value("P"), Json::ReadDouble(Held(a, "S0"), "lastedit", 0) + 5);
            SyncOn(env, a);
            QVERIFY2(Warnings(a.log).isEmpty(), qPrintable(a.log.join('\n')));
            QCOMPARE(ValueOf(a, "note"), QStringLiteral("\"P\""));
            QCOMPARE(late.size(), std::size_t(1));
            server.Serve(late.front());
            lost = QStringLiteral("\"note\":\"P\"");
        } else if (replaced == "hand edit") {
            // Another program changes A's file and keeps "_rev" as it was.
            (*Json::FindObject(a.doc, "actual"))["S0"].as_object()["note"] = "by hand";
            lost = QStringLiteral("\"note\":\"by hand\"");
            EditKey(b, "S0", "note", Json::value("B's"));
            SyncOn(env, b);
        } else {
            if (replaced == "edited before it")
                QVERIFY(other.Fetch(server, "S0"));
            EditKey(a, "S0", "note", Json::value("A's"));
            SyncOn(env, a);
            lost = QStringLiteral("\"note\":\"A's\"");
            if (replaced == "edited on it")
                QVERIFY(other.Fetch(server, "S0"));
            const double aEdited = Json::ReadDouble(Held(a, "S0"), "lastedit", 0);
            other.Write(server, "S0", "amount", Json::value(7), replaced == "edited on it" ? aEdited + 5 : aEdited - 5);
        }
        SyncOn(env, a);
        QCOMPARE(LastLine(a), QStringLiteral("Sync done"));
        const QStringList lines = Warnings(a.log);
        if (told.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(a.log.join('\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].contains(told) && lines[0].contains(lost), qPrintable(lines[0]));
        }
        QCOMPARE(Fixture::Notes(a.doc), Fixture::Notes(server.store));
    }

    // A deletes S0; the service acknowledges it and B takes the removal.
    // Another program that keeps no revision makes a row under that id
    // again, with new content, on a slow clock or a right one: it is the
    // service's later write, neither the version deleted nor one made on
    // it, and every device takes it. The version A deleted, stored late, is
    // a copy of this program's that the row made again comes from (that
    // program writes no revision, so no undo of its carries this one): the
    // row made again stays everywhere, with no line of a loss.
    void rowMadeAgainUnderADeletedIdGoesByTheServiceOrder_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<double>("clock");
        QTest::addColumn<int>("start");
        for (Start start : {Start::Revised, Start::Upgraded})
            for (OtherForm form : {OtherForm::DropsRev, OtherForm::FieldsOnly}) {
                QTest::addRow("%s, a clock an hour slow, %s", OtherFormName(form), StartName(start))
                    << int(form) << -3600.0 << int(start);
                QTest::addRow("%s, a right clock, %s", OtherFormName(form), StartName(start))
                    << int(form) << 0.0 << int(start);
            }
    }
    void rowMadeAgainUnderADeletedIdGoesByTheServiceOrder()
    {
        QFETCH(int, form);
        QFETCH(double, clock);
        QFETCH(int, start);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start(start));
        // A's last edit before the deletion is first stored only later.
        std::vector<FakeSyncService::Request> late;
        EditSentLate(env, server, a, "note", Json::value("A's"), late);
        SyncOn(env, b);
        Delete(a, "S0");
        SyncOn(env, a);
        SyncOn(env, b);
        QCOMPARE(ValueOf(b, "note"), QStringLiteral("-"));
        OtherWriter other{OtherForm(form), {}};
        other.Write(server, "S0", "note", Json::value("made again"), Utils::Now() + clock);
        SyncAllTwice(env, {&a, &b});
        QCOMPARE_EVERYWHERE(server, a, b, "note", QStringLiteral("\"made again\""));

        // The version A deleted is stored now.
        QCOMPARE(late.size(), std::size_t(1));
        server.Serve(late.front());
        SyncAllTwice(env, {&a, &b});
        QCOMPARE_EVERYWHERE(server, a, b, "note", QStringLiteral("\"made again\""));
    }

    // A edits S0's amount to 200 (acknowledged) and B takes it. Another
    // program writes 300 over it (or writes 300 and puts its own 100 back)
    // and A takes that. Then a copy of A's 200 comes to the service: B sends
    // it again after the service lost the row, or A's first sending of it
    // is stored late. A program that drops "_rev" or keeps only the row's
    // fields writes no revision, so the copy, which carries this program's
    // revision of 200, is older than what A holds: A keeps it and sends it
    // again, and every device ends with it, without a line of a loss. A
    // program that keeps "_rev" as it found it could have written that very
    // revision back (its undo): the service's order decides, and A writes
    // the version it held to the log.
    void copyOfThisProgramNeverReplacesAVersionMadeOnIt_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<bool>("otherUndid");
        for (OtherForm form : {OtherForm::DropsRev, OtherForm::FieldsOnly, OtherForm::KeepsEveryKey})
            for (const char* copy : {"sent again after a loss", "stored late"})
                for (bool otherUndid : {false, true})
                    QTest::addRow("%s, A's 200 %s%s", OtherFormName(form), copy,
                                  otherUndid ? ", that program's undo back to 100" : "")
                        << int(form) << copy << otherUndid;
    }
    void copyOfThisProgramNeverReplacesAVersionMadeOnIt()
    {
        QFETCH(int, form);
        QFETCH(QString, copy);
        QFETCH(bool, otherUndid);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start::Revised);
        std::vector<FakeSyncService::Request> late;
        if (copy == "stored late") {
            EditSentLate(env, server, a, "amount", Json::value(200), late);
        } else {
            EditKey(a, "S0", "amount", Json::value(200));
            SyncOn(env, a);
        }
        SyncOn(env, b);
        QCOMPARE(ValueOf(b, "amount"), QStringLiteral("200"));
        OtherWriter other{OtherForm(form), {}};
        QVERIFY(other.Fetch(server, "S0"));
        const double clock = Utils::Now();
        other.Write(server, "S0", "amount", Json::value(300), clock + 1);
        if (otherUndid) {
            SyncOn(env, a);
            other.Write(server, "S0", "amount", Json::value(100), clock + 2);
        }
        SyncOn(env, a);
        const QString kept = otherUndid ? QStringLiteral("100") : QStringLiteral("300");
        QCOMPARE(ValueOf(a, "amount"), kept);
        if (copy == "stored late") {
            QCOMPARE(late.size(), std::size_t(1));
            server.Serve(late.front());
        } else {
            QVERIFY(server.Drop(QStringLiteral("actual"), QStringLiteral("S0")));
            SyncOn(env, b);
            QVERIFY2(!b.log.filter(" : The sync service does not have 1 rows of topic : actual").isEmpty(),
                     qPrintable(b.log.join('\n')));
        }
        QCOMPARE(ValueOf(StoreRow(server, "actual", "S0"), "amount"), QStringLiteral("200"));
        SyncOn(env, a);
        QVERIFY2(a.log.filter(kWentBack).isEmpty(), qPrintable(a.log.join('\n')));
        const bool keepsRev = OtherForm(form) == OtherForm::KeepsEveryKey;
        const QStringList told = Losses(a);
        if (keepsRev) {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told[0].contains(" : Row replaced by the service's version, the version held here was")
                         && told[0].contains("\"amount\":" + kept),
                     qPrintable(told[0]));
        } else {
            QVERIFY2(told.isEmpty(), qPrintable(a.log.join('\n')));
        }
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b}) {
                SyncOn(env, *d);
                QCOMPARE(LastLine(*d), QStringLiteral("Sync done"));
                QVERIFY2(Losses(*d).isEmpty(), qPrintable(d->log.join('\n')));
            }
        const QString end = keepsRev ? QStringLiteral("200") : kept;
        QCOMPARE_EVERYWHERE(server, a, b, "amount", end);
    }

    // After the service went back (restored from a copy, or its counter set
    // back), a version it stores since then that the revisions put below
    // the one held here is written whole to the log when it is replaced: A
    // writes Cq1, another program that keeps "_rev" changes it to Cp2 (A
    // takes it) and, once A noticed the restore, puts Cq1 back (the same
    // bytes). And a version held here that the service had stored after the
    // copy a restore brings back: that program changes A's 100 to 150 and
    // puts 100 back; the restore brings 150 back over it.
    void versionReplacedAfterARestoreIsTold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("counterBack");
        for (const char* how : {"the undo listed after the restore", "the undo replaced by what the restore brings"})
            for (bool counterBack : {false, true}) {
                if (counterBack && QByteArray(how) != "the undo listed after the restore")
                    continue;
                QTest::addRow("%s, %s", how, counterBack ? "counter set back" : "restored")
                    << QString::fromLatin1(how) << counterBack;
            }
    }
    void versionReplacedAfterARestoreIsTold()
    {
        QFETCH(QString, how);
        QFETCH(bool, counterBack);
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start::Revised);
        OtherWriter other{OtherForm::KeepsEveryKey, {}};
        const double clock = Utils::Now();
        QString undone;
        if (how == "the undo listed after the restore") {
            EditKey(a, "S0", "note", Json::value("Cq1"));
            SyncOn(env, a);
            const FakeSyncService::Copy backup = server.Snapshot();
            // Work the restore loses: the service gives its stamps again
            // for a while after it.
            for (int i = 1; i <= 6; ++i) {
                EditKey(a, "S2", "amount", Json::value(i));
                SyncOn(env, a);
            }
            QVERIFY(other.Fetch(server, "S0"));
            other.Write(server, "S0", "note", Json::value("Cp2"), clock + 1);
            SyncOn(env, a);
            QCOMPARE(ValueOf(a, "note"), QStringLiteral("\"Cp2\""));
            if (counterBack) {
                server.CounterBack(server.stamp - 6);
                EditKey(a, "S1", "note", Json::value("shows the counter"));
            } else {
                server.Restore(backup);
            }
            SyncOn(env, a);
            QVERIFY2(!a.log.filter(kWentBack).isEmpty(), qPrintable(a.log.join('\n')));
            other.Write(server, "S0", "note", Json::value("Cq1"), clock + 2);
            undone = QStringLiteral("\"note\":\"Cq1\"");
        } else {
            QVERIFY(other.Fetch(server, "S0"));
            other.Write(server, "S0", "amount", Json::value(150), clock + 1);
            SyncOn(env, a);
            const FakeSyncService::Copy backup = server.Snapshot();
            other.Write(server, "S0", "amount", Json::value(100), clock + 2);
            SyncOn(env, a);
            QCOMPARE(ValueOf(a, "amount"), QStringLiteral("100"));
            server.Restore(backup);
            undone = QStringLiteral("\"amount\":100");
        }
        SyncOn(env, a);
        const QStringList told = Losses(a).filter(undone);
        QVERIFY2(told.size() == 1 && told[0].contains("id: S0 | "), qPrintable(a.log.join('\n')));
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b})
                SyncOn(env, *d);
        QCOMPARE(Fixture::Notes(a.doc), Fixture::Notes(server.store));
        QCOMPARE(Fixture::Notes(b.doc), Fixture::Notes(server.store));
    }

    // A writer stores 500 with a "_rev" of generation 1 made on A's 150 of
    // generation 5: no revision of this program's, but another writer's
    // version. A takes it and edits it twice (600, 700, acknowledged); a
    // copy of A's earlier 140 (generation 4) sent again does not replace
    // 700.
    void revisionNamingItsOwnGenerationIsAnotherWritersVersion()
    {
        FakeSyncService server;
        QVERIFY(server.Start());
        Env env(server);
        Device a = MakeDevice("deviceA", kEmpty);
        Device b = MakeDevice("deviceB", kEmpty);
        BothHold(env, server, a, b, Start::Revised);
        for (int amount : {110, 120, 140}) {
            EditKey(a, "S0", "amount", Json::value(amount));
            SyncOn(env, a);
        }
        const Json::object v140 = *StoreRow(server, "actual", "S0");
        EditKey(a, "S0", "amount", Json::value(150));
        SyncOn(env, a);
        const Json::object v150 = *StoreRow(server, "actual", "S0");
        const std::optional<RowVersion::Rev> rev150 = RowVersion::Parse(Json::ReadString(v150, "_rev").toStdString());
        QVERIFY(rev150 && rev150->generation == 5);
        Json::object w500 = v150;
        w500["amount"] = 500;
        w500["lastedit"] = Utils::Now();
        w500["_rev"] = "1-" + RowVersion::Digest(w500) + "-5:" + rev150->digest;
        Fixture::SendAsAnotherDevice(server, QStringLiteral("S0"), w500);
        SyncOn(env, a);
        QCOMPARE(ValueOf(a, "amount"), QStringLiteral("500"));
        for (int amount : {600, 700}) {
            EditKey(a, "S0", "amount", Json::value(amount));
            SyncOn(env, a);
        }
        Fixture::SendAsAnotherDevice(server, QStringLiteral("S0"), v140);
        SyncAllTwice(env, {&a, &b});
        QCOMPARE_EVERYWHERE(server, a, b, "amount", QStringLiteral("700"));
    }
};

QM_TEST_MAIN(TestSyncVersions)
#include "test_sync_versions.moc"
