// The main window's row detail: number, synced mark, note commit, the
// conversion history and the attachments of the selected row.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/Attachments.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/HistoryElementContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace {

using Fixture::CloseAll;

// Sends a synthetic focus event straight to the widget. sendEvent runs its handlers at once,
// without a shown or active window, as if the user had clicked in or out.
void Focus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &e);
}

// Two "actual" rows. a1 has _lastSync 55 and the father o1, and lists "docs/a.txt" twice plus
// "b.txt". a2 has no _lastSync, the note "old" and a father "gone" that is stored nowhere. o1 is
// converted with child a1 and father p1; p1 has no "date" field, and "budget" is empty.
const char* kDocument =
    "{\"actual\":{"
    "\"a1\":{\"number\":4,\"year\":2090,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"A\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":10,\"vat\":0,\"total\":10,\"_lastSync\":55.0,"
    "\"fathertopic\":\"order\",\"fatherrowid\":\"o1\",\"attachments\":[\"docs/a.txt\",\"docs/a.txt\",\"b.txt\"]},"
    "\"a2\":{\"number\":5,\"year\":2090,\"month\":1,\"day\":2,\"stage\":false,\"account\":\"B\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":20,\"vat\":0,\"total\":20,\"note\":\"old\","
    "\"fathertopic\":\"order\",\"fatherrowid\":\"gone\"}},"
    "\"order\":{\"o1\":{\"number\":1,\"year\":2090,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"A\","
    "\"reference\":\"\",\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":-1234.5,\"vat\":0,\"total\":-1234.5,"
    "\"converted\":true,\"childrowid\":\"a1\",\"childtopic\":\"actual\",\"childconvertedon\":4102444800.0,"
    "\"fathertopic\":\"prospect\",\"fatherrowid\":\"p1\"}},"
    "\"prospect\":{\"p1\":{\"number\":1,\"year\":2090,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"A\","
    "\"reference\":\"\",\"transactionid\":\"\",\"amount\":7,\"vat\":0,\"total\":7,\"converted\":true}},"
    "\"budget\":{}}";

} // namespace

class TestMainwindowDetail : public QObject {
    Q_OBJECT

    OperationsWindow* m_window = nullptr;
    // Taken from m_window in init() and used as the panel under test.
    RowDetailContainer* m_detail = nullptr;
    // The attachments folder made under the test home in init().
    QString m_folder;

private Q_SLOTS:
    // Runs before every test. The folder setting is written before Attachments::Init() and the
    // document is installed before the window is fetched. The scripted dialogs are reset last, so
    // nothing asked during setup is counted.
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        m_folder = QDir(TestEnv::Home()).filePath("attach");
        QDir().mkpath(m_folder + "/docs");
        Fixture::WriteFile(m_folder + "/docs", "a.txt", "a");
        Fixture::WriteFile(m_folder, "b.txt", "b");
        SettingsManagement::SettingPut("attachmentsfolder", Json::value(Json::FromQString(m_folder)));
        Attachments::Init();
        Fixture::InstallDocument(Fixture::Object(kDocument));
        m_window = OperationsWindow::Instance();
        m_detail = m_window->RowDetail();
        ScriptedDialogs::Instance().Reset();
    }
    // Closes the windows after every test so the next init() starts fresh.
    void cleanup() { CloseAll(); }

    void showsTheRowAndItsHistory()
    {
        m_detail->RowSet("actual", "a1");
        QCOMPARE(m_detail->RowNumberLabel()->text(), QStringLiteral("4"));
        // "Yes" because a1 holds _lastSync 55.
        QCOMPARE(m_detail->isSyncedLabel()->text(), QStringLiteral("Yes"));
        QVERIFY(m_detail->NoteTextArea()->isEnabled());
        QVERIFY(m_detail->NoteTextArea()->toPlainText().isEmpty());
        QVERIFY(!m_detail->UndoConvertButton()->isHidden());
        QVERIFY(!m_detail->HistoryElementOrder()->isHidden());
        QVERIFY(!m_detail->HistoryElementProspect()->isHidden());
        // a1's chain is a1 → o1 → p1 with no budget father, so only the order and prospect boxes
        // show.
        QVERIFY(m_detail->HistoryElementBudget()->isHidden());
        // The order amount -1234.5 shows with a thousands separator and two decimals, formatted
        // through Fixture::Num.
        QCOMPARE(m_detail->HistoryElementOrder()->AmountLabel()->text(), Fixture::Num("-1,234.50"));
        QCOMPARE(m_detail->HistoryElementOrder()->DueDateOnDateLabel()->text(),
                 Utils::DateShow(QDateTime::fromSecsSinceEpoch(4102444800).date()));
        // The prospect father has no date: its date label is empty, no
        // placeholder. The cash date of each link shows whole.
        QCOMPARE(m_detail->HistoryElementProspect()->DueDateOnDateLabel()->text(), QString());
        // The year, month and day label is built from the year, month and day fields, not from the
        // "date" seconds.
        QCOMPARE(m_detail->HistoryElementOrder()->YMDLabel()->text(), QStringLiteral("2090-01-01"));
        QCOMPARE(m_detail->HistoryElementOrder()->DueDateOnLabel()->text(), QStringLiteral("Due date"));
        QCOMPARE(m_detail->HistoryElementOrder()->ConvertedOnDateLabel1()->text(), QStringLiteral("Converted on"));

        // A father no longer stored: the undo shows, no box.
        m_detail->RowSet("actual", "a2");
        // a2 has no _lastSync, so it shows "No".
        QCOMPARE(m_detail->isSyncedLabel()->text(), QStringLiteral("No"));
        QCOMPARE(m_detail->NoteTextArea()->toPlainText(), QStringLiteral("old"));
        QVERIFY(!m_detail->UndoConvertButton()->isHidden());
        // The father "gone" is stored in no topic, so its box hides while the undo button still
        // shows.
        QVERIFY(m_detail->HistoryElementOrder()->isHidden());

        // An id the topic lacks shows nothing, not the row shown before.
        m_detail->RowSet("actual", "nope");
        // An unknown id clears the panel rather than keeping a2 on show.
        QVERIFY(!m_detail->HasRow());
        QVERIFY(m_detail->NoteTextArea()->toPlainText().isEmpty());
        QVERIFY(!m_detail->NoteTextArea()->isEnabled());
        QVERIFY(m_detail->HistoryElementOrder()->isHidden() && m_detail->UndoConvertButton()->isHidden());
        // Losing focus with no row shown must not write into any row.
        m_detail->NoteTextArea_FocusLost(); // writes nothing
        QVERIFY(!DataLayer::PersistenceDirty());

        // After RowUnset the panel shows the same empty state as for an unknown id, with no
        // attachments listed.
        m_detail->RowUnset();
        QVERIFY(!m_detail->NoteTextArea()->isEnabled());
        QVERIFY(m_detail->UndoConvertButton()->isHidden());
        QCOMPARE(m_detail->isSyncedLabel()->text(), QStringLiteral("No"));
        QCOMPARE(m_detail->AttachmentsListBox()->count(), 0);
    }

    // Editing the shown row while it stays selected: the panel follows its
    // synced mark.
    void syncedMarkFollowsAnEditOfTheShownRow()
    {
        // Rows are selected through the grid here, so the panel follows the selection the way it
        // does for a user.
        MainDataViewContainer* grid = m_window->MainDataView();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        QCOMPARE(m_detail->RowId(), QStringLiteral("a1"));
        QCOMPARE(m_detail->isSyncedLabel()->text(), QStringLiteral("Yes"));
        // Updating a cell of a1 while it is shown clears its synced mark in the panel at once.
        grid->RowUpdate(grid->Model()->IndexOfId("a1"), 6, QStringLiteral("new ref"));
        QCOMPARE(m_detail->RowId(), QStringLiteral("a1"));
        QCOMPARE(m_detail->isSyncedLabel()->text(), QStringLiteral("No"));
    }

    void noteIsCommittedIntoTheRowItWasTypedFor()
    {
        MainDataViewContainer* grid = m_window->MainDataView();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        QCOMPARE(m_detail->RowId(), QStringLiteral("a1"));
        // The note area gets focus while a1 is shown, and the typing that follows belongs to a1.
        Focus(m_detail->NoteTextArea(), QEvent::FocusIn);
        m_detail->NoteTextArea()->insertPlainText("paid late");
        // The selection moves on before the focus leaves.
        grid->SelectListRow(grid->Model()->IndexOfId("a2"));
        // The focus leaves only after a2 is selected, yet the text must land in a1, where it was
        // typed.
        Focus(m_detail->NoteTextArea(), QEvent::FocusOut);
        const Json::object* a1 = DataLayer::RowFind("actual", "a1");
        QCOMPARE(Json::ReadString(*a1, "note"), QStringLiteral("paid late"));
        // The commit sets a1's _lastSync to -1.
        QCOMPARE(Json::ReadInt(*a1, "_lastSync", 0), int64_t(-1));
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a2"), "note"), QStringLiteral("old"));
        // a2 was only shown, never edited, so it gains no "lastedit" key.
        QVERIFY(!DataLayer::RowFind("actual", "a2")->contains("lastedit"));
        QVERIFY(DataLayer::PersistenceDirty());
        // Entering and leaving without typing marks nothing.
        Focus(m_detail->NoteTextArea(), QEvent::FocusIn);
        Focus(m_detail->NoteTextArea(), QEvent::FocusOut);
        QVERIFY(!DataLayer::RowFind("actual", "a2")->contains("lastedit"));
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a2"), "note"), QStringLiteral("old"));
    }

    void noteTypedAfterTheSelectionMovedBelongsToTheNewRow()
    {
        // The toolbar takes no focus: "Add" or a refill can move the
        // selection while the note area keeps it.
        MainDataViewContainer* grid = m_window->MainDataView();
        QPlainTextEdit* note = m_detail->NoteTextArea();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        Focus(note, QEvent::FocusIn);
        note->insertPlainText("first");
        // Moving the selection commits the pending note to a1 without any focus change.
        grid->SelectListRow(grid->Model()->IndexOfId("a2"));
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a1"), "note"), QStringLiteral("first"));
        // Moving on again without typing marks nothing.
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        grid->SelectListRow(grid->Model()->IndexOfId("a2"));
        QVERIFY(!DataLayer::RowFind("actual", "a2")->contains("lastedit"));
        // The area now shows a2's note, so new typing must go to a2.
        QCOMPARE(note->toPlainText(), QStringLiteral("old"));
        // insertPlainText writes at the cursor; moving the cursor to the end makes the result "old
        // and new".
        note->moveCursor(QTextCursor::End);
        note->insertPlainText(" and new");
        Focus(note, QEvent::FocusOut);
        const Json::object* a2 = DataLayer::RowFind("actual", "a2");
        QCOMPARE(Json::ReadString(*a2, "note"), QStringLiteral("old and new"));
        QCOMPARE(Json::ReadInt(*a2, "_lastSync", 0), int64_t(-1));
        QCOMPARE(Json::ReadString(*DataLayer::RowFind("actual", "a1"), "note"), QStringLiteral("first"));
    }

    void attachmentsListAddAndRemove()
    {
        m_detail->RowSet("actual", "a1");
        QListWidget* list = m_detail->AttachmentsListBox();
        // Three entries, the duplicate included, each listed by file name only.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("a.txt"));
        QVERIFY(m_detail->AttachmentAddButton()->isEnabled());
        // Remove stays disabled until an entry is selected.
        QVERIFY(!m_detail->AttachmentRemoveButton()->isEnabled());
        auto& dialogs = ScriptedDialogs::Instance();

        // "-" with nothing selected asks, then changes nothing.
        dialogs.askAnswers.enqueue(true);
        // Remove with nothing selected still asks; the answer is queued as yes, and nothing is
        // removed or marked dirty.
        m_detail->AttachmentRemoveButton_Pressed();
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(!DataLayer::PersistenceDirty());

        // Both entries of the same file selected: both go.
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        QVERIFY(m_detail->AttachmentRemoveButton()->isEnabled());
        dialogs.askAnswers.enqueue(true);
        m_detail->AttachmentRemoveButton_Pressed();
        QCOMPARE(list->count(), 1);
        QCOMPARE(Json::FindArray(*DataLayer::RowFind("actual", "a1"), "attachments")->size(), size_t(1));
        QVERIFY(QFile::exists(m_folder + "/docs/a.txt")); // the file stays

        // "+" appends the chosen files below the folder, in order.
        dialogs.openAnswers.enqueue({m_folder + "/docs/a.txt", m_folder + "/b.txt"});
        // The two chosen files are appended after the remaining "b.txt". Each is stored relative
        // to the folder with a leading "/", so index 1 holds "/docs/a.txt".
        m_detail->AttachmentAddButton_Pressed();
        QCOMPARE(list->count(), 3);
        const Json::array& stored = *Json::FindArray(*DataLayer::RowFind("actual", "a1"), "attachments");
        QCOMPARE(Json::ToQString(stored[1].get_string()), QStringLiteral("/docs/a.txt"));

        // Opening a missing file says so; an existing one opens.
        QFile::remove(m_folder + "/b.txt");
        // With b.txt deleted, two of the three entries are missing: one file opens and two
        // messages report the missing ones.
        list->selectAll();
        m_detail->AttachmentOpenButton_Pressed();
        QCOMPARE(dialogs.opened.size(), 1);
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY(dialogs.messages.first().startsWith("File does not exist: "));
    }

    // Showing rows never asks for the attachments folder; opening an
    // attachment without one does, and Cancel there opens nothing.
    void attachmentsFolderIsAskedForOnlyWhenOpening()
    {
        // Clears the attachments state and the folder setting, so no folder is known.
        Attachments::ResetForTests();
        SettingsManagement::SettingPut("attachmentsfolder", Json::value(""));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        MainDataViewContainer* grid = m_window->MainDataView();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        m_detail->RowSet("actual", "a2");
        // Showing rows, whether by selection or by RowSet, must ask for no folder.
        m_detail->RowSet("actual", "a1");
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(dialogs.folderRequests.isEmpty());
        QListWidget* list = m_detail->AttachmentsListBox();
        // Without a folder the entries are still listed by file name.
        QCOMPARE(list->count(), 3); // listed by name
        QCOMPARE(list->item(0)->text(), QStringLiteral("a.txt"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("b.txt"));
        list->item(2)->setSelected(true);
        QVERIFY(m_detail->AttachmentOpenButton()->isEnabled());
        QVERIFY(!m_detail->AttachmentRemoveButton()->isEnabled());

        // No answer is queued, so the question is cancelled: nothing opens and no folder is
        // stored.
        m_detail->AttachmentOpenButton_Pressed(); // the question is cancelled
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(Attachments::AttachmentsFolderItems().isEmpty());

        // The entry is selected again before the second try.
        list->item(2)->setSelected(true);
        // Answers are queued in the order they are asked for: yes to the question, then the
        // folder.
        dialogs.askAnswers.enqueue(true);
        dialogs.folderAnswers.enqueue(m_folder);
        m_detail->AttachmentOpenButton_Pressed();
        QCOMPARE(Attachments::AttachmentsFolderItems(), m_folder);
        QCOMPARE(dialogs.opened, QStringList({QUrl::fromLocalFile(m_folder + "/b.txt").toString()}));
        // Choosing the folder does not mark the document dirty.
        QVERIFY(!DataLayer::PersistenceDirty());
    }
};

// Expands to the test's main function from TestMain.h.
QM_TEST_MAIN(TestMainwindowDetail)
#include "test_mainwindow_detail.moc"
