// Open, complete, save, save as, duplicate and new, on small fixture files.
#include "TestMain.h"

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "data/AppState.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DataLayer;

namespace {

// Bytes this program has read so far (files, pipes, sockets), or -1 where
// the system does not tell.
qint64 BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// How a child process that ran an action ended, and the messages it showed.
struct ChildEnd {
    int status = 0;
    QStringList messages;
};

// Runs action in a child process of this one: what it does to files is
// seen here, whatever becomes of the child. A child that hangs is ended.
ChildEnd RunInChild(const std::function<void()>& action)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(30);
        action();
        const QByteArray text = ScriptedDialogs::Instance().messages.join(QChar(0x1E)).toUtf8();
        if (::write(fds[1], text.constData(), std::size_t(text.size())) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(fds[0]);
    ChildEnd end;
    if (child > 0)
        ::waitpid(child, &end.status, 0);
    if (!text.isEmpty())
        end.messages = QString::fromUtf8(text).split(QChar(0x1E));
    return end;
}

// In a child process: the program is stopped by the system in the middle
// of its next write to a file that grows past limit bytes (as by a kill or
// a crash at that moment), and leaves no core file.
void StopAtWritePast(rlim_t limit)
{
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit size;
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &size);
}

// In a child process: folder becomes read-only for it. Root writes into
// any folder, so a child of root goes on as the user "nobody" (each folder
// above folder lets it through, as a home folder lets its user).
void LoseWriteAccessTo(const QString& folder, const QString& home)
{
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    if (::geteuid() != 0)
        return;
    for (QString up = QFileInfo(folder).absolutePath(); up.startsWith(home); up = QFileInfo(up).absolutePath())
        ::chmod(QFile::encodeName(up).constData(), 0755);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
}

} // namespace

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

    // A copy about to be made: Duplicate of an open a.json, or the copy of
    // the example Sample.json into the Documents folder (its open dialog
    // answered); the files in the folder the copy goes to.
    struct CopyCase {
        QString examples, installed, docs, folder;
        QStringList before;
    };
    CopyCase PrepareCopy(bool example)
    {
        CopyCase c;
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        if (!PersistenceOpen(a))
            qFatal("a.json was not opened");
        c.examples = dir + "/Examples";
        c.installed = Fixture::WriteFile(c.examples, "Sample.json", complete());
        c.docs = Utils::DocumentsFolder();
        QFile::remove(c.docs + "/Sample.json");
        c.folder = example ? c.docs : dir;
        c.before = QDir(c.folder).entryList({"*.json"}, QDir::Files | QDir::System);
        if (example)
            dialogs().openAnswers.enqueue({c.installed});
        return c;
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
        QCOMPARE(DataLayer::Realm(), realm);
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
            R"("b3":{"account":7,"reference":42,"transactionid":"x","_lastSync":"-1"},)"
            R"("b4":{"account":"","reference":"","transactionid":""}},)"
            R"("actual":{"a1":{"account":"Ünïcode","reference":"ñandú-ß","transactionid":"","_lastSync":null},)"
            R"("a2":{"account":"","reference":"","transactionid":"","_lastSync":12},)"
            R"("a3":{"account":"Zeta","reference":"po 7","transactionid":"","converted":true}},)"
            R"("_deleted_prospect":{"p9":3,"p8":4},"_deleted_actual":{"gone":1},"_misc":[1],)"
            R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"ZETA":{"type":0}},)"
            R"("_templates":[],"_config":{"realm":"1111111111-2222222222222222-03333"}})";
        const QString path = Fixture::WriteFile(dir, "walk.json", text);

        struct State {
            std::string doc, accounts;
            QStringList references;
            int64_t changed, deleted;
            bool dirty;
        };
        const auto state = [] {
            return State{Json::WriteCompact(Persistence()), Json::WriteCompact(Quillmont::Accounts()),
                         Quillmont::References(), DataChangedLocallyCount(),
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
        // b2, a1: the mark -1 or unreadable; a3: no mark, an account; b3's
        // account is no text, so it is never sent and does not wait
        QCOMPARE(opened.changed, int64_t(3));
        QCOMPARE(opened.deleted, int64_t(3));
        QVERIFY(opened.dirty); // b1 got its "transactionid", new accounts came in
        QCOMPARE(Quillmont::ReferenceSearch("ñ"), QStringList({"ÑANDÚ-SS"}));

        // The reference catalog is gathered when first asked for: opening
        // another file before that gives the other file's references only,
        // and an edit made before that is in it.
        QVERIFY(PersistenceOpen(path));
        const QString other = Fixture::WriteFile(
            dir, "other.json",
            R"({"actual":{"x":{"account":"Rent","reference":"po 9","transactionid":""}},)"
            R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2}},"_config":{"realm":"1111111111-2222222222222222-03334"}})");
        QVERIFY(PersistenceOpen(other));
        (*RowFind("actual", "x"))["reference"] = "inv-2";
        Quillmont::ReferenceAddToCatalog(QStringLiteral("inv-2"));
        QCOMPARE(Quillmont::References(), QStringList({"INV-2"}));
        QCOMPARE(Quillmont::ReferenceSearch("po"), QStringList());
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
        QVERIFY(QRegularExpression("^\\d{10}-\\d{16}-0\\d{4}$").match(DataLayer::Realm()).hasMatch());
    }

    // Each refusal says why, after the file's name.
    void badFilesAreRefusedWithTheOldStateKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("invalid json") << QByteArray("{\"actual\": {\n  \"r\": {\"amount\": 1,}}}")
                                      << "The text is not valid JSON at line 2, column 21.";
        QTest::newRow("cut short") << QByteArray("{\"actual\": {") << "The text is not valid JSON at line 1, column 13.";
        QTest::newRow("empty file") << QByteArray("") << "The text is not valid JSON at line 1, column 1.";
        QTest::newRow("number beyond a double")
            << QByteArray(R"({"actual":{"r":{"amount":1e400}}})") << "The number at line 1, column 26 is out of range.";
        QTest::newRow("too deep") << QByteArray(R"({"_misc":)" + QByteArray(80, '[') + QByteArray(80, ']') + "}")
                                  << "The data are nested more than 64 levels deep at line 1, column 73.";
        QTest::newRow("not UTF-8") << QByteArray("{\"actual\": {\"r\": {\"note\": \"d\xE9j\xE0 vu\"}}}")
                                   << "The text is not UTF-8 at line 1, column 29.";
        QTest::newRow("topic written twice")
            << QByteArray("{\"actual\": {\"r1\": {}},\n \"budget\": {},\n \"actual\": {\"r2\": {}}}")
            << "The key \"actual\" appears twice in the same object, the second time at line 3, column 2.";
        QTest::newRow("row key written twice")
            << QByteArray(R"({"actual":{"r":{"amount":1,"note":"","amount":2}}})")
            << "The key \"amount\" appears twice in the same object, the second time at line 1, column 38.";
        QTest::newRow("top level array") << QByteArray("[]") << "The file does not hold a JSON object.";
        QTest::newRow("topic not an object") << QByteArray(R"({"actual":[]})") << "The entry \"actual\" is not a JSON object.";
        QTest::newRow("row not an object") << QByteArray(R"({"actual":{"r":5}})") << "The entry \"actual/r\" is not a JSON object.";
        QTest::newRow("row not an object after good ones")
            << QByteArray(R"({"budget":{"a":{"account":"Newacc","reference":"New-1"}},"actual":{"b":{"reference":"n2"},"r":5}})")
            << "The entry \"actual/r\" is not a JSON object.";
        QTest::newRow("accounts not an object") << QByteArray(R"({"_accounts":"x"})") << "The entry \"_accounts\" is not a JSON object.";
        QTest::newRow("config not an object") << QByteArray(R"({"_config":1})") << "The entry \"_config\" is not a JSON object.";
        QTest::newRow("templates not an array") << QByteArray(R"({"_templates":{}})") << "The entry \"_templates\" is not a JSON array.";
    }
    void badFilesAreRefusedWithTheOldStateKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString good = Fixture::WriteFile(dir, "good.json", complete());
        QVERIFY(PersistenceOpen(good));
        PersistenceMarkAsChanged(*RowFind("actual", "r1")); // unsaved change in memory
        const std::string before = Json::WriteCompact(Persistence());

        const QString bad = Fixture::WriteFile(dir, "bad.json", content);
        dialogs().Reset();
        dialogs().askAnswers.enqueue(true); // the unsaved change may go
        dialogs().openAnswers.enqueue({bad});
        PersistenceLoad(true);
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().messages,
                 QStringList({"Error accessing PERSISTENCE file:\n" + QDir::toNativeSeparators(bad) + ": " + reason}));
        QCOMPARE(Json::WriteCompact(Persistence()), before);
        QCOMPARE(PersistenceFolderItem(), good);
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(bad), content); // untouched on disk
        QCOMPARE(DataLayer::Realm(), QString("1111111111-2222222222222222-03333"));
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
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(!PersistenceSaveAs());
        QCOMPARE(PersistenceFolderItem(), a); // still the current file
        QVERIFY(PersistenceDirty());
        QVERIFY(RowFind("actual", "r1"));
        QCOMPARE(Fixture::ReadFile(a), complete());
        // again, this time with a name without extension
        dialogs().saveAnswers.enqueue(dir + "/b");
        QVERIFY(PersistenceSaveAs());
        QCOMPARE(PersistenceFolderItem(), dir + "/b.json");
        QVERIFY(!PersistenceDirty());
        QCOMPARE(dialogs().saveRequests.last().suggestedName, QString("Quillmont"));
        QCOMPARE(Utils::FilePrefix(), QString("b"));
        QCOMPARE(AppState::LastMainWindowRecord().title, QString("b.json"));
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    void failedSaveAsAndDuplicateKeepTheCurrentFileAndTitle()
    {
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        AppState::MainWindowSetTitle("a.json");
        Utils::FilePrefixSet("a.json");
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        dialogs().saveAnswers.enqueue(dir + "/nofolder/b.json");
        QVERIFY(!PersistenceSaveAs());
        QVERIFY(dialogs().messages.last().startsWith("Error writing PERSISTENCE file.\n"));
        QCOMPARE(PersistenceFolderItem(), a);
        QCOMPARE(AppState::LastMainWindowRecord().title, QString("a.json"));
        QCOMPARE(Utils::FilePrefix(), QString("a"));
        QVERIFY(PersistenceDirty());

        // the copy does not fit (as on a full disk): no file is left of it
        {
            FileSizeLimit small(64);
            QVERIFY(small.ok());
            QVERIFY(!PersistenceDuplicate());
        }
        QVERIFY(dialogs().messages.last().endsWith(qt_error_string(EFBIG)));
        QCOMPARE(PersistenceFolderItem(), a);
        QCOMPARE(AppState::LastMainWindowRecord().title, QString("a.json"));
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(a), complete());
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({".a.json.lock", "a.json"}));
    }

    // The name a copy would take is taken (by a file, a folder, a link that
    // leads nowhere): the copy goes under the next free name, and what was
    // there stays as it was.
    void duplicateNeverWritesOverAFile()
    {
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        const qint64 now = qint64(Utils::Now());
        QList<qint64> seconds;
        for (qint64 s = now - 1; s <= now + 5; ++s) {
            seconds << s;
            const QString name = "a_" + QString::number(s);
            Fixture::WriteFile(dir, name + ".json", "theirs");
            QDir(dir).mkpath(name + " 2.json");
            QVERIFY(QFile::link(dir + "/nowhere", dir + "/" + name + " 3.json"));
        }
        QVERIFY(PersistenceDuplicate());
        const QString copy = QFileInfo(PersistenceFolderItem()).fileName();
        bool matched = false;
        for (qint64 s : seconds)
            matched |= copy == "a_" + QString::number(s) + " 4.json";
        QVERIFY2(matched, qPrintable(copy));
        QVERIFY(Fixture::ReadFile(PersistenceFolderItem()).contains("1111111111-2222222222222222-03333"));
        for (qint64 s : seconds) {
            const QString name = dir + "/a_" + QString::number(s);
            QCOMPARE(Fixture::ReadFile(name + ".json"), QByteArray("theirs"));
            QVERIFY(QFileInfo(name + " 2.json").isDir());
            QCOMPARE(QFileInfo(name + " 3.json").symLinkTarget(), dir + "/nowhere");
        }
        QVERIFY(!QFileInfo::exists(dir + "/nowhere"));
        QVERIFY(dialogs().messages.isEmpty());
    }

    // A write that fails half-way (here: a file-size limit, as a full disk
    // would) is a failed save: the old file stays byte for byte, the
    // document stays unsaved, and the message gives the file and the reason.
    void failedWritesKeepTheOldFile_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        QTest::newRow("text within the write buffer") << 20 << 1024;
        QTest::newRow("text beyond the write buffer") << 20000 << 65536;
    }
    void failedWritesKeepTheOldFile()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        const QString path = Fixture::WriteFile(dir, "full.json", complete());
        QVERIFY(PersistenceOpen(path));
        Json::object& actual = Quillmont::TopicItemsGet("actual");
        for (int i = 0; i < rows; ++i) {
            Json::object row;
            row["account"] = "Rent";
            row["amount"] = -10.25 - i;
            actual[Json::ToStd(IdGenerateUniqueIn(actual))] = std::move(row);
        }
        SetPersistenceDirty(true);
        dialogs().Reset();
        {
            FileSizeLimit small(rlim_t(limit + 0));
            QVERIFY(small.ok());
            QVERIFY(!PersistenceSave());
        }
        QCOMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages[0],
                 "Error writing PERSISTENCE file.\n" + QDir::toNativeSeparators(path) + ": " + qt_error_string(EFBIG));
        QCOMPARE(Fixture::ReadFile(path), complete());
        QVERIFY(PersistenceDirty());
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                 QStringList({".full.json.lock", "full.json"})); // no temporary file left
        // without the limit the same save works
        QVERIFY(PersistenceSave());
        QVERIFY(!PersistenceDirty());
        QVERIFY(Fixture::ReadFile(path).size() > limit);
    }

    void failedCompletionSaveAtOpenKeepsTheFile()
    {
        QByteArray text = complete();
        text.replace(R"("CASH FLOW ADJUST":{"type":1,"direction":2},)", "");
        const QString path = Fixture::WriteFile(dir, "noadj.json", text);
        {
            FileSizeLimit small(64);
            QVERIFY(PersistenceOpen(path));
        }
        QCOMPARE(Fixture::ReadFile(path), text);
        QVERIFY(PersistenceDirty());
        QVERIFY(dialogs().messages.last().endsWith(qt_error_string(EFBIG)));
        QVERIFY(Json::FindObject(Quillmont::Accounts(), "CASH FLOW ADJUST")); // in memory, to be saved
    }

    // Another program wrote the file after it was read: saving over it asks.
    void changedFileAsksBeforeOverwriting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced"); // put in place by a rename, same size
        QTest::newRow("cancel") << int(Dialogs::Choice::Cancel) << false;
        QTest::newRow("overwrite") << int(Dialogs::Choice::Action) << false;
        QTest::newRow("save as") << int(Dialogs::Choice::Alternative) << false;
        QTest::newRow("replaced, cancel") << int(Dialogs::Choice::Cancel) << true;
        QTest::newRow("replaced, overwrite") << int(Dialogs::Choice::Action) << true;
    }
    void changedFileAsksBeforeOverwriting()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString path = Fixture::WriteFile(dir, "shared.json", complete());
        QVERIFY(PersistenceOpen(path));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QByteArray theirs = complete();
        theirs.replace("inv-1", replaced ? "inv-2" : "inv-2 from the other program");
        if (replaced) {
            Fixture::WriteFile(dir, "other.json", theirs);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(dir + "/other.json", path));
        } else {
            Fixture::WriteFile(dir, "shared.json", theirs);
        }
        dialogs().Reset();
        dialogs().chooseAnswers.enqueue(Dialogs::Choice(answer));
        dialogs().saveAnswers.enqueue(dir + "/mine.json");
        const bool saved = PersistenceSave();
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().questions[0].message, AppLocalization::kFileChangedByAnotherProgram());
        QCOMPARE(dialogs().questions[0].actionCaption, AppLocalization::kOverwrite());
        QCOMPARE(dialogs().alternatives, QStringList({AppLocalization::kSaveAs()}));
        switch (Dialogs::Choice(answer)) {
        case Dialogs::Choice::Cancel:
            QVERIFY(!saved);
            QCOMPARE(Fixture::ReadFile(path), theirs);
            QVERIFY(PersistenceDirty());
            QCOMPARE(PersistenceFolderItem(), path);
            break;
        case Dialogs::Choice::Action:
            QVERIFY(saved);
            QVERIFY(Fixture::ReadFile(path).contains("\"_lastSync\": -1"));
            QVERIFY(!PersistenceDirty());
            break;
        case Dialogs::Choice::Alternative:
            QVERIFY(saved);
            QCOMPARE(Fixture::ReadFile(path), theirs);
            QCOMPARE(PersistenceFolderItem(), dir + "/mine.json");
            QVERIFY(Fixture::ReadFile(dir + "/mine.json").contains("\"_lastSync\": -1"));
            break;
        }
        // once written (or chosen), the next save asks no more
        if (saved) {
            dialogs().Reset();
            PersistenceMarkAsChanged(*RowFind("actual", "r1"));
            QVERIFY(PersistenceSave());
            QVERIFY(dialogs().questions.isEmpty());
        }
    }

    // The saves of one piece of work (a sync) ask about a file another
    // program changed once: declined, or Save As chosen and its dialog
    // cancelled, the later saves of that work leave the file alone without
    // asking again. A save of other work asks again.
    void aChangedFileIsAskedAboutOnceByTheSavesOfOneWork_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << int(Dialogs::Choice::Cancel);
        QTest::newRow("save as, its dialog cancelled") << int(Dialogs::Choice::Alternative);
    }
    void aChangedFileIsAskedAboutOnceByTheSavesOfOneWork()
    {
        QFETCH(int, answer);
        const QString path = Fixture::WriteFile(dir, "shared.json", complete());
        QVERIFY(PersistenceOpen(path));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QByteArray theirs = complete();
        theirs.replace("inv-1", "inv-2");
        Fixture::WriteFile(dir, "other.json", theirs);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(dir + "/other.json", path));
        dialogs().Reset();
        dialogs().chooseAnswers.enqueue(Dialogs::Choice(answer));
        SaveMessages work;
        for (int save = 0; save < 3; ++save)
            QVERIFY(!PersistenceSave(&work));
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().saveRequests.size(), answer == int(Dialogs::Choice::Alternative) ? 1 : 0);
        QCOMPARE(Fixture::ReadFile(path), theirs);
        QVERIFY(PersistenceDirty());
        QVERIFY(!PersistenceSave());
        QCOMPARE(dialogs().questions.size(), 2);
    }

    // Another program writes the file right after a save, before the save
    // has returned: the stamp is the one of the file the save wrote, so the
    // next save sees the change and asks.
    void aWriteRightAfterASaveIsSeenAtTheNextSave_data()
    {
        QTest::addColumn<bool>("replaced"); // put in place by a rename, same size
        QTest::newRow("written in place") << false;
        QTest::newRow("replaced") << true;
    }
    void aWriteRightAfterASaveIsSeenAtTheNextSave()
    {
        QFETCH(bool, replaced);
        const QString path = Fixture::WriteFile(dir, "race.json", complete());
        QVERIFY(PersistenceOpen(path));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QByteArray theirs;
        bool written = false;
        // The save's busy scope ends once the file is in place.
        AppState::InstallBusyHooks({{}, [&] {
                                        if (written)
                                            return;
                                        written = true;
                                        theirs = Fixture::ReadFile(path);
                                        if (replaced) {
                                            theirs.replace("inv-1", "inv-2");
                                            Fixture::WriteFile(dir, "other.json", theirs);
                                            QCOMPARE(::rename(QFile::encodeName(dir + "/other.json").constData(),
                                                              QFile::encodeName(path).constData()),
                                                     0);
                                        } else {
                                            theirs.replace("inv-1", "inv-1 from the other program");
                                            Fixture::WriteFile(dir, "race.json", theirs);
                                        }
                                    }});
        const auto unhook = qScopeGuard([] { AppState::InstallBusyHooks({}); });
        QVERIFY(PersistenceSave());
        QVERIFY(written);
        QVERIFY(!PersistenceDirty());
        dialogs().Reset();
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(!PersistenceSave()); // the question is cancelled
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().questions[0].message, AppLocalization::kFileChangedByAnotherProgram());
        QCOMPARE(Fixture::ReadFile(path), theirs);
    }

    void unchangedOrRemovedFileIsSavedWithoutAQuestion()
    {
        const QString path = Fixture::WriteFile(dir, "mine.json", complete());
        QVERIFY(PersistenceOpen(path));
        for (int i = 0; i < 2; ++i) {
            PersistenceMarkAsChanged(*RowFind("actual", "r1"));
            QVERIFY(PersistenceSave());
        }
        QVERIFY(QFile::remove(path));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(PersistenceSave());
        QVERIFY(QFile::exists(path));
        QVERIFY(dialogs().questions.isEmpty());
    }

    // A second copy of the program holds the lock of the file.
    void fileLockedByAnotherCopyAsksBeforeOpening_data()
    {
        QTest::addColumn<bool>("openAnyway");
        QTest::newRow("cancel") << false;
        QTest::newRow("open anyway") << true;
    }
    void fileLockedByAnotherCopyAsksBeforeOpening()
    {
        QFETCH(bool, openAnyway);
        const QString first = Fixture::WriteFile(dir, "first.json", complete());
        QVERIFY(PersistenceOpen(first));
        QVERIFY(QFileInfo::exists(dir + "/.first.json.lock"));
        const QString second = Fixture::WriteFile(dir, "second.json", complete());
        QLockFile other(dir + "/.second.json.lock"); // held by a running process
        QVERIFY(other.tryLock(0));
        dialogs().Reset();
        dialogs().askAnswers.enqueue(openAnyway);
        QCOMPARE(PersistenceOpen(second), openAnyway);
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().questions[0].message, AppLocalization::kFileOpenInAnotherCopy());
        QCOMPARE(dialogs().questions[0].actionCaption, AppLocalization::kOpenAnyway());
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(PersistenceFolderItem(), openAnyway ? second : first);
        // the first file's lock goes only when another file is opened
        QCOMPARE(QFileInfo::exists(dir + "/.first.json.lock"), !openAnyway);
        QVERIFY(other.isLocked());
        other.unlock();
    }

    void staleLockOfADeadProcessIsTakenOver()
    {
        const QString path = Fixture::WriteFile(dir, "crashed.json", complete());
        // a child that has ended: its pid is no running process
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        QVERIFY(child > 0);
        waitpid(child, nullptr, 0);
        QLockFile probe(dir + "/probe.lock");
        QVERIFY(probe.tryLock(0));
        QByteArray info = Fixture::ReadFile(dir + "/probe.lock");
        probe.unlock();
        info.replace(0, info.indexOf('\n'), QByteArray::number(qint64(child)));
        Fixture::WriteFile(dir, ".crashed.json.lock", info);
        QVERIFY(PersistenceOpen(path));
        QVERIFY(dialogs().questions.isEmpty());
        QVERIFY(Fixture::ReadFile(dir + "/.crashed.json.lock").startsWith(QByteArray::number(qint64(getpid())) + "\n"));
        ReleaseDataFile();
        QVERIFY(!QFileInfo::exists(dir + "/.crashed.json.lock"));
    }

    // A lock file from which no lock can be read was left by a copy that
    // ended while making it: it is taken over without a question. What
    // cannot be removed (a folder) makes no lock, and the file opens.
    void invalidLockFilesAreStale_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock\n") << false;
        QTest::newRow("no process number") << QByteArray("\nquillmont\nhost\n") << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }
    void invalidLockFilesAreStale()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        const QString path = Fixture::WriteFile(dir, "left.json", complete());
        const QString lock = dir + "/.left.json.lock";
        if (folder)
            QVERIFY(QDir().mkpath(lock));
        else
            Fixture::WriteFile(dir, ".left.json.lock", content);
        QVERIFY(PersistenceOpen(path));
        QVERIFY(dialogs().questions.isEmpty());
        QCOMPARE(PersistenceFolderItem(), path);
        if (folder) {
            QVERIFY(QFileInfo(lock).isDir());
            return;
        }
        QVERIFY(Fixture::ReadFile(lock).startsWith(QByteArray::number(qint64(getpid())) + "\n"));
        // and the lock is ours: another copy would be asked
        QLockFile other(lock);
        QVERIFY(!other.tryLock(0));
        ReleaseDataFile();
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A lock file that a running copy is making at this moment (it holds it
    // locked, nothing written yet) is no stale one: the user is asked.
    void aLockBeingMadeIsNotTakenOver()
    {
        const QString path = Fixture::WriteFile(dir, "busy.json", complete());
        const QString lock = dir + "/.busy.json.lock";
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QVERIFY(!PersistenceOpen(path)); // the question is cancelled
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().questions[0].message, AppLocalization::kFileOpenInAnotherCopy());
        QVERIFY(QFileInfo::exists(lock));
        QCOMPARE(Fixture::ReadFile(lock), QByteArray());
    }

    // The same file reached through a symbolic link (or through the link's
    // folder) has one lock: a second copy opening it by the other name is
    // asked, and this copy knows the file as its own by either name.
    void aFileOpenedThroughALinkHasTheSameLock()
    {
        const QString real = Fixture::WriteFile(dir + "/real", "shared.json", complete());
        QVERIFY(QFile::link(real, dir + "/link.json"));
        QVERIFY(QFile::link(dir + "/real", dir + "/folderlink"));
        const QString lock = dir + "/real/.shared.json.lock";
        for (const QString& held : {dir + "/link.json", dir + "/folderlink/shared.json"}) {
            {
                QLockFile other(lock); // another copy has the real file open
                QVERIFY(other.tryLock(0));
                dialogs().Reset();
                QVERIFY(!PersistenceOpen(held));
                QCOMPARE(dialogs().questions.size(), 1);
                QCOMPARE(dialogs().questions[0].message, AppLocalization::kFileOpenInAnotherCopy());
                QVERIFY(!QFileInfo::exists(dir + "/.link.json.lock"));
            }
            // once free, the lock taken is the real file's
            dialogs().Reset();
            QVERIFY(PersistenceOpen(held));
            QVERIFY(dialogs().questions.isEmpty());
            QVERIFY(Fixture::ReadFile(lock).startsWith(QByteArray::number(qint64(getpid())) + "\n"));
            QVERIFY(PersistenceOpen(real)); // ours already: no question
            QVERIFY(dialogs().questions.isEmpty());
            QCOMPARE(QDir(dir).entryList(QDir::Hidden | QDir::Files), QStringList({"link.json"}));
            ReleaseDataFile();
            QVERIFY(!QFileInfo::exists(lock));
        }
    }

    void onlyRegularFilesOfASensibleSizeAreOpened()
    {
        const QString good = Fixture::WriteFile(dir, "good.json", complete());
        QVERIFY(PersistenceOpen(good));
        const QString pipe = dir + "/pipe.json";
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!PersistenceOpen(pipe)); // returns at once instead of waiting for a writer
        QCOMPARE(dialogs().messages.last(), "Error accessing PERSISTENCE file:\n" + QDir::toNativeSeparators(pipe) + ": "
                                                + AppLocalization::kNotARegularFile());
        QVERIFY(!PersistenceOpen(dir)); // a folder
        const QString huge = dir + "/huge.json";
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kMaxDataFileSize + 1)); // sparse: takes no room
        f.close();
        // Refused from its size alone: none of it is read.
        const qint64 readBefore = BytesReadSoFar();
        QVERIFY(!PersistenceOpen(huge));
        if (readBefore >= 0)
            QVERIFY2(BytesReadSoFar() - readBefore < (qint64(1) << 20),
                     qPrintable(QString::number(BytesReadSoFar() - readBefore)));
        QCOMPARE(dialogs().messages.last(), "Error accessing PERSISTENCE file:\n" + QDir::toNativeSeparators(huge) + ": "
                                                + AppLocalization::kDataFileTooLarge().arg(1024));
        QFile::remove(huge);
        QCOMPARE(PersistenceFolderItem(), good);
    }

    void openingAndSavingShowTheBusyCursor()
    {
        int begins = 0, ends = 0, messagesAtEnd = -1;
        AppState::InstallBusyHooks({[&] { ++begins; }, [&] { ++ends; }});
        const QString path = Fixture::WriteFile(dir, "busy.json", complete());
        QVERIFY(PersistenceOpen(path));
        QVERIFY(begins >= 1);
        const int afterOpen = begins;
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        QVERIFY(PersistenceSave());
        QVERIFY(begins > afterOpen);
        const int afterSave = begins;
        Utils::ExportFileSave("LIST", "a;b");
        QVERIFY(begins > afterSave);
        QCOMPARE(begins, ends);
        QCOMPARE(AppState::BusyDepth(), 0);
        // no message is shown under the busy cursor
        dialogs().Reset();
        SetPersistenceFolderItem(dir + "/nofolder/x.json");
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        AppState::InstallBusyHooks({[&] { ++begins; }, [&] {
                                        ++ends;
                                        messagesAtEnd = int(dialogs().messages.size());
                                    }});
        QVERIFY(!PersistenceSave());
        QCOMPARE(messagesAtEnd, 0); // the cursor was back before the message came
        QCOMPARE(dialogs().messages.size(), 1);
        AppState::InstallBusyHooks({});
    }

    void examplesAreOpenedAsACopyInDocuments()
    {
        const QString examples = dir + "/Examples";
        QDir().mkpath(examples);
        QByteArray sample = complete();
        sample.replace(R"("CASH FLOW ADJUST":{"type":1,"direction":2},)", ""); // opening completes it
        const QString installed = Fixture::WriteFile(examples, "Sample.json", sample);
        QFile::setPermissions(installed, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const QString docs = Utils::DocumentsFolder();
        QFile::remove(docs + "/Sample.json");
        QFile::remove(docs + "/Sample 2.json");
        for (const QString& expected : {docs + "/Sample.json", docs + "/Sample 2.json"}) {
            dialogs().openAnswers.enqueue({installed});
            QVERIFY(PersistenceOpenExample(examples));
            QCOMPARE(dialogs().openRequests.last().initialFolder, examples);
            QCOMPARE(PersistenceFolderItem(), expected);
            QVERIFY(Fixture::ReadFile(expected).contains("CASH FLOW ADJUST")); // the copy was completed
            QVERIFY(!PersistenceDirty());
        }
        QCOMPARE(Fixture::ReadFile(installed), sample);
        QVERIFY(dialogs().messages.isEmpty());
        // cancelled: nothing copied
        const int files = QDir(docs).entryList(QDir::Files).size();
        QVERIFY(!PersistenceOpenExample(examples));
        QCOMPARE(QDir(docs).entryList(QDir::Files).size(), files);
        QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A file that cannot be opened or copied is reported in the user's
    // language, with the file and the system's reason on a line of their own.
    void failureMessagesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accessing");
        QTest::addColumn<QString>("writing");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("repeated");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Error accessing PERSISTENCE file:")
                                 << QStringLiteral("Error writing PERSISTENCE file.")
                                 << QStringLiteral("The text is not valid JSON at line 2, column 3.")
                                 << QStringLiteral("The key \"r1\" appears twice in the same object, the second time "
                                                   "at line 1, column 23.");
        QTest::newRow("Italian") << QStringLiteral("it") << QStringLiteral("Errore di accesso al file dei dati:")
                                 << QStringLiteral("Errore durante la scrittura del file dei dati.")
                                 << QString::fromUtf8("Il testo non \u00E8 JSON valido alla riga 2, colonna 3.")
                                 << QStringLiteral("La chiave \"r1\" compare due volte nello stesso oggetto, la seconda "
                                                   "alla riga 1, colonna 23.");
    }
    void failureMessagesFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, accessing);
        QFETCH(QString, writing);
        QFETCH(QString, broken);
        QFETCH(QString, repeated);
        AppLocalization::InstallTranslations(language);
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });

        // a refused file says why
        const QString bad = Fixture::WriteFile(dir, "broken.json", "{\n  ]");
        QVERIFY(!PersistenceOpen(bad));
        QCOMPARE(dialogs().messages.last(), accessing + "\n" + QDir::toNativeSeparators(bad) + ": " + broken);
        const QString twice = Fixture::WriteFile(dir, "twice.json", R"({"actual": {"r1": {}, "r1": {}}})");
        QVERIFY(!PersistenceOpen(twice));
        QCOMPARE(dialogs().messages.last(), accessing + "\n" + QDir::toNativeSeparators(twice) + ": " + repeated);

        const QString pipe = dir + "/pipe.json";
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!PersistenceOpen(pipe));
        QCOMPARE(dialogs().messages.last(),
                 accessing + "\n" + QDir::toNativeSeparators(pipe) + ": " + AppLocalization::kNotARegularFile());

        // an example whose copy in Documents does not fit (as on a full disk)
        const QString examples = dir + "/Examples";
        const QString installed = Fixture::WriteFile(examples, "Sample.json", complete());
        const QString copy = Utils::DocumentsFolder() + "/Sample.json";
        QFile::remove(copy);
        dialogs().openAnswers.enqueue({installed});
        {
            FileSizeLimit small(64);
            QVERIFY(small.ok());
            QVERIFY(!PersistenceOpenExample(examples));
        }
        QCOMPARE(dialogs().messages.last(),
                 writing + "\n" + QDir::toNativeSeparators(copy) + ": " + qt_error_string(EFBIG));
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(PersistenceFolderItem().isEmpty());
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
        QCOMPARE(dialogs().messages.last(), "Error writing PERSISTENCE file.\n"
                                                + QDir::toNativeSeparators(dir + "/nofolder/keep.json") + ": "
                                                + qt_error_string(ENOENT));
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(path), complete());
    }

    // A limit on the size of the files the program may write (ulimit -f)
    // that the document does not fit: Save, Save As and Duplicate fail like
    // a write to a full disk, with the file and the reason, and the program
    // goes on with its change. The program is started in a child process
    // in which the system would otherwise end it by its file-size signal.
    void fileSizeLimitIsAWriteFailure_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Save") << "Save";
        QTest::newRow("Save As") << "Save As";
        QTest::newRow("Duplicate") << "Duplicate";
    }
    void fileSizeLimitIsAWriteFailure()
    {
        QFETCH(QString, command);
        const QString path = Fixture::WriteFile(dir, "limited.json", complete());
        QVERIFY(PersistenceOpen(path));
        ReleaseDataFile(); // the child opens it
        const ChildEnd end = RunInChild([&] {
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            std::signal(SIGXFSZ, SIG_DFL);
            dialogs().Reset();
            Init();
            if (!PersistenceOpen(path))
                ::_exit(4);
            Json::object* row = RowFind("actual", "r1");
            (*row)["note"] = "typed before the save";
            PersistenceMarkAsChanged(*row);
            rlimit size;
            ::getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = rlim_t(complete().size() / 2);
            ::setrlimit(RLIMIT_FSIZE, &size);
            bool written = true;
            if (command == "Save") {
                written = PersistenceSave();
            } else if (command == "Save As") {
                dialogs().saveAnswers.enqueue(dir + "/other.json");
                written = PersistenceSaveAs();
            } else {
                written = PersistenceDuplicate();
            }
            row = RowFind("actual", "r1");
            if (written || !PersistenceDirty() || PersistenceFolderItem() != path || !row
                || Json::ReadString(*row, "note") != "typed before the save")
                ::_exit(5);
        });
        QVERIFY2(WIFEXITED(end.status), WIFSIGNALED(end.status) ? strsignal(WTERMSIG(end.status)) : "");
        QCOMPARE(WEXITSTATUS(end.status), 0);
        QCOMPARE(end.messages.size(), 1);
        const QString target = command == "Save" ? path : command == "Save As" ? dir + "/other.json" : dir + "/limited_";
        QVERIFY2(end.messages[0].startsWith(AppLocalization::kErrorWritingPersistenceFile() + "\n"
                                            + QDir::toNativeSeparators(target)),
                 qPrintable(end.messages[0]));
        QVERIFY2(end.messages[0].endsWith(": " + qt_error_string(EFBIG)), qPrintable(end.messages[0]));
        QCOMPARE(Fixture::ReadFile(path), complete());
        QCOMPARE(QDir(dir).entryList({"*.json"}, QDir::Files | QDir::Hidden), QStringList({"limited.json"}));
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
        // The copy holds the original's document, its realm included; the
        // original is not touched.
        QVERIFY(QFileInfo(path).fileName() != copy);
        QCOMPARE(Fixture::ReadFile(path), complete());
        const auto original = Json::Parse(Fixture::ReadFile(path).toStdString());
        const auto copied = Json::Parse(Fixture::ReadFile(PersistenceFolderItem()).toStdString());
        QVERIFY(original && copied);
        QCOMPARE(QString::fromStdString(Json::WriteCompact(*copied)),
                 QString::fromStdString(Json::WriteCompact(*original)));
        QVERIFY(Fixture::ReadFile(PersistenceFolderItem()).contains("1111111111-2222222222222222-03333"));
        QCOMPARE(AppState::LastMainWindowRecord().title, copy); // Save writes to the copy
        QCOMPARE(SettingsManagement::SettingsLastOpenedFilesGet().front().path,
                 QDir::toNativeSeparators(PersistenceFolderItem()));
    }

    // A copy that is stopped while it is written (the program killed, the
    // power gone) leaves no file under the name it was to take: the name
    // shows only with the whole copy. Its hidden file goes with the next
    // copy into that folder. Duplicate and the copy of an example.
    void stoppedCopyLeavesNoName_data()
    {
        QTest::addColumn<bool>("example");
        QTest::newRow("Duplicate") << false;
        QTest::newRow("example") << true;
    }
    void stoppedCopyLeavesNoName()
    {
        QFETCH(bool, example);
        const CopyCase c = PrepareCopy(example);
        const QString& examples = c.examples;
        const QString& installed = c.installed;
        const QString& docs = c.docs;
        const QString& folder = c.folder;
        const QStringList& before = c.before;
        const ChildEnd end = RunInChild([&] {
            StopAtWritePast(64);
            if (example)
                PersistenceOpenExample(examples);
            else
                PersistenceDuplicate();
        });
        QVERIFY2(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGXFSZ, qPrintable(end.messages.join('\n')));
        QCOMPARE(QDir(folder).entryList({"*.json"}, QDir::Files | QDir::System), before);
        const QStringList left = QDir(folder).entryList({".*.part"}, QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left.size(), 1);

        // Not stopped, the same copy is whole under the name.
        if (example) {
            dialogs().openAnswers.enqueue({installed});
            QVERIFY(PersistenceOpenExample(examples));
            QCOMPARE(PersistenceFolderItem(), docs + "/Sample.json");
        } else {
            QVERIFY(PersistenceDuplicate());
        }
        const auto copy = Json::Parse(Fixture::ReadFile(PersistenceFolderItem()).toStdString());
        QVERIFY(copy && copy->is_object() && Json::FindObject(copy->get_object(), "_config"));
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(QDir(folder).entryList({".*.part"}, QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // What a copy removes of those left behind: only regular files of this
    // user named as the program names them (its marker, then 16
    // hexadecimal digits), that no running copy is writing (it holds its
    // file locked). Anything else stays: a user's hidden file that ends in
    // ".part" too, and what earlier versions, which named them otherwise,
    // left.
    void aCopyRemovesOnlyTheProgramsOwnLeftovers()
    {
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        const QString mark = QStringLiteral(".quillmont-copy-");
        const QString digits = QStringLiteral("0123456789abcdef");
        const QStringList removed{".a_1.json" + mark + "0f3a9c21b7d4e856.part", ".Budget 2.json" + mark + digits + ".part",
                                  "." + QString(64, QChar('x')) + mark + digits + ".part",
                                  ".notes.txt" + mark + "0000000000000000.part"};
        const QStringList kept{".notes.json.2023.part", ".budget.json.v2.part", ".a_1.json.k3j9x1.part",
                               ".notes.part", ".a.json.part", ".a.json" + mark + ".part",
                               ".a.json" + mark + "0123456789ABCDEF.part", ".a.json" + mark + "0123456789abcde.part",
                               ".a.json" + mark + "0123456789abcdef0.part", ".a.json" + mark + "0123456789abcdeg.part",
                               "." + mark + digits + ".part", ".a.json" + mark + digits + ".part.bak",
                               "a.json" + mark + digits + ".part", ".in use.json" + mark + digits + ".part",
                               ".link.json" + mark + digits + ".part"};
        const QString link = ".link.json" + mark + digits + ".part";
        const QString inUse = ".in use.json" + mark + digits + ".part";
        const QString folder = ".folder.json" + mark + digits + ".part";
        for (const QString& name : removed + kept)
            if (name != link)
                Fixture::WriteFile(dir, name, "{\"cut");
        QVERIFY(QFile::link(dir + "/a.json", dir + "/" + link));
        QVERIFY(QDir().mkpath(dir + "/" + folder));
        // Another copy of the program writing now holds its file locked.
        const int held = ::open(QFile::encodeName(dir + "/" + inUse).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const auto release = qScopeGuard([held] { ::close(held); });

        QVERIFY(PersistenceDuplicate());
        QStringList expected = kept;
        expected << folder;
        expected.sort();
        QStringList now = QDir(dir).entryList({"*.part*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        now.sort();
        QCOMPARE(now, expected);
        for (const QString& name : kept)
            if (name != link)
                QCOMPARE(Fixture::ReadFile(dir + "/" + name), QByteArray("{\"cut"));
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    // The hidden file of a copy being made is named as the clean-up knows
    // it: the copy's name, the marker and 16 hexadecimal digits.
    void aCopyInTheMakingIsNamedInItsOwnForm()
    {
        const QString folder = dir + "/making";
        QVERIFY(QDir().mkpath(folder));
        QStringList seen;
        const QString path = Utils::WriteNewFileUnderFreeName(folder, "Plan.json", [&](QIODevice& f) {
            seen = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            return f.write("{}") == 2;
        });
        QCOMPARE(path, folder + "/Plan.json");
        QCOMPARE(seen.size(), 1);
        QVERIFY2(QRegularExpression("^\\.Plan\\.json\\.quillmont-copy-[0-9a-f]{16}\\.part$").match(seen[0]).hasMatch(),
                 qPrintable(seen[0]));
        QVERIFY(Utils::IsTemporaryCopyName(seen[0]));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"Plan.json"}));
    }

    // A copy the folder refuses says why: the folder's reason, not the one
    // of a later look at the name.
    void refusedCopyNamesTheReason_data()
    {
        QTest::addColumn<bool>("example");
        QTest::newRow("Duplicate") << false;
        QTest::newRow("example") << true;
    }
    void refusedCopyNamesTheReason()
    {
        QFETCH(bool, example);
        const CopyCase c = PrepareCopy(example);
        const QString& examples = c.examples;
        const QString& docs = c.docs;
        const QString& folder = c.folder;
        const QStringList& before = c.before;
        const ChildEnd end = RunInChild([&] {
            LoseWriteAccessTo(folder, TestEnv::Home());
            if (example)
                PersistenceOpenExample(examples);
            else
                PersistenceDuplicate();
        });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        QCOMPARE(end.messages.size(), 1);
        const QString expected = AppLocalization::kErrorWritingPersistenceFile() + "\n"
                                 + QDir::toNativeSeparators(example ? docs + "/Sample.json" : dir + "/a_");
        QVERIFY2(end.messages[0].startsWith(expected), qPrintable(end.messages[0]));
        QVERIFY2(end.messages[0].endsWith(".json: " + qt_error_string(EACCES)), qPrintable(end.messages[0]));
        QCOMPARE(QDir(folder).entryList({"*.json"}, QDir::Files | QDir::System), before);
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

    // A name chosen with or without ".json" whose file is there: the save
    // completes the name and asks about the file it then writes, which is
    // replaced only when the user says so; Return keeps it, and the dialog
    // comes again, in that folder with that name. Every command that asks
    // for a name.
    void aNameTypedWithoutItsSuffixReplacesNoFileUnasked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("replace");
        for (const char* command : {"new", "save as", "save without a file", "duplicate without a file"}) {
            QTest::addRow("%s, kept", command) << command << "Budget" << false;
            QTest::addRow("%s, replaced", command) << command << "Budget" << true;
        }
        QTest::newRow("save as, typed whole") << "save as" << "Budget.json" << true;
        // A name ending in "." names the same file as the name without it.
        QTest::newRow("save as, ending in a dot, kept") << "save as" << "Budget." << false;
        QTest::newRow("save as, ending in a dot, replaced") << "save as" << "Budget." << true;
        QTest::newRow("new, ending in dots, replaced") << "new" << "Budget.." << true;
        // A name with its suffix and a dot after it is that file, not "Budget.json.json".
        QTest::newRow("save as, .json and a dot, kept") << "save as" << "Budget.json." << false;
        QTest::newRow("save as, .json and a dot, replaced") << "save as" << "Budget.json." << true;
        QTest::newRow("new, .json and dots, replaced") << "new" << "Budget.json.." << true;
    }
    void aNameTypedWithoutItsSuffixReplacesNoFileUnasked()
    {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(bool, replace);
        QByteArray theirs = complete();
        theirs.replace("inv-1", "theirs-1");
        const QString budget = Fixture::WriteFile(dir, "Budget.json", theirs);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(OpenForSaveCommand(command, a, false));
        const QString before = PersistenceFolderItem();
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(dir + "/" + typed);
        dialogs().askAnswers.enqueue(replace);
        const bool saved = RunSaveCommand(command);
        if (command != "new")
            QCOMPARE(saved, replace);
        QCOMPARE(dialogs().saveRequests.size(), replace ? 1 : 2);
        QCOMPARE(dialogs().saveRequests[0].defaultSuffix, QString("json"));
        if (!replace) {
            QCOMPARE(dialogs().saveRequests[1].initialFolder, dir);
            QCOMPARE(dialogs().saveRequests[1].suggestedName, QString("Budget.json"));
        }
        QCOMPARE(dialogs().questions.size(), 1);
        const Dialogs::Question& q = dialogs().questions[0];
        QCOMPARE(q.message, AppLocalization::kFileExistsReplace().arg("Budget.json"));
        QCOMPARE(q.explanation, AppLocalization::kFileExistsReplaceExplanation().arg(QDir::toNativeSeparators(dir)));
        QCOMPARE(q.actionCaption, AppLocalization::kReplace());
        QVERIFY(q.cancelIsDefault);
        QVERIFY(!QFile::exists(dir + "/Budget"));
        QCOMPARE(QDir(dir).entryList({"Budget*", "budget*"}, QDir::Files | QDir::Hidden), QStringList({"Budget.json"}));
        if (replace) {
            QCOMPARE(PersistenceFolderItem(), budget);
            QVERIFY(!PersistenceDirty());
            const Json::object written = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(budget)));
            QCOMPARE(Json::ReadString(*Json::FindObject(written, "_config"), "realm"), DataLayer::Realm());
            QCOMPARE(Fixture::ReadFile(budget).contains("inv-1"), command == "save as");
        } else {
            QCOMPARE(Fixture::ReadFile(budget), theirs);
            QCOMPARE(PersistenceFolderItem(), command == "save as" ? before : QString());
        }
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    // Runs one of the commands that ask where to save ("new", "save as",
    // "save without a file", "duplicate without a file"); whether it saved
    // (New tells nothing: false).
    bool RunSaveCommand(const QString& command)
    {
        if (command == "new") {
            PersistenceNew();
            return false;
        }
        if (command == "save as")
            return PersistenceSaveAs();
        if (command == "save without a file")
            return PersistenceSave();
        return PersistenceDuplicate();
    }

    // Opens the file a before one of those commands: a document without a
    // file for the commands so named (New's save dialog cancelled), and with
    // unsaved changes when dirty (New makes none).
    bool OpenForSaveCommand(const QString& command, const QString& a, bool dirty)
    {
        if (!PersistenceOpen(a))
            return false;
        if (command.endsWith("without a file"))
            PersistenceNew(); // its save dialog cancelled
        if (dirty && command != "new")
            SetPersistenceDirty(true);
        return true;
    }

    // The program's own files, each as the path a save dialog may give for
    // it: the settings file (also through "..", a link or another name of
    // the same file), a damaged settings file kept beside it, the log (also
    // before its first line), the lock of the open file and of any other
    // one, and the temporary file of a copy being made.
    QString ProgramFile(const QString& kind)
    {
        const QString settings = SettingsManagement::SettingsFolderItem();
        if (kind == "settings file")
            return settings;
        if (kind == "settings file through ..")
            return dir + "/" + QDir(dir).relativeFilePath(settings);
        if (kind == "settings file through a link") {
            if (!QFile::link(settings, dir + "/settings link.json"))
                return QString();
            return dir + "/settings link.json";
        }
        if (kind == "another name of the settings file") {
            if (::link(QFile::encodeName(settings).constData(), QFile::encodeName(dir + "/hard.json").constData()) != 0)
                return QString();
            return dir + "/hard.json";
        }
        if (kind == "damaged settings kept aside")
            return Fixture::WriteFile(QFileInfo(settings).absolutePath(), "settings.json.bad.2", "{broken");
        if (kind == "log") {
            Utils::SetLogOn(true);
            Utils::Log("a line of the log");
            Utils::SetLogOn(false);
            return Utils::LogFilePath();
        }
        if (kind == "log before its first line") {
            QFile::remove(Utils::LogFileTarget());
            return Utils::LogFileTarget();
        }
        if (kind == "lock of the open file")
            return dir + "/.a.json.lock";
        if (kind == "lock of another file")
            return dir + "/.b.json.lock";
        if (kind == "a copy being made")
            return dir + "/.c.json.1x2y3z.part";
        return QString();
    }

    // Every command that asks where to save, given one of the program's own
    // files: the save is refused with a message, that file stays as it was,
    // and the document keeps its file, its title and its unsaved changes.
    void aSaveNeverLandsOnTheProgramsOwnFiles_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        const QStringList kinds{"settings file",
                                "settings file through ..",
                                "settings file through a link",
                                "another name of the settings file",
                                "damaged settings kept aside",
                                "log",
                                "log before its first line",
                                "lock of another file",
                                "a copy being made"};
        for (const char* command : {"save as", "new", "save without a file", "duplicate without a file"})
            for (const QString& kind : kinds)
                QTest::addRow("%s, %s", command, qPrintable(kind)) << command << kind;
        QTest::newRow("save as, lock of the open file") << "save as" << "lock of the open file";
    }
    void aSaveNeverLandsOnTheProgramsOwnFiles()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        AppState::MainWindowSetTitle("a.json");
        if (command.endsWith("without a file"))
            PersistenceNew(); // its save dialog cancelled
        const QString title = AppState::LastMainWindowRecord().title;
        const QString target = ProgramFile(kind);
        QVERIFY(!target.isEmpty());
        const bool existed = QFileInfo::exists(target);
        const QByteArray before = Fixture::ReadFile(target);
        if (command != "new")
            SetPersistenceDirty(true);
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(target);
        dialogs().askAnswers.enqueue(true);
        const bool saved = RunSaveCommand(command);
        QVERIFY(!saved);
        QCOMPARE(dialogs().saveRequests.size(), 1);
        QVERIFY(dialogs().questions.isEmpty());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].startsWith(AppLocalization::kErrorWritingPersistenceFile() + "\n"),
                 qPrintable(dialogs().messages[0]));
        QVERIFY2(dialogs().messages[0].endsWith(AppLocalization::kFileIsTheProgramsOwn()),
                 qPrintable(dialogs().messages[0]));
        QCOMPARE(QFileInfo::exists(target), existed);
        QCOMPARE(Fixture::ReadFile(target), before);
        QCOMPARE(PersistenceFolderItem(), command == "save as" ? a : QString());
        QCOMPARE(PersistenceDirty(), command != "new");
        QCOMPARE(AppState::LastMainWindowRecord().title, title);
        QCOMPARE(Fixture::ReadFile(a), complete());
        QVERIFY(SettingsManagement::SettingsLastOpenedFilesGet().front().path != QDir::toNativeSeparators(target));
        if (command == "save as") {
            // The open file keeps its lock, and releasing it removes only the lock.
            QVERIFY(QFileInfo::exists(dir + "/.a.json.lock"));
            ReleaseDataFile();
            QCOMPARE(Fixture::ReadFile(a), complete());
        }
    }

    // The CSV export writes under a name of its own making: a link or
    // another name of a file placed there leads nowhere the program keeps
    // its own files, nor onto the data file that is open. Refused as a
    // save there is, with the reason, and that file stays as it was.
    void anExportNeverLandsOnTheProgramsOwnFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("settings file, link") << "settings file" << false;
        QTest::newRow("settings file, another name") << "settings file" << true;
        QTest::newRow("open data file, link") << "open data file" << false;
        QTest::newRow("open data file, another name") << "open data file" << true;
        QTest::newRow("lock of the open file, link") << "lock of the open file" << false;
        QTest::newRow("log, link") << "log" << false;
    }
    void anExportNeverLandsOnTheProgramsOwnFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, hardLink);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        const QString target = kind == "open data file" ? a : ProgramFile(kind);
        QVERIFY(QFileInfo::exists(target));
        const QByteArray before = Fixture::ReadFile(target);
        // Every name the export can take in the next minutes leads there.
        Utils::SetFilePrefix("Budget");
        const QString docs = Utils::DocumentsFolder();
        const qint64 now = qint64(std::llround(Utils::Now()));
        QStringList placed;
        for (qint64 second = now - 1; second <= now + 600; ++second) {
            const QString name = docs + "/Budget_LIST_" + QString::number(second) + ".csv";
            QFile::remove(name);
            const bool made = hardLink ? ::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0
                                       : QFile::link(target, name);
            QVERIFY(made);
            placed << name;
        }
        const auto removeThem = qScopeGuard([&] {
            for (const QString& name : placed)
                QFile::remove(name);
        });
        dialogs().Reset();
        QVERIFY(Utils::ExportFileSave("LIST", "x;y").isEmpty());
        QCOMPARE(Fixture::ReadFile(target), before);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].startsWith(AppLocalization::kErrorWritingExportFile() + "\n"
                                                  + QDir::toNativeSeparators(docs) + "/Budget_LIST_"),
                 qPrintable(dialogs().messages[0]));
        QVERIFY2(dialogs().messages[0].endsWith(kind == "open data file" ? AppLocalization::kFileIsTheOpenDataFile()
                                                                          : AppLocalization::kFileIsTheProgramsOwn()),
                 qPrintable(dialogs().messages[0]));
        for (const QString& name : placed)
            QVERIFY(hardLink ? QFileInfo(name).isFile() : QFileInfo(name).isSymLink());
        // An ordinary file under that name is still written over.
        for (const QString& name : placed)
            QVERIFY(QFile::remove(name) && QFile::copy(dir + "/a.json", name));
        dialogs().Reset();
        const QString path = Utils::ExportFileSave("LIST", "x;y");
        QVERIFY(!path.isEmpty());
        QCOMPARE(Fixture::ReadFile(path), QByteArray("x;y"));
        QCOMPARE(Fixture::ReadFile(target), before);
    }

    // A name that ends in "/" names no file: said so, nothing is written,
    // and the message names what was typed, not a file ".json" in it.
    void aSaveNameEndingInASlashNamesNoFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        for (const char* command : {"save as", "new", "save without a file"}) {
            QTest::addRow("%s, no such folder", command) << command << "Budget/";
            QTest::addRow("%s, the folder itself", command) << command << "";
        }
    }
    void aSaveNameEndingInASlashNamesNoFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(OpenForSaveCommand(command, a, true));
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString answer = dir + "/" + typed;
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(answer.endsWith('/') ? answer : answer + "/");
        dialogs().askAnswers.enqueue(true);
        const bool saved = RunSaveCommand(command);
        QVERIFY(!saved);
        QVERIFY(dialogs().questions.isEmpty());
        QCOMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages[0],
                 Utils::FailureMessage(AppLocalization::kErrorWritingPersistenceFile(),
                                       answer.endsWith('/') ? answer : answer + "/", AppLocalization::kFileNameMissing()));
        QVERIFY(!dialogs().messages[0].contains(".json:"));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(dir).entryList({"*.json", "*.part"}, QDir::AllEntries | QDir::Hidden), QStringList({"a.json"}));
        QCOMPARE(PersistenceFolderItem(), command == "save as" ? a : QString());
        QCOMPARE(PersistenceDirty(), command != "new");
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    // A save dialog's answer that names a folder (the folder shown, one in
    // it, a link to one, ".." leading back to one) or whose completed name
    // is a folder's names no file: said so, and nothing is written, above
    // all no file named after the folder ("Documents.json").
    void aFolderIsNeverTakenForAFileName_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer"); // below dir
        QTest::addColumn<QString>("folder"); // the folder named, below dir
        for (const char* command : {"save as", "new", "save without a file", "duplicate without a file"}) {
            QTest::addRow("%s, the folder shown", command) << command << "" << "";
            QTest::addRow("%s, a folder", command) << command << "/sub" << "/sub";
            QTest::addRow("%s, a link to a folder", command) << command << "/lnk" << "/lnk";
            QTest::addRow("%s, through a link and ..", command) << command << "/lnk/.." << "";
            QTest::addRow("%s, its completed name a folder's", command) << command << "/Budget" << "/Budget.json";
        }
    }
    void aFolderIsNeverTakenForAFileName()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(QString, folder);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(OpenForSaveCommand(command, a, true));
        const QString elsewhere = TestEnv::Home() + "/elsewhere";
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere + "/sub"));
        QVERIFY(QDir().mkpath(dir + "/sub"));
        QVERIFY(QDir().mkpath(dir + "/Budget.json"));
        QVERIFY(QFile::link(elsewhere + "/sub", dir + "/lnk"));
        const QString parent = QFileInfo(dir).absolutePath();
        // Hidden ones aside: New gives up the lock of a.json.
        const QStringList parentBefore = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(dir + answer);
        dialogs().askAnswers.enqueue(true);
        const bool saved = RunSaveCommand(command);
        QVERIFY(!saved);
        QVERIFY(dialogs().questions.isEmpty());
        QCOMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages[0], Utils::FailureMessage(AppLocalization::kErrorWritingPersistenceFile(),
                                                              dir + folder, AppLocalization::kFileNameIsAFolder()));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(dir).entryList({"*.part"}, QDir::AllEntries | QDir::Hidden), QStringList());
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"sub"}));
        QCOMPARE(PersistenceFolderItem(), command == "save as" ? a : QString());
        QCOMPARE(PersistenceDirty(), command != "new");
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    // ".." in a name typed in the save dialog is taken as the dialog shows
    // it, by the text: "Documents/../.local/share/Quillmont/settings.json"
    // typed in HOME is the settings file, and refused, also where the
    // folder before ".." is a link that leads elsewhere (where the system
    // would go through it) or is not there. Nothing is written anywhere.
    void aSaveThroughDotDotIsTakenAsShown_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("a link to a folder elsewhere") << "link";
        QTest::newRow("no such folder") << "missing";
        QTest::newRow("a folder") << "folder";
    }
    void aSaveThroughDotDotIsTakenAsShown()
    {
        QFETCH(QString, before);
        const QString a = Fixture::WriteFile(dir, "a.json", complete());
        QVERIFY(PersistenceOpen(a));
        SetPersistenceDirty(true);
        const QString settings = SettingsManagement::SettingsFolderItem();
        QVERIFY(QFileInfo::exists(settings));
        const QByteArray settingsBefore = Fixture::ReadFile(settings);
        const QDir settingsFolder(QFileInfo(settings).absolutePath());
        const QStringList settingsFolderBefore = settingsFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString home = TestEnv::Home();
        const QString step = home + "/step";
        QFile::remove(step);
        QDir(step).removeRecursively();
        // Through the link the system reaches dir/elsewhere/.local/...,
        // a folder that is there.
        const QString elsewhere = dir + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere + "/sub"));
        QVERIFY(QDir().mkpath(elsewhere + "/" + QDir(home).relativeFilePath(QFileInfo(settings).absolutePath())));
        if (before == "link")
            QVERIFY(QFile::link(elsewhere + "/sub", step));
        else if (before == "folder")
            QVERIFY(QDir().mkpath(step));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(step);
            QDir(step).removeRecursively();
        });
        const QString typed = step + "/../" + QDir(home).relativeFilePath(settings);
        dialogs().Reset();
        dialogs().saveAnswers.enqueue(typed);
        dialogs().askAnswers.enqueue(true);
        QVERIFY(!PersistenceSaveAs());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].endsWith(AppLocalization::kFileIsTheProgramsOwn()), qPrintable(dialogs().messages[0]));
        QCOMPARE(Fixture::ReadFile(settings), settingsBefore);
        QCOMPARE(settingsFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), settingsFolderBefore);
        QVERIFY(!QFileInfo::exists(elsewhere + "/" + QDir(home).relativeFilePath(settings)));
        QCOMPARE(PersistenceFolderItem(), a);
        QVERIFY(PersistenceDirty());
        QCOMPARE(Fixture::ReadFile(a), complete());
    }

    // A sample whose name is one of the program's own files is not copied.
    void noSampleIsCopiedOntoTheProgramsOwnFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("log before its first line") << "log before its first line";
        QTest::newRow("lock of another file") << "lock";
    }
    void noSampleIsCopiedOntoTheProgramsOwnFiles()
    {
        QFETCH(QString, kind);
        const QString docs = Utils::DocumentsFolder();
        const QString name =
            kind == "lock" ? QStringLiteral(".Sample.json.lock") : QFileInfo(ProgramFile(kind)).fileName();
        QFile::remove(docs + "/" + name);
        const QString examples = dir + "/Examples";
        const QString installed = Fixture::WriteFile(examples, name, complete());
        dialogs().openAnswers.enqueue({installed});
        QVERIFY(!PersistenceOpenExample(examples));
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].startsWith(AppLocalization::kErrorWritingPersistenceFile() + "\n"),
                 qPrintable(dialogs().messages[0]));
        QVERIFY2(dialogs().messages[0].endsWith(AppLocalization::kFileIsTheProgramsOwn()),
                 qPrintable(dialogs().messages[0]));
        QVERIFY(!QFileInfo::exists(docs + "/" + name));
        QCOMPARE(PersistenceFolderItem(), QString());
    }

    void newDocument()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "n.json", complete())));
        const QString oldRealm = DataLayer::Realm();
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        dialogs().Reset();
        // The new document is another one, and its realm is its own before
        // its save dialog runs an event loop.
        const uint64_t oldDocument = DocumentGeneration();
        int told = 0;
        PersistenceDocumentReplacedRegister({this, "told", [&told] { ++told; }});
        QString realmWhileSaving;
        dialogs().whileSaveShown = [&] { realmWhileSaving = DataLayer::Realm(); };
        PersistenceNew(); // the save dialog is cancelled
        PersistenceDocumentReplacedRegisterUndo(this, "told");
        QVERIFY(DocumentGeneration() != oldDocument);
        QCOMPARE(told, 2); // replaced, then its realm taken
        QCOMPARE(realmWhileSaving, Json::ReadString(ConfigGet(), "realm"));
        QCOMPARE(dialogs().saveRequests.size(), 1);
        QCOMPARE(PersistenceFolderItem(), QString());
        QVERIFY(!PersistenceDirty());
        QVERIFY(DataLayer::Realm() != oldRealm);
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

    // The open dialog cancelled closes the document: no current file, and
    // nothing of it left to show under no name.
    void openDialogCancelledClosesTheDocument()
    {
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "o.json", complete())));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        dialogs().askAnswers.enqueue(true);
        const uint64_t before = DocumentGeneration();
        PersistenceLoad(true, dir);
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().openRequests.last().title, QString("Select a Quillmont (JSON) file"));
        QCOMPARE(dialogs().openRequests.last().initialFolder, dir);
        QCOMPARE(PersistenceFolderItem(), QString());
        QVERIFY(!PersistenceOpened());
        QVERIFY(!RowFind("actual", "r1"));
        QVERIFY(DocumentGeneration() != before);
        QVERIFY(!PersistenceDirty());
        QCOMPARE(DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(DataLayer::Realm(), QString("NOTDEFINED"));
        QVERIFY(Quillmont::ReferenceSearch("inv").isEmpty());
        QVERIFY(!QFile::exists(dir + "/.o.json.lock"));
    }

    // Without a main window the unsaved changes are asked about all the
    // same before another file is read; Cancel keeps them and the file.
    void loadAsksWithoutAMainWindow()
    {
        const QString other = Fixture::WriteFile(dir, "other.json", complete());
        QVERIFY(PersistenceOpen(Fixture::WriteFile(dir, "k.json", complete())));
        PersistenceMarkAsChanged(*RowFind("actual", "r1"));
        dialogs().openAnswers.enqueue({other});
        PersistenceLoad(true);
        QCOMPARE(dialogs().questions.size(), 1);
        QCOMPARE(dialogs().questions.first().message, QString("Warning: data are not saved"));
        QVERIFY(dialogs().openRequests.isEmpty());
        QCOMPARE(PersistenceFolderItem(), dir + "/k.json");
        QVERIFY(PersistenceDirty());
        QCOMPARE(Json::ReadInt(*RowFind("actual", "r1"), "_lastSync", 0), int64_t(-1));
    }
};

QM_TEST_MAIN(TestDataFile)
#include "test_datafile.moc"
