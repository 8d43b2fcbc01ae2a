// The configuration window: the account catalog's list, type and direction
// edits (dirty flag), the clean-up of unused accounts, the renumbering and
// the attachments folder.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/Attachments.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "tools/ConfigWindow.h"
#include "shell/SegmentedButton.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// "KEY|type|direction" per list row.
QStringList Lines(const ConfigWindow* w) { return Fixture::Rows(w->AccountTypeListBox(), "|", 3); }

// Selects the list rows whose first cell is one of the given keys, replacing any earlier selection
// as the tests use it.
void Select(ConfigWindow* w, const QStringList& keys) { Fixture::SelectByFirstCell(w->AccountTypeListBox(), keys); }

// Returns a reference into the live account catalog, so reads after an edit see the stored entry
// and not a copy.
Json::object& Entry(const char* key) { return Quillmont::Accounts()[key].as_object(); }

} // namespace

// Each test drives the single configuration window through its buttons and handlers, then checks
// the account catalog, the list rows and the persistence dirty flag.
class TestToolsConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test, so each one starts from the same document, settings and empty dialog
    // script.
    void init()
    {
        Fixture::ResetCoreAndSettings();
        ScriptedDialogs::Instance().Reset();
        Json::object doc = Fixture::Load("analytics_rows.json");
        // A new account (no direction yet), an odd type used by a row, an unused one.
        Json::object& accounts = doc["_accounts"].as_object();
        // NEWACC has a type but no direction, which lists as an empty direction cell.
        accounts["NEWACC"] = Fixture::Object("{\"type\": 1}");
        accounts["ODD"] = Fixture::Object("{\"type\": 5, \"direction\": 1}");
        accounts["UNUSED"] = Fixture::Object("{\"type\": 0, \"direction\": 0}");
        // The row names the account in lower case, yet it keeps ODD in use: activation keeps ODD,
        // and once o2 is erased Clean removes it.
        doc["order"].as_object()["o2"] = Fixture::Object("{\"account\": \"odd\", \"amount\": 1, \"total\": 1}");
        Fixture::InstallDocument(std::move(doc));
        // Clears any renumber hook a test left installed, so the button does its own work again.
        ConfigWindow::SetRowReNumberHook(nullptr);
    }
    void cleanup()
    {
        // A close followed by Flush leaves no existing window, so the next test gets a new
        // instance with no segment selected.
        if (ConfigWindow* w = ConfigWindow::Existing())
            w->close();
        Fixture::Flush();
    }

    void activationCleansAndLists()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        QCOMPARE(ConfigWindow::Instance(), w);
        QCOMPARE(w->windowTitle(), QString("Configuration"));
        QCOMPARE(w->TabPanel1()->tabText(0), QString("FixedAccounts"));
        QCOMPARE(w->AccountTypeSegmentedButton()->SelectedSegmentIndex(), -1);
        QCOMPARE(w->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), -1);
        QCOMPARE(w->RowRenumberButton()->text(), QString("Row re-number and re-send"));
        // Activation drops accounts no row uses (UNUSED here), marks the document dirty and fills
        // the list.
        w->Event_Activated();
        // Type 0 lists as Fixed and 1 as Variable; direction 0 is Income, 1 Outcome, 2 None. ODD's
        // type 5 and NEWACC's missing direction give empty cells.
        QCOMPARE(Lines(w), QStringList({"SALES|Variable|Income", "RENT|Fixed|Outcome", "CASH FLOW ADJUST|Variable|None",
                                        "NEWACC|Variable|", "ODD||Outcome"}));
        QVERIFY(!Quillmont::Accounts().contains("UNUSED"));
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(w->AccountModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Direction"));
    }

    void selectionShowsTheType()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        w->Event_Activated();
        // The press writes nothing, but the button keeps segment 1 selected, as checked at the
        // end.
        w->AccountDirectionSegmentedButton()->Press(1); // nothing selected: no write
        Select(w, {"RENT"});
        QCOMPARE(w->AccountTypeSegmentedButton()->SelectedSegmentIndex(), 0);
        Select(w, {"SALES"});
        QCOMPARE(w->AccountTypeSegmentedButton()->SelectedSegmentIndex(), 1);
        // Mixed types (Variable and Fixed) leave the type button with no segment.
        Select(w, {"SALES", "RENT"});
        QCOMPARE(w->AccountTypeSegmentedButton()->SelectedSegmentIndex(), -1);
        Select(w, {"ODD"}); // no segment for type 5
        QCOMPARE(w->AccountTypeSegmentedButton()->SelectedSegmentIndex(), -1);
        // The direction button keeps the segment last pressed.
        QCOMPARE(w->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), 1);
    }

    void typeEditWritesOnlyWhatDiffers()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        w->Event_Activated();
        DataLayer::SetPersistenceDirty(false);
        // SALES and NEWACC already have type 1 and RENT has type 0, so pressing 1 below should
        // change only RENT.
        Select(w, {"SALES", "NEWACC", "RENT"});
        const Json::object sales = Entry("SALES");
        w->AccountTypeSegmentedButton()->Press(1);
        QCOMPARE(Json::ReadInt(Entry("RENT"), "type", -1), int64_t(1));
        // SALES compares equal to its copy taken before the press, so it was not rewritten.
        QCOMPARE(Entry("SALES"), sales);
        QVERIFY(DataLayer::PersistenceDirty());
        // The list rows refresh in place: RENT now reads Variable and keeps its direction.
        QCOMPARE(Lines(w).mid(0, 2), QStringList({"SALES|Variable|Income", "RENT|Variable|Outcome"}));
        QCOMPARE(Lines(w)[3], QString("NEWACC|Variable|"));
        // Again: nothing differs, nothing is written.
        DataLayer::SetPersistenceDirty(false);
        // All three selected accounts already hold type 1, so the flag stays clear.
        w->AccountTypeSegmentedButton()->Press(1);
        QVERIFY(!DataLayer::PersistenceDirty());
        // The selection survives an edit.
        QCOMPARE(w->AccountTypeListBox()->selectionModel()->selectedRows().size(), 3);
    }

    void directionEdit()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        w->Event_Activated();
        DataLayer::SetPersistenceDirty(false);
        Select(w, {"NEWACC"});
        // The segment index is stored as the direction value: 0 shows Income, 2 shows None.
        w->AccountDirectionSegmentedButton()->Press(0);
        QCOMPARE(Json::ReadInt(Entry("NEWACC"), "direction", -1), int64_t(0));
        QCOMPARE(Lines(w)[3], QString("NEWACC|Variable|Income"));
        QVERIFY(DataLayer::PersistenceDirty());
        w->AccountDirectionSegmentedButton()->Press(2);
        QCOMPARE(Json::ReadInt(Entry("NEWACC"), "direction", -1), int64_t(2));
        QCOMPARE(Lines(w)[3], QString("NEWACC|Variable|None"));
        // Nothing selected: nothing written, dirty flag as it was.
        w->AccountTypeListBox()->selectionModel()->clearSelection();
        DataLayer::SetPersistenceDirty(false);
        w->AccountDirectionSegmentedButton()->Press(1);
        // With an empty selection neither button writes, and the list still has its five rows.
        w->AccountTypeSegmentedButton()->Press(0);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Lines(w).size(), 5);
    }

    void cleanAndReopen()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        w->Event_Activated();
        DataLayer::SetPersistenceDirty(false);
        Select(w, {"RENT"});
        w->AccountDirectionSegmentedButton()->Press(1);
        DataLayer::SetPersistenceDirty(false);
        // Clean finds nothing unused, leaves the flag clear and drops the selection.
        w->CleanButton()->click();
        QVERIFY(!DataLayer::PersistenceDirty()); // nothing unused since the activation
        QCOMPARE(w->AccountTypeListBox()->selectionModel()->selectedRows().size(), 0);

        // A row's account goes away elsewhere: Clean removes it, but never
        // the cash-flow adjustment account.
        Json::EraseStable(DataLayer::Persistence()["order"].as_object(), "o2");
        // The handler is called directly here instead of through a click.
        w->CleanButton_Pressed();
        QVERIFY(!Quillmont::Accounts().contains("ODD"));
        QVERIFY(Quillmont::Accounts().contains("CASH FLOW ADJUST"));
        QVERIFY(DataLayer::PersistenceDirty());
        // Four rows remain: SALES, RENT, CASH FLOW ADJUST and NEWACC.
        QCOMPARE(Lines(w).size(), 4);

        // Close hides and keeps the instance and its direction segment.
        w->CloseButton()->click();
        // The Close button only hides the window: the same instance comes back and keeps direction
        // segment 1.
        QVERIFY(w->isHidden());
        QCOMPARE(ConfigWindow::Instance(), w);
        QCOMPARE(w->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), 1);
        // EXTRA is used by no row, so the next activation removes it again.
        Quillmont::Accounts()["EXTRA"] = Fixture::Object("{\"type\": 1}");
        w->Event_Activated();
        QVERIFY(!Quillmont::Accounts().contains("EXTRA"));

        // The title bar's close ends it: the next one starts with no segment.
        w->show();
        // A close outside the Close button ends the window once Flush has run; the new instance
        // starts with no segment.
        w->close();
        Fixture::Flush();
        QVERIFY(!ConfigWindow::Existing());
        QCOMPARE(ConfigWindow::Instance()->AccountDirectionSegmentedButton()->SelectedSegmentIndex(), -1);
    }

    void renumberAndAttachmentsFolder()
    {
        ConfigWindow* w = ConfigWindow::Instance();
        int renumbered = 0;
        // The hook takes the place of the renumbering and captures a local by reference, so it
        // must be removed before this test returns.
        ConfigWindow::SetRowReNumberHook([&renumbered] { ++renumbered; });
        w->RowRenumberButton()->click();
        QCOMPARE(renumbered, 1);
        ConfigWindow::SetRowReNumberHook(nullptr);

        const QString folder = QDir(TestEnv::Home()).filePath("attach");
        QDir().mkpath(folder);
        // The scripted dialog answers the folder request with this queued path, and folderRequests
        // counts each request.
        ScriptedDialogs::Instance().folderAnswers.enqueue(folder);
        w->kSelectAttachmentFolderButton()->click();
        QCOMPARE(ScriptedDialogs::Instance().folderRequests.size(), 1);
        // The folder is kept with native separators, both in Attachments and in the
        // "attachmentsfolder" setting.
        QCOMPARE(Attachments::AttachmentsFolderItems(), QDir::toNativeSeparators(folder));
        QCOMPARE(SettingsManagement::SettingGetString("attachmentsfolder", QString()), QDir::toNativeSeparators(folder));
        // Cancelled: nothing changes.
        w->kSelectAttachmentFolderButton_Pressed();
        QCOMPARE(Attachments::AttachmentsFolderItems(), QDir::toNativeSeparators(folder));
    }
};

QM_TEST_MAIN(TestToolsConfig)
#include "test_tools_config.moc"
