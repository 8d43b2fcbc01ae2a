// Settings file, recent files and a damaged settings file.
#include "TestMain.h"

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"
#include "sync/Communications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <sys/stat.h>

using namespace SettingsManagement;

// Each slot below is a Qt Test function run in declaration order; every `_data` slot feeds rows to
// the slot of the same name without the suffix, and `init` runs before each test function, so no
// test sees files or settings left by another.
class TestSettings : public QObject {
    Q_OBJECT

    QString settingsPath() const { return TestEnv::Home() + "/.local/share/Quillmont/settings.json"; }

private Q_SLOTS:
    void init()
    {
        Fixture::ResetCore();
        // Removing the whole folder, not just settings.json, also drops the `.bad` copies and any
        // folder or pipe a test put in the file's place, so the next test starts as on a first
        // run.
        QDir(TestEnv::Home() + "/.local/share/Quillmont").removeRecursively();
    }

    void firstStartWritesAnEmptyRecentList()
    {
        // With no file on disk, the load creates settings.json holding only the empty recent list;
        // the exact bytes are checked next.
        SettingsLoad();
        QCOMPARE(SettingsFolderItem(), settingsPath());
        QCOMPARE(Fixture::ReadFile(settingsPath()), QByteArray(R"({"lastopenedfiles":[]})"));
        // empty list: the open dialog is offered, cancelled gives nothing
        QCOMPARE(SettingsLastOpenedFilesFirstEntryGet(), QString());
        // The scripted dialog records each open request instead of showing one, so the test can
        // check that exactly one was made, with its title and starting folder.
        auto& d = ScriptedDialogs::Instance();
        QCOMPARE(d.openRequests.size(), 1);
        QCOMPARE(d.openRequests[0].title, QString("Select a JSON file"));
        QCOMPARE(d.openRequests[0].initialFolder, Utils::DocumentsFolder());
    }

    void recentListRules()
    {
        SettingsLoad();
        // Eleven adds, f0 to f10, go over the limit of ten by one; the newest is kept at the front
        // and the oldest, f0, is the one dropped.
        for (int i = 0; i < 11; ++i)
            SettingsLastOpenedFilesAdd(QString("/tmp/f%1.json").arg(i));
        auto list = SettingsLastOpenedFilesGet();
        QCOMPARE(int(list.size()), 10);
        QCOMPARE(list.front().path, QString("/tmp/f10.json"));
        QCOMPARE(list.back().path, QString("/tmp/f1.json")); // f0 pushed out
        SettingsLastOpenedFilesAdd("/TMP/F5.JSON"); // same file, other case: moves to the front
        list = SettingsLastOpenedFilesGet();
        QCOMPARE(int(list.size()), 10);
        QCOMPARE(list.front().path, QString("/TMP/F5.JSON"));
        // Counting case-insensitive matches proves the old lower-case f5 entry was removed rather
        // than kept beside the new one, which is why the size stays at 10.
        int f5 = 0;
        for (const auto& e : list)
            f5 += e.path.compare("/tmp/f5.json", Qt::CaseInsensitive) == 0;
        QCOMPARE(f5, 1);
        // the newest entry is offered even when it no longer exists
        QCOMPARE(SettingsLastOpenedFilesFirstEntryGet(), QString("/TMP/F5.JSON"));
        // No open dialog is requested here, because a non-empty list returns its front entry
        // without checking the disk.
        QCOMPARE(ScriptedDialogs::Instance().openRequests.size(), 0);
    }

    void settingsSurviveARestart()
    {
        SettingsLoad();
        SettingsLastOpenedFilesAdd("/tmp/a.json");
        SettingPut("attachmentsfolder", Json::value("/tmp/att"));
        // SettingGet returns a reference into the in-memory settings and puts the default there;
        // the file is only checked afterwards, to show this alone does not write it.
        Json::value& got = SettingGet("windowpositions", Json::object());
        QVERIFY(got.is_object()); // stored in memory only...
        QVERIFY(!Fixture::ReadFile(settingsPath()).contains("windowpositions"));
        SettingsSave(); // ...and written by the next save
        // ResetForTests clears the in-memory settings, so the next SettingsLoad must read every
        // value back from disk.
        ResetForTests();
        SettingsLoad();
        QCOMPARE(SettingsLastOpenedFilesGet().front().path, QString("/tmp/a.json"));
        QCOMPARE(SettingGetString("attachmentsfolder", ""), QString("/tmp/att"));
        QVERIFY(Settings().contains("windowpositions"));
    }

    // Each row either fails to parse or gives a known key the wrong JSON type; all five are
    // expected to be handled the same way.
    void damagedSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"lastopenedfiles\": [");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("recent list of another type") << QByteArray(R"({"lastopenedfiles":"x"})");
        QTest::newRow("entry without path") << QByteArray(R"({"lastopenedfiles":[{"date":1}]})");
        QTest::newRow("positions of another type") << QByteArray(R"({"windowpositions":[]})");
    }
    void damagedSettingsFile()
    {
        QFETCH(QByteArray, content);
        Fixture::WriteFile(TestEnv::Home() + "/.local/share/Quillmont", "settings.json", content);
        SettingsLoad(); // no crash
        auto& d = ScriptedDialogs::Instance();
        // The single message names both the damaged file and its kept copy, using native
        // separators.
        QCOMPARE(d.messages, QStringList({"Error accessing Settings file:" + QDir::toNativeSeparators(settingsPath())
                                          + "\nThe damaged file was kept as "
                                          + QDir::toNativeSeparators(settingsPath() + ".bad")
                                          + "; the program starts with new settings."}));
        // The copy must hold the original bytes unchanged, not a re-serialised form.
        QCOMPARE(Fixture::ReadFile(settingsPath() + ".bad"), content); // kept for the user
        QVERIFY(SettingsLastOpenedFilesGet().empty());
        SettingsLastOpenedFilesAdd("/tmp/ok.json"); // and it works from defaults
        QVERIFY(Fixture::ReadFile(settingsPath()).contains("/tmp/ok.json"));
    }

    void unreadableSettingsFileIsKeptAside()
    {
        // Creating a subfolder makes settings.json a non-empty directory, so it cannot be read as
        // a file.
        QDir().mkpath(settingsPath() + "/inside"); // a folder where the file should be
        SettingsLoad();
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        // The folder and its content are moved as a whole to `.bad`, and a regular settings file
        // is written in its place.
        QVERIFY(QFileInfo(settingsPath() + ".bad/inside").isDir());
        QVERIFY(QFileInfo(settingsPath()).isFile());
        QDir(settingsPath() + ".bad").removeRecursively();
    }

    void failedWritesAreReportedOnceUntilOneWorks()
    {
        SettingsLoad();
        QFile::remove(settingsPath());
        // A directory at the file's path makes every save fail.
        QDir().mkpath(settingsPath()); // a folder where the file should be: writes fail
        for (int i = 0; i < 3; ++i)
            QVERIFY(!SettingsSave());
        // Three failures give one message: repeats are held back until a save succeeds.
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages[0].startsWith(
            "Error writing Settings file:\n" + QDir::toNativeSeparators(settingsPath()) + ": "));
        QDir().rmdir(settingsPath());
        // Removing the directory lets the save succeed, which resets the held-back state.
        QVERIFY(SettingsSave());
        // These four steps swap the newly written file for a directory again, so the next save
        // fails and must be reported anew.
        QDir().mkpath(settingsPath());
        QFile::remove(settingsPath());
        QDir().rmdir(settingsPath());
        QDir().mkpath(settingsPath());
        QVERIFY(!SettingsSave());
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 2); // after a success it is said again
        QDir().rmdir(settingsPath());
    }

    // The settings file is never emptied or cut by a write that fails
    // half-way; the message, in the user's language, gives the system's reason.
    void failedWriteKeepsTheSettingsFile_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Error writing Settings file:");
        QTest::newRow("Italian") << QStringLiteral("it")
                                 << QStringLiteral("Errore durante la scrittura del file delle impostazioni:");
    }
    void failedWriteKeepsTheSettingsFile()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        AppLocalization::InstallTranslations(language);
        // The scope guard puts English back even when a failing check ends the function early, so
        // later tests still see English messages.
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        SettingsLoad();
        for (int i = 0; i < 10; ++i)
            SettingsLastOpenedFilesAdd(QString("/tmp/file%1.json").arg(i));
        const QByteArray before = Fixture::ReadFile(settingsPath());
        {
            // The limit is half the current file's length; with a 400-byte file, any write past
            // 200 bytes fails, which the message below expects to be reported as EFBIG. The limit
            // ends at the closing brace.
            FileSizeLimit small(rlim_t(before.size() / 2));
            QVERIFY(small.ok());
            SettingPut("attachmentsfolder", Json::value("/tmp/att"));
            QVERIFY(!SettingsSave());
        }
        // The file must be byte-for-byte what it was before the failed save, not emptied or cut
        // short.
        QCOMPARE(Fixture::ReadFile(settingsPath()), before);
        QCOMPARE(ScriptedDialogs::Instance().messages,
                 QStringList({text + "\n" + QDir::toNativeSeparators(settingsPath()) + ": " + qt_error_string(EFBIG)}));
        // Only settings.json may remain in the folder, so a failed write must not leave a
        // temporary or partial file beside it.
        QCOMPARE(QDir(QFileInfo(settingsPath()).path()).entryList(QDir::Files), QStringList({"settings.json"}));
        // Once the limit is gone, the same pending change is saved.
        QVERIFY(SettingsSave());
        QVERIFY(Fixture::ReadFile(settingsPath()).contains("/tmp/att"));
    }

    // Built-in defaults stay out of the file, so a later version can change them.
    void builtInDefaultsAreNotWritten()
    {
        // The file stores syncurl equal to the built-in default, tutorialurl as a number instead
        // of text, and a syncapikey the user chose.
        Fixture::WriteFile(TestEnv::Home() + "/.local/share/Quillmont", "settings.json",
                           R"({"lastopenedfiles":[],"syncurl":")" + Communications::DefaultURL().toUtf8()
                               + R"(","syncapikey":"mine","tutorialurl":7})");
        SettingsLoad();
        for (const char* key : {"syncurl", "tutorialurl"})
            QVERIFY2(!Json::Find(Settings(), key), key); // dropped as the file is read
        QCOMPARE(Communications::URL(), Communications::DefaultURL());
        QCOMPARE(Communications::ApiKey(), QString("mine")); // changed by the user: kept
        // tutorialurl was dropped on load, so reading it gives the default passed in.
        QCOMPARE(SettingGetString("tutorialurl", "https://help.invalid/"), QString("https://help.invalid/"));
        QCOMPARE(SettingGetString("supporturl", "https://support.invalid/"), QString("https://support.invalid/"));
        QCOMPARE(SettingGetString("attachmentsfolder", QString()), QString());
        SettingsLastOpenedFilesAdd("/tmp/a.json"); // writes the file
        const QByteArray text = Fixture::ReadFile(settingsPath());
        // Keys equal to their defaults, or only read with a default, never reach the file,
        // although the recent-list add above rewrote it.
        for (const char* key : {"syncurl", "tutorialurl", "supporturl", "attachmentsfolder"})
            QVERIFY2(!text.contains(key), key);
        QVERIFY(text.contains(R"("syncapikey":"mine")"));
    }

    // Opening and saving a data file put it in the recent list at once and
    // write the settings file when the event loop is free again: one write
    // for both, and one still made when the program ends first.
    void theRecentListIsWrittenSoon()
    {
        SettingsLoad();
        const QByteArray before = Fixture::ReadFile(settingsPath());
        // Passing false adds to the list in memory without writing at once; the two adds below are
        // saved together.
        SettingsLastOpenedFilesAdd("/tmp/a.json", false);
        SettingsLastOpenedFilesAdd("/tmp/b.json", false);
        QCOMPARE(SettingsLastOpenedFilesGet().front().path, QDir::toNativeSeparators("/tmp/b.json"));
        QCOMPARE(Fixture::ReadFile(settingsPath()), before);
        // QTRY_VERIFY keeps running the event loop until the check passes or times out, which lets
        // the deferred write happen.
        QTRY_VERIFY(Fixture::ReadFile(settingsPath()).contains("b.json"));
        QVERIFY(Fixture::ReadFile(settingsPath()).contains("a.json"));

        SettingsLastOpenedFilesAdd("/tmp/c.json", false);
        // Raising aboutToQuit directly stands for the program ending before the event loop is
        // free; the pending write must be made at that point.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(Fixture::ReadFile(settingsPath()).contains("c.json"));

        // A write asked for and then made by an ordinary save is not made twice.
        SettingsLastOpenedFilesAdd("/tmp/d.json", false);
        QVERIFY(SettingsSave());
        QFile::remove(settingsPath());
        // After the ordinary save, the deferred write must do nothing, so the deleted file is not
        // created again.
        QCoreApplication::processEvents();
        QVERIFY(!QFileInfo::exists(settingsPath()));
    }

    // Reading a setting never changes the settings: a stored copy of the
    // default asked for, a value of another kind or a missing key all read
    // as the default and stay as they are.
    void readingATextSettingChangesNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("expected");
        // Each row gives the key, the default passed in and the expected result; the file sets
        // tutorialurl and supporturl, and syncapikey is set to a number after loading.
        QTest::newRow("the user's own text") << "tutorialurl" << "https://help.invalid/" << "https://mine.invalid/";
        QTest::newRow("a copy of the default asked for") << "supporturl" << "https://support.invalid/"
                                                         << "https://support.invalid/";
        QTest::newRow("another kind") << "syncapikey" << "key" << "key";
        QTest::newRow("missing") << "syncurl" << "https://sync.invalid/" << "https://sync.invalid/";
    }
    void readingATextSettingChangesNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, def);
        QFETCH(QString, expected);
        Fixture::WriteFile(TestEnv::Home() + "/.local/share/Quillmont", "settings.json",
                           "{\"lastopenedfiles\":[],\"tutorialurl\":\"https://mine.invalid/\","
                           "\"supporturl\":\"https://support.invalid/\"}");
        SettingsLoad();
        Settings()["syncapikey"] = 12; // set after reading: the load would have dropped it
        // Both the compact JSON of the in-memory settings and the file bytes are captured, so any
        // change made by the read fails one of the two checks.
        const std::string before = Json::WriteCompact(Settings());
        const QByteArray file = Fixture::ReadFile(settingsPath());
        QCOMPARE(SettingGetString(key.toStdString(), def), expected);
        QCOMPARE(Json::WriteCompact(Settings()), before);
        QCOMPARE(Fixture::ReadFile(settingsPath()), file);
    }

    void earlierDamagedFilesAreKept()
    {
        const QString folder = TestEnv::Home() + "/.local/share/Quillmont";
        // Three damaged files are loaded one after another, each after a reset, so every load
        // finds a new damaged file.
        const QStringList texts = {"{first", "{second", "[third]"};
        for (const QString& t : texts) {
            Fixture::WriteFile(folder, "settings.json", t.toUtf8());
            ResetForTests();
            SettingsLoad();
        }
        // each message names the copy it kept, in the user's language
        const QStringList kept = {".bad", ".bad.1", ".bad.2"};
        auto& d = ScriptedDialogs::Instance();
        QCOMPARE(d.messages.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(d.messages[i].endsWith(
                         "\n" + AppLocalization::kSettingsFileKeptAs().arg(QDir::toNativeSeparators(settingsPath() + kept[i]))),
                     qPrintable(d.messages[i]));
        AppLocalization::InstallTranslations(QStringLiteral("it"));
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        Fixture::WriteFile(folder, "settings.json", "{fourth");
        // Clearing the recorded messages lets the Italian message be checked on its own.
        d.Reset();
        ResetForTests();
        SettingsLoad();
        QCOMPARE(d.messages.size(), 1);
        // The fourth copy continues the numbering as `.bad.3`, with the sentence in Italian.
        QVERIFY2(d.messages[0].endsWith("\nIl file danneggiato \u00E8 stato conservato come "
                                        + QDir::toNativeSeparators(settingsPath() + ".bad.3")
                                        + "; il programma riparte con impostazioni nuove."),
                 qPrintable(d.messages[0]));
        QCOMPARE(Fixture::ReadFile(settingsPath() + ".bad"), QByteArray("{first"));
        QCOMPARE(Fixture::ReadFile(settingsPath() + ".bad.1"), QByteArray("{second"));
        QCOMPARE(Fixture::ReadFile(settingsPath() + ".bad.2"), QByteArray("[third]"));
        // After the last damaged file, a fresh file holding only the empty recent list is in
        // place.
        QCOMPARE(Fixture::ReadFile(settingsPath()), QByteArray(R"({"lastopenedfiles":[]})"));
    }

    void aPipeInPlaceOfTheSettingsFileDoesNotBlock()
    {
        QDir().mkpath(QFileInfo(settingsPath()).path());
        // A named pipe at the file's path: opening it for reading would normally wait for a
        // writer, so the load must not simply open and read it.
        QCOMPARE(mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
        SettingsLoad(); // returns at once
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(QFileInfo(settingsPath()).isFile());
        QFileInfo kept(settingsPath() + ".bad");
        // The pipe is moved aside as `.bad`; it exists but is not a regular file, and a new
        // regular settings file takes its place.
        QVERIFY(kept.exists() && !kept.isFile());
    }

    void wrongKindFromGetIsReplacedByTheDefault()
    {
        SettingsLoad();
        // An integer is stored where the caller will ask for an array.
        Settings()["smartqueries"] = 5;
        // Unlike SettingGetString, SettingGet with a default of another kind returns a value of
        // the default's kind, here an array, instead of the stored integer.
        QVERIFY(SettingGet("smartqueries", Json::array()).is_array());
    }
};

QM_TEST_MAIN(TestSettings)
#include "test_settings.moc"
