// Attachments: attach, resolve, open, detach, and entries that try to leave
// the attachments folder.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/AppLocalization.h"
#include "data/Attachments.h"
#include "data/DataLayer.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Attachments;

class TestAttachments : public QObject {
    Q_OBJECT
    QString folder;
    // This is a shortcut to the process-wide dialog recorder. Slots both script it, through the
    // answer queues, and inspect it, through requests, questions and messages.
    ScriptedDialogs& dialogs() { return ScriptedDialogs::Instance(); }
    // Returns the attachment entries of row r in the actual table, or null while the row has no
    // attachments array. It dereferences RowFind unchecked, so row r must exist, as init ensures.
    const Json::array* list() { return Json::FindArray(*DataLayer::RowFind("actual", "r"), "attachments"); }

private Q_SLOTS:
    void init()
    {
        // Each slot starts from reset core state and settings, so no attachment folder is
        // configured unless the slot selects one.
        Fixture::ResetCoreAndSettings();
        folder = TestEnv::Home() + "/att";
        // The folder is rebuilt from scratch so that a link left by an earlier slot does not carry
        // over. sub/a.pdf is the one real file inside it.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "/sub");
        Fixture::WriteFile(folder + "/sub", "a.pdf", "pdf");
        // Row r starts with a _lastSync value and no attachments array.
        DataLayer::PersistenceReplace(Fixture::Object(R"({"actual":{"r":{"_lastSync":3}}})"));
    }

    void withoutAFolderAttachingAsksForItFirst()
    {
        // Queued answers are used in order: yes to the question, then the folder, then the files
        // to attach.
        dialogs().askAnswers.enqueue(true); // "Show Config"
        dialogs().folderAnswers.enqueue(folder);
        dialogs().openAnswers.enqueue({folder + "/sub/a.pdf"});
        QVERIFY(RowAttachFiles("actual", "r")); // the attach goes on once the folder is chosen
        QCOMPARE(dialogs().questions.first().message, QString("Attachment folder need to be set"));
        QCOMPARE(dialogs().questions.first().actionCaption, QString("Show Config"));
        QCOMPARE(AttachmentsFolderItems(), folder);
        QCOMPARE(dialogs().openRequests.size(), 1);
        QCOMPARE(dialogs().openRequests[0].initialFolder, folder);
        // A file inside the folder is stored relative to it with a leading slash, so
        // folder/sub/a.pdf becomes /sub/a.pdf.
        QCOMPARE(Json::ToQString(list()->at(0).get_string()), QString("/sub/a.pdf"));
        // the folder survives a restart through the settings
        Attachments::ResetForTests();
        // Dropping both in-memory states and then loading the settings from disk shows that the
        // folder was written to the settings file. Init runs after SettingsLoad so that it reads
        // the loaded value.
        SettingsManagement::ResetForTests();
        SettingsManagement::SettingsLoad();
        Attachments::Init();
        QCOMPARE(AttachmentsFolderItems(), folder);
    }

    void cancellingTheFolderCancelsOnlyThatAttach_data()
    {
        QTest::addColumn<bool>("atQuestion");
        QTest::newRow("at the question") << true;
        QTest::newRow("at the folder dialog") << false;
    }
    void cancellingTheFolderCancelsOnlyThatAttach()
    {
        QFETCH(bool, atQuestion);
        const QByteArray settings = Fixture::ReadFile(SettingsManagement::SettingsFolderItem());
        // Declining the question stops before the folder dialog. Accepting it with no folder
        // answer queued acts as a cancelled folder dialog, and the file dialog then never opens.
        dialogs().askAnswers.enqueue(!atQuestion);
        QVERIFY(!RowAttachFiles("actual", "r"));
        QCOMPARE(dialogs().folderRequests.size(), atQuestion ? 0 : 1);
        QVERIFY(dialogs().openRequests.isEmpty());
        QVERIFY(AttachmentsFolderItems().isEmpty());
        QVERIFY(!list());
        QVERIFY(!DataLayer::PersistenceDirty());
        // The settings file is unchanged byte for byte, and the document is neither dirty nor
        // given an attachments array.
        QCOMPARE(Fixture::ReadFile(SettingsManagement::SettingsFolderItem()), settings);
    }

    // The folder and file dialogs carry their title, their prompt and their
    // action caption, in the user's language.
    void dialogsCarryTheirPrompts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("folder"); // title, prompt, action
        QTest::addColumn<QStringList>("files");
        QTest::newRow("English") << "en"
                                 << QStringList{"Select a folder for attachments",
                                                "This folder will be populated with attachments received on sync",
                                                "Select"}
                                 << QStringList{"Select files to attach",
                                                "Selected files will be attached to the current operation", "Select"};
        // The Italian action caption comes from the shared localisation table rather than from a
        // literal.
        QTest::newRow("Italian") << "it"
                                 << QStringList{"Seleziona una cartella per gli allegati",
                                                "In questa cartella saranno salvati gli allegati ricevuti durante la "
                                                "sincronizzazione",
                                                AppLocalization::kSelect(QStringLiteral("it"))}
                                 << QStringList{"Seleziona i file da allegare",
                                                "I file selezionati saranno allegati all'operazione corrente",
                                                AppLocalization::kSelect(QStringLiteral("it"))};
    }
    void dialogsCarryTheirPrompts()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, folder);
        QFETCH(QStringList, files);
        // The language is switched before the dialogs open and set back to English right after, so
        // later slots see English texts.
        AppLocalization::InstallTranslations(language);
        dialogs().askAnswers.enqueue(true);
        // No file answer is queued, so the file dialog is cancelled; only its request and texts
        // matter here.
        dialogs().folderAnswers.enqueue(this->folder);
        RowAttachFiles("actual", "r");
        AppLocalization::InstallTranslations(QStringLiteral("en"));
        QCOMPARE(dialogs().folderRequests.size(), 1);
        QCOMPARE(dialogs().openRequests.size(), 1);
        const Dialogs::FileRequest f = dialogs().folderRequests.first();
        const Dialogs::FileRequest o = dialogs().openRequests.first();
        QCOMPARE(QStringList({f.title, f.prompt, f.actionCaption}), folder);
        QCOMPARE(QStringList({o.title, o.prompt, o.actionCaption}), files);
    }

    // The folder must be a whole leading part of the file's path.
    void folderIsMatchedByWholePathParts()
    {
        // attic starts with the same characters as att but is not inside it. Only a comparison by
        // whole path parts keeps it outside.
        const QString sibling = TestEnv::Home() + "/attic";
        Fixture::WriteFile(sibling, "f.pdf", "pdf");
        dialogs().folderAnswers.enqueue(folder);
        QVERIFY(SelectFolderForAttachments());
        // The third path reaches the sibling through .. and is stored in the same normalised
        // absolute form, with native separators, as the first path.
        dialogs().openAnswers.enqueue({sibling + "/f.pdf", folder + "/sub/a.pdf", folder + "/../attic/f.pdf"});
        QVERIFY(RowAttachFiles("actual", "r"));
        QCOMPARE(Json::ToQString(list()->at(0).get_string()), QDir::toNativeSeparators(sibling + "/f.pdf"));
        QCOMPARE(Json::ToQString(list()->at(1).get_string()), QString("/sub/a.pdf"));
        QCOMPARE(Json::ToQString(list()->at(2).get_string()), QDir::toNativeSeparators(sibling + "/f.pdf"));
    }

    void attachResolveOpenDetach()
    {
        dialogs().folderAnswers.enqueue(folder);
        QVERIFY(SelectFolderForAttachments());
        const QString inside = folder + "/sub/a.pdf";
        // The same inside file is given twice, plus one outside file. Duplicates are kept as
        // separate entries, three in all.
        dialogs().openAnswers.enqueue({inside, inside, "/elsewhere/b.txt"});
        QVERIFY(RowAttachFiles("actual", "r"));
        QCOMPARE(dialogs().openRequests.last().initialFolder, folder);
        QVERIFY(dialogs().openRequests.last().multiple);
        QCOMPARE(list()->size(), std::size_t(3));
        QCOMPARE(Json::ToQString(list()->at(0).get_string()), QString("/sub/a.pdf"));
        QCOMPARE(Json::ToQString(list()->at(2).get_string()), QString("/elsewhere/b.txt"));
        // Attaching clears the row's synced state and marks the document dirty.
        QVERIFY(!DataLayer::isDataSynced(*DataLayer::RowFind("actual", "r")));
        QVERIFY(DataLayer::PersistenceDirty());

        QCOMPARE(AttachmentFolderItemFromPath("/sub/a.pdf"), inside);
        QCOMPARE(AttachmentFolderItemFromPath("\\sub\\a.pdf"), inside); // backslashes resolve too
        AttachmentOpenEntry("/sub/a.pdf");
        QCOMPARE(dialogs().opened, QStringList({QUrl::fromLocalFile(inside).toString()}));
        AttachmentOpenEntry("/elsewhere/b.txt"); // an outside file resolves below the folder: missing
        QCOMPARE(dialogs().messages.last(), "File does not exist: " + folder + "/elsewhere/b.txt");

        // Removal takes the full path, not the stored entry. Each call removes one matching entry
        // and returns false when nothing matches.
        QVERIFY(AttachmentRemoveFromRow("actual", "r", inside));
        QCOMPARE(list()->size(), std::size_t(2)); // only the first of the two equal entries
        QVERIFY(!AttachmentRemoveFromRow("actual", "r", folder + "/nothere"));
        QVERIFY(QFile::exists(inside)); // the file itself stays
    }

    void cancelledDialogsChangeNothing()
    {
        dialogs().folderAnswers.enqueue(folder);
        SelectFolderForAttachments();
        // Dirty is cleared after the folder is chosen, so the checks below see only what the
        // cancelled file dialog does.
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(!RowAttachFiles("actual", "r")); // file dialog cancelled
        QVERIFY(!list());
        QVERIFY(!DataLayer::PersistenceDirty());
        // With no folder answer queued the folder dialog is cancelled; the result is false and the
        // earlier folder stays.
        QVERIFY(!SelectFolderForAttachments());
        QCOMPARE(AttachmentsFolderItems(), folder);
    }

    void entriesLeavingTheFolderAreRefused()
    {
        dialogs().folderAnswers.enqueue(folder);
        SelectFolderForAttachments();
        const QString secret = Fixture::WriteFile(TestEnv::Home(), "secret.txt", "x");
        // This link inside the folder points at the home directory, so /link/secret.txt looks
        // inside but resolves outside.
        QVERIFY(QFile::link(TestEnv::Home(), folder + "/link"));
        // These entries leave the folder through .., through a backslash .., or through the link.
        // The check, the resolver and the opener must each refuse them.
        for (const QString& entry : {QString("../secret.txt"), QString("/sub/../../secret.txt"),
                                     QString("..\\secret.txt"), QString("/link/secret.txt")}) {
            // Resetting per entry makes the message count apply to this entry alone: one message
            // and nothing opened.
            dialogs().Reset();
            QVERIFY2(!EntryIsInsideFolder(entry), qPrintable(entry));
            QCOMPARE(AttachmentFolderItemFromPath(entry), QString());
            AttachmentOpenEntry(entry);
            QVERIFY(dialogs().opened.isEmpty());
            QCOMPARE(dialogs().messages.size(), 1);
        }
        QVERIFY(EntryIsInsideFolder("/sub/a.pdf"));
        // Refusing an entry leaves the target file in place.
        QVERIFY(QFile::exists(secret));
    }
};

QM_TEST_MAIN(TestAttachments)
#include "test_attachments.moc"
