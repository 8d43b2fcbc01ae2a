// A sync belongs to the document that started it. When that document is
// replaced (New, Open, an example, a recent file, the same file read again)
// or closed while the service has not answered yet, the sync is abandoned:
// its late answers change nothing in the document open now, are logged with
// a "????" line, and its end-of-sync save never happens. A save dialog open
// when a sync ends is not joined by another save.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "data/AppLocalization.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// Document A: a1 synced, a2 changed here (sent by the sync up).
const char* const kDocA =
    R"({"budget":{},"prospect":{},"order":{},)"
    R"("actual":{"a1":{"account":"A","reference":"a one","transactionid":"","_lastSync":40},)"
    R"("a2":{"account":"A2","reference":"sent from A","transactionid":"","_lastSync":-1,"lastedit":1.5}},)"
    R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"A":{"type":1},"A2":{"type":1}},)"
    R"("_templates":[],"_config":{"realm":"realm-a"},"_lastSync":50})";

// Document B: another data set, with a row of the same id as one of A's,
// changed here and never sent: an acknowledgement meant for A must not mark
// it synced.
const char* const kDocB =
    R"({"budget":{},"prospect":{},"order":{},)"
    R"("actual":{"b1":{"account":"B","reference":"b one","transactionid":"","_lastSync":65},)"
    R"("a2":{"account":"B2","reference":"edit made in B","transactionid":"","_lastSync":-1,"lastedit":2.5}},)"
    R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"B":{"type":1},"B2":{"type":1}},)"
    R"("_templates":[],"_config":{"realm":"realm-b"},"_lastSync":70})";

QString Folder(const QString& name)
{
    const QString dir = QDir(TestEnv::Documents()).filePath(name);
    QDir().mkpath(dir);
    return dir;
}

QString Text(const Json::object& o) { return QString::fromStdString(Json::WriteCompact(o)); }

// What is held back: the answers of one kind of request.
enum class Held { Lists, Acknowledgements, Counts };

} // namespace

class TestSyncDocument : public QObject {
    Q_OBJECT

    FakeSyncService* m_server = nullptr;
    std::unique_ptr<Fixture::SyncEnvBase> m_env;
    QString m_fileA;
    QString m_fileB;

    // Holds back every answer of the given kind until ReleaseHeld().
    void Hold(Held what)
    {
        m_server->handler = [this, what](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            const QString action = r.segments.value(0);
            const bool held = (what == Held::Lists && action == "list")
                              || (what == Held::Acknowledgements && r.method == "POST")
                              || (what == Held::Counts && action == "count");
            if (!held)
                return std::nullopt;
            FakeSyncService::Reply reply = m_server->Serve(r);
            reply.hold = true;
            return reply;
        };
    }

    int LogCount(const QString& part) const
    {
        int n = 0;
        for (const QString& l : m_env->log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    // Starts what is held on document A and waits until the service has
    // every request of it.
    void StartOnA(Held what)
    {
        Hold(what);
        if (what == Held::Counts) {
            DataLayer::PersistenceSyncCheckForAvailableStart();
            QVERIFY(DataLayer::DataAvailableChecking());
        } else {
            DataLayer::PersistenceSyncDownStart();
            QVERIFY(DataLayer::SyncStatusSyncing());
        }
        const int expected = what == Held::Acknowledgements ? 1 : 4;
        QTRY_COMPARE(m_server->HeldCount(), expected);
    }

    // A in its main window, its sync up waiting for the acknowledgement, and
    // an unsaved edit of a1 ("given up") made meanwhile.
    void EditAWhileItsSyncUpWaits(OperationsWindow*& w)
    {
        OperationsWindow::InstallHooks();
        w = OperationsWindow::Instance();
        App::SetMainWindowActivated(true);
        StartOnA(Held::Acknowledgements);
        Json::object* a1 = DataLayer::RowFind("actual", "a1");
        QVERIFY(a1);
        (*a1)["reference"] = "given up";
        DataLayer::PersistenceMarkAsChanged(*a1);
        DataLayer::SetPersistenceDirty(true);
    }

    void ReleaseAndWait()
    {
        m_server->ReleaseHeld();
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        CloseAll();
        m_server = new FakeSyncService();
        QVERIFY(m_server->Start());
        m_env = std::make_unique<Fixture::SyncEnvBase>(*m_server);
        Communications::SetURL(m_server->BaseUrl());
        // No short deadline: the tests hold answers back for as long as
        // they take, however slow the machine (the client's own is a minute).
        Communications::SetRequestTimeoutForTests(0);
        Communications::ReachableRegister({nullptr, "DataLayer.ReachableChanged",
                                           [](bool r) { DataLayer::ReachableChanged(r); }});
        // The service holds A's synced row; another device wrote a row of
        // A's data set after A's stamp.
        m_server->stamp = 39;
        m_server->Put("actual", "a1", Fixture::Object(R"({"account":"A","reference":"a one","transactionid":""})"));
        m_server->stamp = 1000;
        m_server->Put("actual", "r9", Fixture::Object(R"({"account":"remote","transactionid":""})"));
        m_fileA = Fixture::WriteFile(Folder("work"), "a.json", kDocA);
        m_fileB = Fixture::WriteFile(Folder("other"), "b.json", kDocB);
        QVERIFY(DataLayer::PersistenceOpen(m_fileA));
        QCOMPARE(DataLayer::Realm(), QStringLiteral("realm-a"));
        QVERIFY(!DataLayer::PersistenceDirty());
        ScriptedDialogs::Instance().Reset();
    }

    void cleanup()
    {
        Fixture::WaitForSyncIdle();
        m_env.reset();
        CloseAll();
        App::SetMainWindowActivated(false);
        AppState::InstallMainWindowHooks({});
        delete m_server;
        m_server = nullptr;
    }

    // The commands that put another document in place of A (or close A)
    // while a sync down, a sync up or an availability check of A waits for
    // the service. The answers that arrive then change nothing: not the
    // document open now, not its file, not A's file.
    void answersAfterTheDocumentWasReplaced_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("held");
        const QStringList commands{"Open", "New", "Examples", "Recent", "Same file again", "Open cancelled"};
        const QList<QPair<Held, const char*>> phases{
            {Held::Lists, "sync down"}, {Held::Acknowledgements, "sync up"}, {Held::Counts, "check"}};
        for (const QString& c : commands)
            for (const auto& [held, name] : phases)
                QTest::newRow(qPrintable(c + ", " + name)) << c << int(held);
    }
    void answersAfterTheDocumentWasReplaced()
    {
        QFETCH(QString, command);
        QFETCH(int, held);
        const Held what = Held(held);
        auto& dialogs = ScriptedDialogs::Instance();
        StartOnA(what);
        const uint64_t documentA = DataLayer::DocumentGeneration();
        // The sync up follows a sync down that brought r9: A's file has it.
        const QByteArray fileABefore = Fixture::ReadFile(m_fileA);
        QCOMPARE(fileABefore.contains("\"r9\""), what == Held::Acknowledgements);

        QString fileNow; // the file of the document open after the command
        if (command == "Open") {
            dialogs.openAnswers.enqueue({m_fileB});
            DataLayer::PersistenceLoad(true);
            fileNow = m_fileB;
        } else if (command == "New") {
            fileNow = QDir(Folder("other")).filePath("new.json");
            QFile::remove(fileNow); // no question about a file there
            dialogs.saveAnswers.enqueue(fileNow);
            DataLayer::PersistenceNew();
        } else if (command == "Examples") {
            const QString examples = Folder("examples");
            const QString example = Fixture::WriteFile(examples, "example.json", kDocB);
            fileNow = QDir(TestEnv::Documents()).filePath("example.json");
            QFile::remove(fileNow); // the copy takes the example's own name
            dialogs.openAnswers.enqueue({example});
            QVERIFY(DataLayer::PersistenceOpenExample(examples));
        } else if (command == "Recent") {
            QVERIFY(DataLayer::PersistenceOpen(m_fileB));
            fileNow = m_fileB;
        } else if (command == "Same file again") {
            QVERIFY(DataLayer::PersistenceOpen(m_fileA));
            fileNow = m_fileA;
        } else {
            DataLayer::PersistenceLoad(true); // the open dialog is cancelled
            QVERIFY(DataLayer::PersistenceFolderItem().isEmpty());
        }
        QVERIFY(DataLayer::DocumentGeneration() != documentA);
        QCOMPARE(DataLayer::PersistenceFolderItem(), fileNow);
        if (!fileNow.isEmpty() && command != "Same file again")
            QVERIFY(DataLayer::Realm() != QStringLiteral("realm-a"));

        // Abandoned at once: the Sync button is free, nothing waits.
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QVERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(DataLayer::CommunicationQueueCount(), int64_t(0));
        QCOMPARE(LogCount("Sync abandoned, its document is no longer open"), what == Held::Counts ? 0 : 1);

        const QString docNow = Text(DataLayer::Persistence());
        const QByteArray fileBytesNow = fileNow.isEmpty() ? QByteArray() : Fixture::ReadFile(fileNow);
        const QByteArray fileABeforeAnswers = Fixture::ReadFile(m_fileA);
        const bool dirtyNow = DataLayer::PersistenceDirty();
        const int64_t changedNow = DataLayer::DataChangedLocallyCount();
        const int saveDialogs = dialogs.saveRequests.size();

        ReleaseAndWait();

        // Nothing of A's sync reached the document open now or a file.
        QCOMPARE(Text(DataLayer::Persistence()), docNow);
        QVERIFY(!docNow.contains("\"r9\"") || command == "Same file again" || command == "Open cancelled");
        if (!fileNow.isEmpty())
            QCOMPARE(Fixture::ReadFile(fileNow), fileBytesNow);
        QCOMPARE(Fixture::ReadFile(m_fileA), fileABeforeAnswers);
        QCOMPARE(DataLayer::PersistenceDirty(), dirtyNow);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changedNow);
        QCOMPARE(DataLayer::DataAvailableCount(), int64_t(0));
        QCOMPARE(dialogs.saveRequests.size(), saveDialogs);
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(LogCount("Sync done"), 0);
        const QString ignored = what == Held::Lists              ? "List answer ignored, its document is no longer open"
                                : what == Held::Acknowledgements ? "Acknowledgement ignored, its document is no longer open"
                                                                 : "Count answer ignored, its document is no longer open";
        QCOMPARE(LogCount(ignored), what == Held::Acknowledgements ? 1 : 4);
        for (const QString& l : m_env->log)
            if (l.contains(ignored))
                QVERIFY2(l.startsWith("???? "), qPrintable(l));

        if (fileNow.isEmpty())
            return;
        // The document open now syncs on its own account.
        m_server->handler = nullptr;
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QCOMPARE(LogCount("Sync done"), 1);
        for (const auto& r : m_server->requests.mid(m_server->requests.size() - 1))
            QCOMPARE(r.segments.value(1), DataLayer::Realm());
    }

    // The same through the menu commands, with the main window open: after
    // the answers the main window shows the second file as it was read and
    // its Sync button is free.
    void menuCommandsWhileASyncWaits_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Open") << "FileOpen";
        QTest::newRow("New") << "FileNew";
        QTest::newRow("Examples") << "ExamplesMenuItem";
        QTest::newRow("Recent file") << "RecentFiles";
    }
    void menuCommandsWhileASyncWaits()
    {
        QFETCH(QString, item);
        OperationsWindow::InstallHooks();
        auto& dialogs = ScriptedDialogs::Instance();
        OperationsWindow* w = OperationsWindow::Instance();
        App::SetMainWindowActivated(true);
        StartOnA(Held::Lists);
        QAction* syncButton = w->MainToolBar1()->SyncButton;
        QVERIFY(!syncButton->isEnabled());

        QString expectedFile = m_fileB;
        if (item == "FileOpen") {
            dialogs.openAnswers.enqueue({m_fileB});
            QVERIFY(MainMenuBar::Dispatch(item, w));
        } else if (item == "FileNew") {
            expectedFile = QDir(Folder("other")).filePath("fresh.json");
            dialogs.saveAnswers.enqueue(expectedFile);
            QVERIFY(MainMenuBar::Dispatch(item, w));
        } else if (item == "ExamplesMenuItem") {
            const QString example =
                QDir(Utils::ResourcesFolder()).filePath(QStringLiteral("Examples/Small business.json"));
            QVERIFY(QFile::exists(example));
            expectedFile = QDir(TestEnv::Documents()).filePath("Small business.json");
            QFile::remove(expectedFile);
            dialogs.openAnswers.enqueue({example});
            QVERIFY(MainMenuBar::Dispatch(item, w));
        } else {
            RecentMenuItemClass entry(m_fileB, 1, nullptr);
            entry.Event_MenuItemSelected();
        }
        Flush();
        QCOMPARE(DataLayer::PersistenceFolderItem(), expectedFile);
        QVERIFY(!DataLayer::SyncStatusSyncing());
        const QString docNow = Text(DataLayer::Persistence());
        const QByteArray fileNow = Fixture::ReadFile(expectedFile);

        ReleaseAndWait();
        Flush();
        QCOMPARE(Text(DataLayer::Persistence()), docNow);
        QCOMPARE(Fixture::ReadFile(expectedFile), fileNow);
        QCOMPARE(LogCount("List answer ignored, its document is no longer open"), 4);
        OperationsWindow* now = OperationsWindow::Existing();
        QVERIFY(now);
        QVERIFY(now->MainToolBar1()->SyncButton->isEnabled());
        QVERIFY(!now->MainDataView()->Model()->Ids().empty() || item == "FileNew");
        for (const std::string& id : now->MainDataView()->Model()->Ids())
            QVERIFY(id != "r9");
    }

    // The user edits A while its sync waits, then opens another file. The
    // sync's answers arrive while the unsaved-data question is up, or, once
    // the user answered OK (the edit is given up), while the open dialog is
    // up. No save of the sync writes A's file meanwhile: with OK the edit
    // is gone, whether the user then picks a file or cancels; with Cancel
    // the window stays with the edit and what the sync brought, unsaved,
    // and the user's own Save writes them.
    void editGivenUpIsNotSavedByTheSync_data()
    {
        QTest::addColumn<bool>("duringQuestion");
        QTest::addColumn<QString>("choice");
        for (const bool duringQuestion : {true, false})
            for (const char* choice : {"another file", "open dialog cancelled"})
                QTest::newRow(qPrintable(QString(duringQuestion ? "question up, " : "open dialog up, ") + choice))
                    << duringQuestion << QString(choice);
        QTest::newRow("question up, window kept") << true << "window kept";
    }
    void editGivenUpIsNotSavedByTheSync()
    {
        QFETCH(bool, duringQuestion);
        QFETCH(QString, choice);
        const bool kept = choice == "window kept";
        auto& dialogs = ScriptedDialogs::Instance();
        OperationsWindow* w = nullptr;
        EditAWhileItsSyncUpWaits(w);
        QVERIFY(w);
        const QByteArray fileA = Fixture::ReadFile(m_fileA);

        dialogs.askAnswers.enqueue(!kept); // "data are not saved": OK goes on
        bool answersArrived = false;
        const auto release = [&] {
            ReleaseAndWait();
            answersArrived = true;
        };
        if (duringQuestion)
            dialogs.whileAskShown = release;
        else
            dialogs.whileOpenShown = release;
        if (choice == "another file")
            dialogs.openAnswers.enqueue({m_fileB});
        QVERIFY(MainMenuBar::Dispatch("FileOpen", w));
        Flush();
        QVERIFY(answersArrived);
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.saveRequests.size(), 0);
        QCOMPARE(Fixture::ReadFile(m_fileA), fileA);
        QVERIFY(!Fixture::ReadFile(m_fileA).contains("given up"));
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(LogCount("Sync done"), 0);
        if (duringQuestion) {
            // The sync got to its end before the user answered.
            QCOMPARE(LogCount("Sync not saved, the data file was not written"), 1);
            QCOMPARE(LogCount("Sync abandoned"), 0);
        } else {
            QCOMPARE(LogCount("Sync abandoned, its document is no longer open"), 1);
            QCOMPARE(LogCount("Acknowledgement ignored, its document is no longer open"), 1);
        }
        if (!kept) {
            QCOMPARE(DataLayer::PersistenceFolderItem(), choice == "another file" ? m_fileB : QString());
            return;
        }
        QVERIFY(App::MainWindowActivated());
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_fileA);
        QVERIFY(DataLayer::PersistenceDirty());
        QVERIFY(Text(DataLayer::Persistence()).contains("given up"));
        QVERIFY(DataLayer::PersistenceSave());
        const QByteArray saved = Fixture::ReadFile(m_fileA);
        QVERIFY(saved.contains("given up"));
        QVERIFY(!fileA.contains("_sentStamp"));
        QVERIFY(saved.contains("_sentStamp")); // a2, acknowledged while the question was up
    }

    // The main window is closed (nothing replaces the document) and the
    // unsaved edit given up while the sync waits: the sync ends with the
    // answer, and its late answers do not save the edit into A's file.
    void closingTheWindowGivingUpEndsTheSync()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        OperationsWindow* w = nullptr;
        EditAWhileItsSyncUpWaits(w);
        QVERIFY(w);
        const QByteArray fileA = Fixture::ReadFile(m_fileA);

        dialogs.askAnswers.enqueue(true);
        QVERIFY(w->close());
        Flush();
        QVERIFY(!App::MainWindowActivated());
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(LogCount("Sync abandoned, its document is no longer open"), 1);
        ReleaseAndWait();
        QCOMPARE(Fixture::ReadFile(m_fileA), fileA);
        QCOMPARE(LogCount("Sync done"), 0);
        QCOMPARE(LogCount("Acknowledgement ignored, its document is no longer open"), 1);
    }

    // A realm that changes while a sync runs ends it: the rows of the
    // other realm's data set are not taken, the next sync asks the new one.
    void realmChangedWhileSyncing()
    {
        StartOnA(Held::Lists);
        const QString before = Text(DataLayer::Persistence());
        DataLayer::SetRealm(QStringLiteral("realm-c"));
        QVERIFY(!DataLayer::SyncStatusSyncing());
        QCOMPARE(LogCount("Sync abandoned, the document's realm changed"), 1);
        ReleaseAndWait();
        QCOMPARE(Text(DataLayer::Persistence()), before);
        QCOMPARE(LogCount("Late list answer ignored"), 4);
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(1));

        m_server->handler = nullptr;
        const qsizetype sent = m_server->requests.size();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QVERIFY(m_server->requests.size() > sent);
        for (qsizetype i = sent; i < m_server->requests.size(); ++i)
            QCOMPARE(m_server->requests[i].segments.value(1), QStringLiteral("realm-c"));
    }

    // A.json was replaced by another program since it was read: the sync
    // asks once whether to write over it, however many times it saves.
    // Declined (Escape, or Save As and its dialog cancelled), the file stays
    // the other program's, and the log names the row that went to the
    // service all the same.
    void aFileChangedElsewhereIsAskedAboutOncePerSync_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("escape") << int(Dialogs::Choice::Cancel);
        QTest::newRow("save as, its dialog cancelled") << int(Dialogs::Choice::Alternative);
    }
    void aFileChangedElsewhereIsAskedAboutOncePerSync()
    {
        QFETCH(int, answer);
        auto& dialogs = ScriptedDialogs::Instance();
        QByteArray theirs(kDocA);
        theirs.replace("a one", "changed by the other program");
        const QString other = Fixture::WriteFile(Folder("work"), "other.json", theirs);
        QVERIFY(QFile::remove(m_fileA));
        QVERIFY(QFile::rename(other, m_fileA));
        dialogs.chooseAnswers.enqueue(Dialogs::Choice(answer));
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions[0].message, AppLocalization::kFileChangedByAnotherProgram());
        QCOMPARE(dialogs.saveRequests.size(), answer == int(Dialogs::Choice::Alternative) ? 1 : 0);
        QCOMPARE(Fixture::ReadFile(m_fileA), theirs);
        QVERIFY(DataLayer::PersistenceDirty());
        // The service has a2 as sent from A, the file has not.
        const Json::object* served = Json::FindObject(m_server->store, "actual");
        QVERIFY(served && Json::FindObject(*served, "a2"));
        QCOMPARE(Json::ReadString(*Json::FindObject(*served, "a2"), "reference"), QStringLiteral("sent from A"));
        QCOMPARE(LogCount("The data file was not written, yet these rows were sent to the service: actual/a2"), 1);
        QCOMPARE(LogCount("Sync not saved, the data file was not written"), 1);
    }

    // The user's Save As dialog is open when the last acknowledgement
    // arrives: the end of the sync opens no second dialog (nor the question
    // about a file another program changed, which leads to one) and does not
    // write A's file behind the user's back; the file the user chooses gets
    // the document with what the sync brought.
    void noSecondSaveDialogAtTheEndOfASync_data()
    {
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("file as saved") << false;
        QTest::newRow("file changed by another program") << true;
    }
    void noSecondSaveDialogAtTheEndOfASync()
    {
        QFETCH(bool, changedElsewhere);
        auto& dialogs = ScriptedDialogs::Instance();
        StartOnA(Held::Acknowledgements);
        if (changedElsewhere) {
            QTest::qWait(20);
            Fixture::WriteFile(Folder("work"), "a.json", kDocA);
            // Were the question asked, it would be answered with Save As.
            dialogs.chooseAnswers.enqueue(Dialogs::Choice::Alternative);
        }
        const QByteArray fileA = Fixture::ReadFile(m_fileA);
        const QString chosen = QDir(Folder("other")).filePath("chosen.json");
        QFile::remove(chosen); // no question about a file there
        dialogs.saveAnswers.enqueue(chosen);
        bool endedWhileOpen = false;
        dialogs.whileSaveShown = [&] {
            ReleaseAndWait();
            QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
            endedWhileOpen = true;
        };
        QVERIFY(DataLayer::PersistenceSaveAs());
        QVERIFY(endedWhileOpen);
        QCOMPARE(dialogs.saveRequests.size(), 1);
        QVERIFY(dialogs.questions.isEmpty());
        QCOMPARE(Fixture::ReadFile(m_fileA), fileA);
        QCOMPARE(DataLayer::PersistenceFolderItem(), chosen);
        QVERIFY(!DataLayer::PersistenceDirty());
        auto saved = Json::Parse(Fixture::ReadFile(chosen).toStdString());
        QVERIFY(saved && saved->is_object());
        const Json::object* a2 = Json::FindObject(*Json::FindObject(saved->as_object(), "actual"), "a2");
        QVERIFY(a2);
        QVERIFY(Json::ReadDouble(*a2, "_lastSync", -1) > 1000); // acknowledged, and saved with the user's file
    }
};

QM_TEST_MAIN(TestSyncDocument)
#include "test_sync_document.moc"
