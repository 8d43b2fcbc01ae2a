// The log of a sync on a disk that has no room left: a version of a row
// that the service replaced lives only in the log, so the user is told
// once that the log file cannot be written, and the sync's lines, the
// replaced version among them, are in the Sync Log window, also in the one
// that comes back after the user closed it.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/RowVersion.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "shell/SyncLogWindow.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <cerrno>

namespace {

QStringList Lines(const LogWindow* w)
{
    QStringList lines;
    for (int i = 0; w && i < w->SyncLogListBox()->count(); ++i)
        lines << w->SyncLogListBox()->item(i)->text();
    return lines;
}

// Runs one sync to its end.
void Sync()
{
    DataLayer::PersistenceSyncDownStart();
    QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
    QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
}

} // namespace

class TestSyncLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Fixture::WaitForSyncIdle();
        Fixture::CloseAll();
    }

    void replacedVersionsStayInTheWindowWhenTheLogIsFull_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Italian") << QStringLiteral("it");
    }
    void replacedVersionsStayInTheWindowWhenTheLogIsFull()
    {
        QFETCH(QString, language);
        AppLocalization::InstallTranslations(language);
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        FakeSyncService server;
        QVERIFY(server.Start());
        Fixture::ResetCoreAndSettings();
        SyncEngine::ResetForTests();
        server.apiKey = Fixture::kSyncApiKey;
        SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(Fixture::kSyncApiKey));
        Communications::SetURL(server.BaseUrl());
        DataLayer::SetRealm(QStringLiteral("realm1"));
        Utils::SetLogOn(true);
        LogWindow::InstallLogHook();
        SyncEngine::SetHooks({[] { LogWindow::Instance()->show(); }, {}});
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();

        // The log file on a disk without room: every write is refused with
        // the system's "No space left on device".
        Utils::SetFilePrefix(QStringLiteral("full"));
        const QString logFile = QDir(TestEnv::Documents()).filePath(QStringLiteral("full.log"));
        QFile::remove(logFile);
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), logFile));

        const QString file = QDir(TestEnv::Documents()).filePath(QStringLiteral("log.json"));
        QFile::remove(file);
        DataLayer::SetPersistenceFolderItem(file);
        const QString writtenHere = "{\"account\":\"A\",\"note\":\"here\",\"_lastSync\":30,\"_sentStamp\":30}";
        Json::object doc = Fixture::Object(QStringLiteral("{\"actual\":{},\"_lastSync\":50}"));
        doc["actual"].as_object()["r"] = Fixture::Object(writtenHere);
        DataLayer::PersistenceReplace(doc);
        DataLayer::DataChangedLocallyDetect();
        server.stamp = 60;
        server.Put("actual", "r", Fixture::Object(QStringLiteral("{\"account\":\"A\",\"note\":\"there\"}")));

        QStringList inWindowWhenTold;
        dialogs.whileMessageShown = [&](const QString&) { inWindowWhenTold = Lines(LogWindow::Existing()); };
        Sync();
        const QString replaced = "the version written on this computer was, for topic : actual, id: r | " + writtenHere;
        LogWindow* window = LogWindow::Existing();
        QVERIFY(window && window->isVisible());
        const QStringList lines = Lines(window);
        QCOMPARE(lines.filter(replaced).size(), 1);
        QVERIFY2(lines.filter(replaced).first().startsWith("???? "), qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(" : Sync done").size(), 1);
        // Told once, from the event loop: the sync's lines before it are
        // in the window then.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0], AppLocalization::kErrorAccessingLogFile() + "\n"
                                          + QDir::toNativeSeparators(logFile) + ": " + qt_error_string(ENOSPC) + "\n"
                                          + AppLocalization::kLogLinesNotWritten().arg(AppLocalization::kSyncLog()));
        QVERIFY(!inWindowWhenTold.isEmpty());
        QCOMPARE(inWindowWhenTold, lines.mid(0, inWindowWhenTold.size()));
        QVERIFY(Fixture::ReadFile(file).contains("\"there\"")); // the document itself was saved

        // Closed by the user, the window comes back with the next sync's
        // lines, also the replaced ones; nothing is said again.
        window->CloseButton()->click();
        Fixture::Flush();
        QVERIFY(!LogWindow::Existing());
        // Written here again and acknowledged, then replaced by the service.
        Json::object& row = Quillmont::TopicItemsGet("actual")["r"].as_object();
        row["note"] = "again";
        RowVersion::Settle(row); // as it went out
        row["_sentStamp"] = Json::ReadDouble(row, "_lastSync", 0);
        server.Put("actual", "r", Fixture::Object(QStringLiteral("{\"account\":\"A\",\"note\":\"there again\"}")));
        Sync();
        window = LogWindow::Existing();
        QVERIFY(window && window->isVisible());
        const QStringList again = Lines(window);
        QVERIFY2(again.first().contains(" : Sync Started"), qPrintable(again.join('\n')));
        const QStringList replacedAgain = again.filter("the version written on this computer was, for topic : actual, id: r | ");
        QCOMPARE(replacedAgain.size(), 1);
        QVERIFY2(replacedAgain.first().contains("\"note\":\"again\""), qPrintable(replacedAgain.first()));
        QCOMPARE(again.filter(replaced).size(), 0);
        QCOMPARE(dialogs.messages.size(), 1);

        // Room again: the lines go to the file, each whole.
        QVERIFY(QFile::remove(logFile));
        Sync();
        const QByteArray written = Fixture::ReadFile(logFile);
        QVERIFY(written.endsWith('\n'));
        QCOMPARE(written.count('\n'), Lines(window).size() - again.size());
        QVERIFY(written.contains(" : Sync done\n"));
        QCOMPARE(dialogs.messages.size(), 1);
    }
};

QM_TEST_MAIN(TestSyncLog)
#include "test_sync_log.moc"
