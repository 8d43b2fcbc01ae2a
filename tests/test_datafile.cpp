// Open, complete, save, save as, duplicate and new, on small fixture files.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/AppState.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace DataLayer;

class TestDataFile : public QObject {
    Q_OBJECT

    QString dir;
    ScriptedDialogs& dialogs() { return ScriptedDialogs::Instance(); }

    static QByteArray complete()
    {
        return R"({"budget":{},"prospect":{},"order":{},)"
               R"("actual":{"r1":{"account":"Rent","amount":-10,"reference":"inv-1","transactionid":"","_lastSync":7}},)"
               R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"RENT":{"type":0}},)"
               R"("_templates":[],"_config":{"realm":"1111111111-2222222222222222-03333"}})";
    }

private Q_SLOTS:
    void init()
    {
        Fixture::ResetCoreAndSettings();
        dir = TestEnv::Home() + "/files";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }

    void minimalFileIsCompletedAndSaved()
    {
        const QString path = Fixture::WriteFile(dir, "min.json", "{}");
        dialogs().openAnswers.enqueue({path});
        PersistenceLoad(true);
        QCOMPARE(PersistenceFolderItem(), path);
        QVERIFY(!PersistenceDirty());
        const auto onDisk = Json::Parse(Fixture::ReadFile(path).toStdString());
        QVERIFY(onDisk && onDisk->is_object());
        const auto& d = onDisk->get_object();
        for (const char* t : {"budget", "prospect", "order", "actual", "_accounts", "_config"})
            QVERIFY2(Json::FindObject(d, t), t);
        QVERIFY(Json::FindArray(d, "_templates"));
        const auto* adj = Json::FindObject(*Json::FindObject(d, "_accounts"), "CASH FLOW ADJUST");
        QVERIFY(adj);
        QCOMPARE(Json::ReadInt(*adj, "type", 0), int64_t(1));
        QCOMPARE(Json::ReadInt(*adj, "direction", 0), int64_t(2));
        const QString realm = Json::ReadString(*Json::FindObject(d, "_config"), "realm");
        QVERIFY(QRegularExpression("^\\d{10}-\\d{16}-0\\d{4}$").match(realm).hasMatch());
        QCOMPARE(Communications::Realm(), realm);
        QCOMPARE(SettingsManagement::SettingsLastOpenedFilesGet().front().path, QDir::toNativeSeparators(path));
        QCOMPARE(AppState::LastMainWindowRecord().title, QString("min.json"));
        QVERIFY(AppState::LastMainWindowRecord().showCount >= 1);
        // the file is written indented
        QVERIFY(Fixture::ReadFile(path).contains("\n  \"budget\": {}"));
    }

    void oldFileIsBroughtUpToDate()
    {
        QByteArray text = complete();
        text.replace(R"("transactionid":"",)", "");
        const QString path = Fixture::WriteFile(dir, "old.json", text);
        QVERIFY(PersistenceOpen(path));
        QCOMPARE(Fixture::ReadFile(path), text); // nothing was missing that needs a save
        const Json::object* row = RowFind("actual", "r1");
        QVERIFY(row);
        QCOMPARE(Json::ReadString(*row, "transactionid", "missing"), QString(""));
        QCOMPARE(Json::ReadInt(*row, "_lastSync", 0), int64_t(7)); // marks unchanged
        QVERIFY(PersistenceDirty());
        QVERIFY(AppState::LastMainWindowRecord().saveButtonEnabled);
        // the catalogs are rebuilt from the rows
        QCOMPARE(Quillmont::ReferenceSearch("inv"), QStringList({"INV-1"}));
    }

    // Opening reads every row once, while checking the shapes: the rows'
    // completion, both catalogs and the counters come out as the separate
    // walks over the opened document make them.
    void oneWalkAtOpenMatchesTheSeparateWalks()
    {
        const QByteArray text =
            R"({"budget":{"b1":{"account":"Rent","reference":"inv-1","_lastSync":5},)"
            R"("b2":{"account":"rent ","reference":"INV-1","transactionid":"","_lastSync":-1},)"
            R"("b3":{"account":7,"reference":42,"transactionid":"x","_lastSync":"-1"}},)"
            R"("actual":{"a1":{"account":"Ünïcode","reference":"ñandú-ß","transactionid":"","_lastSync":null},)"
            R"("a2":{"account":"","reference":"","transactionid":"","_lastSync":12},)"
            R"("a3":{"account":"Zeta","reference":"po 7","transactionid":"","converted":true}},)"
            R"("_deleted_prospect":{"p9":3,"p8":4},"_deleted_actual":{"gone":1},"_misc":[1],)"
            R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"ZETA":{"type":0}},)"
            R"("_templates":[],"_config":{"realm":"1111111111-2222222222222222-03333"}})";
        const QString path = Fixture::WriteFile(dir, "walk.json", text);

        struct State {
            std::string doc, accounts, references;
            int64_t changed, deleted;
            bool dirty;
        };
        const auto state = [] {
            return State{Json::WriteCompact(Persistence()), Json::WriteCompact(Quillmont::Accounts()),
                         Json::WriteCompact(Quillmont::References()), DataChangedLocallyCount(),
                         DataDeletedLocallyCount(), PersistenceDirty()};
        };
        QVERIFY(PersistenceOpen(path));
        const State opened = state();

        Fixture::ResetCore();
        PersistenceReplace(Json::Parse(text.toStdString())->as_object());
        Quillmont::DataLayerPrepare();
        Quillmont::AccountsCatalogLoad();
        Quillmont::ReferencesCatalogLoad();
        DataChangedLocallyDetect();
        const State walked = state();

        QCOMPARE(opened.doc, walked.doc);
        QCOMPARE(opened.accounts, walked.accounts);
        QCOMPARE(opened.references, walked.references);
        QCOMPARE(opened.changed, walked.changed);
        QCOMPARE(opened.deleted, walked.deleted);
        QCOMPARE(opened.dirty, walked.dirty);
        // What they are.
        QCOMPARE(opened.changed, int64_t(4)); // b2, b3, a1, a3: no mark or the mark -1
        QCOMPARE(opened.deleted, int64_t(3));
        QVERIFY(opened.dirty); // b1 got its "transactionid", new accounts came in
        QCOMPARE(Quillmont::ReferenceSearch("ñ"), QStringList({"ÑANDÚ-SS"}));
    }

    void fileLackingTheAdjustmentAccountIsRewritten()
    {
        QByteArray text = complete();
        text.replace(R"("CASH FLOW ADJUST":{"type":1,"direction":2},)", "");
        const QString path = Fixture::WriteFile(dir, "noadj.json", text);
        QVERIFY(PersistenceOpen(path));
        QVERIFY(Fixture::ReadFile(path).contains("CASH FLOW ADJUST"));
        QVERIFY(!PersistenceDirty());
        // the recent list got the file before the completion saved it
        QCOMPARE(SettingsManagement::SettingsLastOpenedFilesGet().front().path, QDir::toNativeSeparators(path));
    }

    void missingTemplatesAreAddedInMemoryOnly()
    {
        QByteArray text = complete();
        text.replace(R"("_templates":[],)", "");
        const QString path = Fixture::WriteFile(dir, "notpl.json", text);
        QVERIFY(PersistenceOpen(path));
        QVERIFY(Json::FindArray(Persistence(), "_templates"));
        QCOMPARE(Fixture::ReadFile(path), text);
        QVERIFY(!PersistenceDirty());
    }

    void configWithoutRealmGetsAFreshOne()
    {
        QByteArray text = complete();
        text.replace(R"({"realm":"1111111111-2222222222222222-03333"})", "{}");
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "norealm.json", text)));
        QVERIFY(QRegularExpression("^\\d{10}-\\d{16}-0\\d{4}$").match(Communications::Realm()).hasMatch());
    }

    void badFilesAreRefusedWithTheOldStateKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("invalid json") << QByteArray("{\"actual\": {");
        QTest::newRow("top level array") << QByteArray("[]");
        QTest::newRow("topic not an object") << QByteArray(R"({"actual":[]})");
        QTest::newRow("row not an object") << QByteArray(R"({"actual":{"r":5}})");
        QTest::newRow("row not an object after good ones")
            << QByteArray(R"({"budget":{"a":{"account":"Newacc","reference":"New-1"}},"actual":{"b":{"reference":"n2"},"r":5}})");
        QTest::newRow("accounts not an object") << QByteArray(R"({"_accounts":"x"})");
        QTest::newRow("config not an object") << QByteArray(R"({"_config":1})");
        QTest::newRow("templates not an array") << QByteArray(R"({"_templates":{}})");
        QTest::newRow("empty file") << QByteArray("");
    }
    void badFilesAreRefusedWithTheOldStateKept()
    {
        QFETCH(QByteArray, content);
        const QString good = Fixture::WriteFile(dir, "good.json", complete());
        QVERIFY(PersistenceOpen(good));
        PersistenceMarkAsChanged(*RowFind("actual", "r1")); // unsaved change in memory
        const std::string before = Json::WriteCompact(Persistence());

        const QString bad = Fixture::WriteFile(dir, "bad.json", content);
        dialogs().Reset();
        dialogs().openAnswers.enqueue({bad});
        PersistenceLoad(true);
        QCOMPARE(dialogs().messages, QStringList({"Error accessing PERSISTENCE file:" + QDir::toNativeSeparators(bad)}));
        QCOMPARE(Json::WriteCompact(Persistence()), before);
        QCOMPARE(PersistenceFolderItem(), good);
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(bad), content); // untouched on disk
        QCOMPARE(Communications::Realm(), QString("1111111111-2222222222222222-03333"));
        // Nor did the rows read before the fault reach the catalogs.
        QCOMPARE(Quillmont::ReferenceSearch("n"), QStringList());
        QCOMPARE(Quillmont::ReferenceSearch("inv"), QStringList({"INV-1"}));
        QVERIFY(!Json::FindObject(Quillmont::Accounts(), "NEWACC"));
        QCOMPARE(DataChangedLocallyCount(), int64_t(1));
    }

    void startUpWithABrokenNewestFileOffersTheOpenDialog()
    {
        const QString bad = Fixture::WriteFile(dir, "broken.json", "{nope");
        SettingsManagement::SettingsLastOpenedFilesAdd(bad);
        const QString good = Fixture::WriteFile(dir, "good.json", complete());
        dialogs().openAnswers.enqueue({good});
        PersistenceLoad(false);
        QCOMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().openRequests.size(), 1);
        QCOMPARE(PersistenceFolderItem(), good);
        QCOMPARE(Fixture::ReadFile(bad), QByteArray("{nope"));
    }

    void startUpWithAMissingNewestFileAndTheDialogCancelled()
    {
        SettingsManagement::SettingsLastOpenedFilesAdd(dir + "/gone.json");
        PersistenceLoad(false);
        QCOMPARE(dialogs().messages.size(), 0); // missing: no message, but the dialog
        QCOMPARE(dialogs().openRequests.size(), 1);
        QVERIFY(Persistence().empty());
        QCOMPARE(AppState::LastMainWindowRecord().showCount, 0);
    }

    void saveAsCancelledKeepsTheDocument()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "a.json", complete())));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(!PersistenceSaveAs());
        QCOMPARE(PersistenceFolderItem(), QString());
        QVERIFY(PersistenceDirty());
        QVERIFY(RowFind("actual", "r1"));
        // a later save asks again, this time with a name without extension
        dialogs().saveAnswers.enqueue(dir + "/b");
        QVERIFY(PersistenceSave());
        QCOMPARE(PersistenceFolderItem(), dir + "/b.json");
        QVERIFY(!PersistenceDirty());
        QCOMPARE(dialogs().saveRequests.last().suggestedName, QString("Quillmont"));
        QCOMPARE(Utils::FilePrefix(), QString("b"));
    }

    void saveSwitchHoldsBackSaves()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "s.json", complete())));
        const QByteArray before = Fixture::ReadFile(dir + "/s.json");
        SetPreventPersistenceSave(true);
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(!PersistenceSave());
        QCOMPARE(Fixture::ReadFile(dir + "/s.json"), before);
        SetPreventPersistenceSave(false); // releasing saves the dirty document at once
        QVERIFY(!PersistenceDirty());
        QVERIFY(Fixture::ReadFile(dir + "/s.json").contains("\"_lastSync\": -1"));
        SetPreventPersistenceSave(false); // clean: nothing written
        QVERIFY(dialogs().saveRequests.isEmpty());
        // without a current file the switch also holds back the dialog
        SetPersistenceFolderItem(QString());
        SetPreventPersistenceSave(true);
        QVERIFY(!PersistenceSave());
        QVERIFY(dialogs().saveRequests.isEmpty());
    }

    void failedSaveKeepsTheOldFile()
    {
        const QString path = Fixture::WriteFile(dir, "keep.json", complete());
        QVERIFY(PersistenceOpen(path));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        SetPersistenceFolderItem(dir + "/nofolder/keep.json");
        QVERIFY(!PersistenceSave());
        QCOMPARE(dialogs().messages.last(), QString("Error writing PERSISTENCE file."));
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(path), complete());
    }

    void duplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "Budget.json" << "Budget_S.json";
        QTest::newRow("versioned") << "Budget_v2.json" << "Budget_S.json";
        QTest::newRow("three parts") << "Plan_a_b.json" << "Plan_S_b.json";
        QTest::newRow("no extension") << "data.txt" << "data.txt_S.json";
        QTest::newRow("double extension") << "report.json.json" << "report.json_S.json";
    }
    void duplicateNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        const QString path = Fixture::WriteFile(dir, name, complete());
        QVERIFY(PersistenceOpen(path));
        const QString title = AppState::LastMainWindowRecord().title;
        const double before = Utils::Now();
        QVERIFY(PersistenceDuplicate());
        const double after = Utils::Now();
        const QString copy = QFileInfo(PersistenceFolderItem()).fileName();
        bool matched = false;
        for (qint64 s = qint64(before); s <= qint64(after) + 1; ++s)
            matched |= copy == QString(pattern).replace("S", QString::number(s));
        QVERIFY2(matched, qPrintable(copy));
        QCOMPARE(QFileInfo(PersistenceFolderItem()).absolutePath(), dir);
        QVERIFY(!PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(PersistenceFolderItem()), Fixture::ReadFile(PersistenceFolderItem()));
        QVERIFY(Fixture::ReadFile(PersistenceFolderItem()).contains("1111111111-2222222222222222-03333")); // same realm
        QCOMPARE(AppState::LastMainWindowRecord().title, title); // the title is not changed
        QCOMPARE(SettingsManagement::SettingsLastOpenedFilesGet().front().path,
                 QDir::toNativeSeparators(PersistenceFolderItem()));
    }

    void duplicateWithoutAFileRunsSaveAs()
    {
        PersistenceNew();
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(dir + "/fresh.json");
        QVERIFY(PersistenceDuplicate());
        QCOMPARE(PersistenceFolderItem(), dir + "/fresh.json");
        QVERIFY(QFile::exists(dir + "/fresh.json"));
    }

    void newDocument()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "n.json", complete())));
        const QString oldRealm = Communications::Realm();
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        dialogs().Reset();
        PersistenceNew(); // the save dialog is cancelled
        QCOMPARE(dialogs().saveRequests.size(), 1);
        QCOMPARE(PersistenceFolderItem(), QString());
        QVERIFY(!PersistenceDirty());
        QVERIFY(Communications::Realm() != oldRealm);
        QVERIFY(Json::FindObject(Quillmont::Accounts(), "CASH FLOW ADJUST"));
        QVERIFY(Quillmont::TopicItemsGet("actual").empty());
        QCOMPARE(DataChangedLocallyCount(), int64_t(0)); // recounted for the new document
        QVERIFY(Quillmont::ReferenceSearch("inv").isEmpty());
    }

    void loadCancelledAtTheClosingQuestionChangesNothing()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "c.json", complete())));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        AppState::SetMainWindowActivated(true);
        int closes = 0;
        AppState::InstallMainWindowHooks({{}, {}, [&] { ++closes; /* the user chose Cancel */ }, {}});
        PersistenceLoad(true);
        AppState::InstallMainWindowHooks({});
        QCOMPARE(closes, 1);
        QVERIFY(dialogs().openRequests.isEmpty());
        QCOMPARE(PersistenceFolderItem(), dir + "/c.json");
        QVERIFY(PersistenceDirty());
    }

    void openDialogCancelledLeavesNoCurrentFile()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "o.json", complete())));
        PersistenceLoad(true, dir);
        QCOMPARE(dialogs().openRequests.last().title, QString("Select a Quillmont (JSON) file"));
        QCOMPARE(dialogs().openRequests.last().initialFolder, dir);
        QCOMPARE(PersistenceFolderItem(), QString());
        QVERIFY(RowFind("actual", "r1")); // the document stays in memory
    }
};

QM_TEST_MAIN(TestDataFile)
#include "test_datafile.moc"
