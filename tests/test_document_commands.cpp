// The commands that read, write or replace the document work on what the
// user sees: a note being typed and the open cell editors of the grid, the
// actions grid and the template list are committed first, and a typed value
// that is refused stops the command. Closing the main window brings no
// other one up; a file read into an open main window names it at once; the
// main window never opens on the empty start-up document; a failed read
// leaves the open document in its window.
#include "TestMain.h"

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsOverviewModels.h"
#include "actions/ActionsWindow.h"
#include "actions/TemplatesWindow.h"
#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/QuillmontTemplates.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "tools/ConfigWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

const char* kDocument =
    "{\"actual\":{\"a1\":{\"number\":1,\"year\":2024,\"month\":3,\"day\":5,\"stage\":false,\"account\":\"RENT\","
    "\"reference\":\"march\",\"transactionid\":\"\",\"date\":1709596800.0,\"amount\":-10,\"vat\":0,\"total\":-10,"
    "\"_lastSync\":5.0,\"actions\":[{\"completed\":false,\"dueon\":1709596800.0,\"owner\":\"ANN\","
    "\"description\":\"call\"}]}},"
    "\"order\":{},\"prospect\":{},\"budget\":{},"
    "\"_accounts\":{\"CASH FLOW ADJUST\":{\"type\":1,\"direction\":2},\"RENT\":{\"type\":0,\"direction\":0}},"
    "\"_templates\":[{\"id\":\"t1\",\"name\":\"monthly\",\"elements\":[]}],"
    "\"_config\":{\"realm\":\"realm-1\"}}";

const QString kTyped = QStringLiteral("typed on screen");
const QString kNotSaved = QStringLiteral("Warning: data are not saved");

void Activate(QWidget* w)
{
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
}

void Focus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &e);
}

QString WriteDocument(const QString& name, const char* text = kDocument)
{
    return QFileInfo(Fixture::WriteFile(TestEnv::Documents(), name, text)).canonicalFilePath();
}

Json::object& RowA1() { return Fixture::Row("actual", "a1"); }

// Whether the action of row a1 is completed in the document.
bool Completed()
{
    const Json::object* row = DataLayer::RowFind("actual", "a1");
    return row && Json::ReadBool(row->at("actions").as_array().at(0).as_object(), "completed", false);
}

// What the document holds where each kind of editor writes.
QString Stored(const QString& where)
{
    if (!DataLayer::RowFind("actual", "a1"))
        return QStringLiteral("(the row has gone: another document was opened)");
    if (where == "note")
        return Json::ReadString(RowA1(), "note");
    if (where == "grid cell")
        return Json::ReadString(RowA1(), "reference");
    if (where == "actions grid")
        return Json::ReadString(RowA1().at("actions").as_array().at(0).as_object(), "description");
    if (where == "template list")
        return Json::ReadString(*Quillmont::TemplateFind("t1"), "name");
    return QString();
}

// Opens the editor of a list on a cell and types text into it, as the
// user leaves it: open, not committed.
QLineEdit* TypeInCell(QAbstractItemView* view, const QModelIndex& cell, const QString& text)
{
    view->setCurrentIndex(cell);
    view->edit(cell);
    QLineEdit* editor = Fixture::OpenEditor(view);
    if (editor)
        editor->setText(text);
    return editor;
}

} // namespace

class TestDocumentCommands : public QObject {
    Q_OBJECT

    QString m_path;  // the file open in the main window
    QString m_other; // a second data file
    OperationsWindow* m_window = nullptr;

    MainDataViewContainer* Grid() const { return m_window->MainDataView(); }

    // Leaves text typed, and not committed, in the editor named by where.
    void TypeIn(const QString& where, const QString& text)
    {
        MainDataViewContainer* grid = Grid();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        if (where == "note") {
            QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
            Focus(note, QEvent::FocusIn);
            note->insertPlainText(text);
        } else if (where == "grid cell") {
            const QModelIndex cell = grid->Model()->index(grid->Model()->IndexOfId("a1"), 6);
            QVERIFY(TypeInCell(grid->DataViewListBox(), cell, text));
        } else if (where == "actions grid") {
            m_window->ActionsViewToggle();
            QTableView* list = m_window->ActionsDataView()->DataViewListBox();
            QCOMPARE(list->model()->rowCount(), 1);
            QVERIFY(TypeInCell(list, list->model()->index(0, 3), text));
        } else if (where == "template list") {
            // Shown without its own event loop, as a test can reach it.
            TemplatesWindow::SetModalRunner([](TemplatesWindow* d) { d->show(); });
            TemplatesWindow::ShowModal(TemplatesWindow::Instance());
            QTableView* list = TemplatesWindow::Instance()->TemplateContainer1()->TemplatesListBox();
            QVERIFY(TypeInCell(list, list->model()->index(0, 0), text));
        }
        // Nothing is committed yet: what the user sees differs from the document.
        QVERIFY(Stored(where) != text);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

private Q_SLOTS:
    void init()
    {
        CloseAll();
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        m_path = WriteDocument("current.json");
        m_other = WriteDocument("other.json");
        QVERIFY(DataLayer::PersistenceOpen(m_path));
        m_window = OperationsWindow::Existing();
        QVERIFY(m_window);
        Activate(m_window);
        QVERIFY(!DataLayer::PersistenceDirty());
        ScriptedDialogs::Instance().Reset();
    }
    void cleanup()
    {
        CloseAll();
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
        qDeleteAll(MainMenuBar::Instance().RecentFilesMenu()->actions());
    }

    void commandsWorkOnWhatIsTyped_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("outcome"); // "written": the file holds it; "asked": the question
        const char* const editors[] = {"note", "grid cell", "actions grid", "template list"};
        const struct {
            const char* command;
            const char* outcome;
        } commands[] = {{"FileSave", "written"},     {"SaveButton", "written"}, {"FileSaveAs", "written"},
                        {"FileDuplicate", "written"}, {"CSVExport", "exported"}, {"FileNew", "asked"},
                        {"FileOpen", "asked"},        {"ExamplesMenuItem", "asked"}, {"RecentFiles_1", "asked"},
                        {"FileQuit", "asked"},        {"window closed", "asked"}};
        for (const char* where : editors)
            for (const auto& c : commands)
                QTest::addRow("%s, %s", c.command, where) << where << c.command << c.outcome;
    }
    void commandsWorkOnWhatIsTyped()
    {
        QFETCH(QString, where);
        QFETCH(QString, command);
        QFETCH(QString, outcome);
        auto& dialogs = ScriptedDialogs::Instance();
        const QString saveAs = QDir(TestEnv::Documents()).filePath("saved as.json");
        QFile::remove(saveAs);
        dialogs.saveAnswers.enqueue(saveAs);
        dialogs.openAnswers.enqueue({m_other}); // read only if a command went past its question
        if (command == "FileDuplicate")
            dialogs.askAnswers.enqueue(true); // Duplicate closes the main window first
        auto* recent = new RecentMenuItemClass(m_other, 1, MainMenuBar::Instance().RecentFilesMenu());
        MainMenuBar::Instance().RecentFilesMenu()->addAction(recent);
        TypeIn(where, kTyped);
        if (QTest::currentTestFailed())
            return;

        if (command == "SaveButton") {
            // The button is enabled by an earlier edit; the typing is not one yet.
            DataLayer::SetPersistenceDirty(true);
            m_window->MainToolBar1()->SaveButton->trigger();
        }
        else if (command == "RecentFiles_1")
            recent->trigger();
        else if (command == "window closed")
            m_window->close();
        else
            QVERIFY(MainMenuBar::Dispatch(command, m_window));
        Flush();

        // The typed text is in the document, as the user's edit.
        QCOMPARE(Stored(where), kTyped);
        if (where != "template list" && DataLayer::RowFind("actual", "a1"))
            QCOMPARE(Json::ReadInt(RowA1(), "_lastSync", 0), int64_t(-1));
        if (outcome == "written") {
            const QString file = DataLayer::PersistenceFolderItem();
            QVERIFY(file != m_path || command.startsWith("FileSave") || command == "SaveButton");
            QVERIFY2(Fixture::ReadFile(file).contains(kTyped.toUtf8()), qPrintable(file));
            QVERIFY(!DataLayer::PersistenceDirty());
            QCOMPARE(dialogs.questions.size(), command == "FileDuplicate" ? 1 : 0);
        } else if (outcome == "exported") {
            QVERIFY(dialogs.questions.isEmpty());
            QVERIFY(dialogs.messages.last().startsWith("Data exported to file: "));
            // The grid's own cell shows in the export as typed.
            const QString csv = dialogs.messages.last().mid(QStringLiteral("Data exported to file: ").size());
            QCOMPARE(Fixture::ReadFile(csv).contains(kTyped.toUtf8()), where == "grid cell");
        } else {
            // The typed text counts as an unsaved change: the question is
            // asked, and Cancel keeps the window, the document and its file.
            QCOMPARE(dialogs.questions.size(), 1);
            QCOMPARE(dialogs.questions.first().message, kNotSaved);
            QVERIFY(dialogs.openRequests.isEmpty());
            QCOMPARE(OperationsWindow::Existing(), m_window);
            QVERIFY(DataLayer::PersistenceDirty());
            QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
            QVERIFY(!Fixture::ReadFile(m_path).contains(kTyped.toUtf8()));
        }
    }

    // A note typed and saved, another file opened and the first one read
    // again: the note is there.
    void noteSavedSurvivesOpeningAnotherFile()
    {
        TypeIn("note", kTyped);
        QVERIFY(MainMenuBar::Dispatch("FileSave", m_window));
        // The note area keeps the focus: what is typed next still belongs to the row.
        m_window->RowDetail()->NoteTextArea()->insertPlainText("!");
        ScriptedDialogs::Instance().askAnswers.enqueue(true); // the "!" is given up
        ScriptedDialogs::Instance().openAnswers.enqueue({m_other});
        QVERIFY(MainMenuBar::Dispatch("FileOpen", m_window));
        Flush();
        QCOMPARE(ScriptedDialogs::Instance().questions.size(), 1);
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_other);
        QVERIFY(!Json::Find(RowA1(), "note"));
        Activate(OperationsWindow::Existing());
        ScriptedDialogs::Instance().openAnswers.enqueue({m_path});
        QVERIFY(MainMenuBar::Dispatch("FileOpen", OperationsWindow::Existing()));
        Flush();
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
        QCOMPARE(Stored("note"), kTyped);
        QCOMPARE(ScriptedDialogs::Instance().questions.size(), 1);
    }

    void refusedValueStopsTheCommand_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("focusLost"); // the message box takes the focus, as a real one does
        for (const char* where : {"grid amount", "actions due date"}) {
            for (const char* command : {"FileSave", "FileOpen", "CSVExport", "window closed"})
                QTest::addRow("%s, %s", command, where) << where << command << false;
            QTest::addRow("FileSave, %s, message box takes the focus", where) << where << "FileSave" << true;
        }
    }
    void refusedValueStopsTheCommand()
    {
        QFETCH(QString, where);
        QFETCH(QString, command);
        QFETCH(bool, focusLost);
        auto& dialogs = ScriptedDialogs::Instance();
        MainDataViewContainer* grid = Grid();
        grid->SelectListRow(grid->Model()->IndexOfId("a1"));
        QAbstractItemView* view = grid->DataViewListBox();
        QModelIndex cell = grid->Model()->index(grid->Model()->IndexOfId("a1"), 9);
        if (where == "actions due date") {
            m_window->ActionsViewToggle();
            view = m_window->ActionsDataView()->DataViewListBox();
            cell = view->model()->index(0, 1);
        }
        QLineEdit* editor = TypeInCell(view, cell, QStringLiteral("soon 12abc"));
        QVERIFY(editor);
        if (focusLost) {
            dialogs.whileMessageShown = [editor](const QString&) {
                if (editor)
                    Focus(editor, QEvent::FocusOut);
            };
        }
        const QByteArray before = Fixture::ReadFile(m_path);
        dialogs.openAnswers.enqueue({m_other});

        if (command == "window closed")
            m_window->close();
        else
            QVERIFY(MainMenuBar::Dispatch(command, m_window));
        Flush();
        dialogs.whileMessageShown = nullptr;

        // The message said why; nothing else happened: no question, no
        // dialog, no file written or exported, the window still open.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(!dialogs.messages.first().startsWith("Data exported"));
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(dialogs.openRequests.isEmpty() && dialogs.saveRequests.isEmpty());
        QCOMPARE(OperationsWindow::Existing(), m_window);
        QCOMPARE(Fixture::ReadFile(m_path), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadInt(RowA1(), "_lastSync", 0), int64_t(5));
        // The editor is open on the same cell with what was typed, to be corrected.
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("soon 12abc"));
        QCOMPARE(view->currentIndex(), cell);

        // Corrected, the same command goes through.
        open->setText(where == "grid amount" ? QStringLiteral("12") : Utils::DateShow(QDate(2024, 4, 1)));
        dialogs.messages.clear();
        QVERIFY(MainMenuBar::Dispatch("FileSave", m_window));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(!DataLayer::PersistenceDirty());
        QVERIFY(Fixture::ReadFile(m_path) != before);
    }

    // Closing the main window (after its question) brings no new one up,
    // not even through what the close commits or what is changed after it.
    void closingTheMainWindowRaisesNoOther()
    {
        TypeIn("note", kTyped);
        ScriptedDialogs::Instance().askAnswers.enqueue(true);
        QVERIFY(m_window->close());
        Flush();
        QVERIFY(!OperationsWindow::Existing());
        QCOMPARE(ScriptedDialogs::Instance().questions.size(), 1);
        QCOMPARE(Stored("note"), kTyped); // committed before the question, kept in memory
        DataLayer::SetPersistenceDirty(true);
        DataLayer::SetPersistenceDirty(false);
        AppState::MainWindowSetTitle(QStringLiteral("x.json"));
        QVERIFY(DataLayer::PersistenceSave());
        Flush();
        QVERIFY(!OperationsWindow::Existing());
        // A window made later shows the document's state.
        DataLayer::SetPersistenceDirty(true);
        OperationsWindow* fresh = OperationsWindow::Instance();
        QVERIFY(fresh->MainToolBar1()->SaveButton->isEnabled());
        QCOMPARE(fresh->windowTitle(), QStringLiteral("current.json"));
    }

    // A main window that exists but was never activated stays open while
    // another file is read: its title and the export prefix follow at once.
    void fileReadIntoAnOpenWindowNamesIt()
    {
        App::SetMainWindowActivated(false);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("current.json"));
        QCOMPARE(Utils::FilePrefix(), QStringLiteral("current"));
        QVERIFY(DataLayer::PersistenceOpen(m_other));
        QCOMPARE(OperationsWindow::Existing(), m_window);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("other.json"));
        QCOMPARE(Utils::FilePrefix(), QStringLiteral("other"));
    }

    // With no document open, nothing brings the main window up on the
    // empty start-up document.
    void noMainWindowOnTheStartUpDocument()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        QVERIFY(!DataLayer::PersistenceOpened());
        QVERIFY(MainMenuBar::Dispatch("RecenterWindowsMenuItem", nullptr));
        QVERIFY(!OperationsWindow::Existing());
        QVERIFY(ActionsWindow::Existing() && PivotWindow::Existing() && CashflowWindow::Existing());
        ConfigWindow::Instance()->RowRenumberButton_Pressed();
        QVERIFY(!OperationsWindow::Existing());
        QVERIFY(DataLayer::Persistence().empty());

        // Once a document is open, Re-center all brings its main window.
        CloseAll();
        DataLayer::PersistenceNew();
        CloseAll();
        QVERIFY(DataLayer::PersistenceOpened());
        QVERIFY(MainMenuBar::Dispatch("RecenterWindowsMenuItem", nullptr));
        QVERIFY(OperationsWindow::Existing());
    }

    // With the main window closed and the actions overview open, a tick in
    // the overview is an unsaved change: every command that replaces the
    // document, Quit and the close of that last window ask about it, from
    // the overview as from the main window. Cancel keeps the document, its
    // file and the tick; OK lets the command go on.
    void unsavedChangesAskedWithoutTheMainWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("giveUp");
        for (const char* command :
             {"FileOpen", "FileNew", "ExamplesMenuItem", "RecentFiles_1", "FileQuit", "last window closed"})
            for (const bool giveUp : {false, true})
                QTest::addRow("%s, %s", command, giveUp ? "OK" : "Cancel") << command << giveUp;
    }
    void unsavedChangesAskedWithoutTheMainWindow()
    {
        QFETCH(QString, command);
        QFETCH(bool, giveUp);
        auto& dialogs = ScriptedDialogs::Instance();
        const QByteArray before = Fixture::ReadFile(m_path);
        QVERIFY(m_window->close()); // nothing unsaved yet: closed without a question
        Flush();
        QVERIFY(!OperationsWindow::Existing());
        ActionsWindow* overview = ActionsWindow::Instance();
        Activate(overview);
        OverviewLinesModel* lines = overview->LinesModel();
        int line = -1;
        for (int i = 0; i < lines->rowCount(); ++i)
            if (lines->LineAt(i)->rowid == "a1")
                line = i;
        QVERIFY(line >= 0);
        QVERIFY(lines->setData(lines->index(line, ActionsOverview::ColCompleted), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(Completed());
        QVERIFY(DataLayer::PersistenceDirty());
        QVERIFY(dialogs.questions.isEmpty());

        auto* recent = new RecentMenuItemClass(m_other, 1, MainMenuBar::Instance().RecentFilesMenu());
        MainMenuBar::Instance().RecentFilesMenu()->addAction(recent);
        dialogs.askAnswers.enqueue(giveUp);
        dialogs.openAnswers.enqueue({m_other});
        if (command == "last window closed")
            QCOMPARE(overview->close(), giveUp);
        else
            QVERIFY(MainMenuBar::Dispatch(command, overview));
        Flush();

        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(dialogs.questions.first().message, kNotSaved);
        QCOMPARE(Fixture::ReadFile(m_path), before);
        if (!giveUp) {
            // Nothing else happened: no dialog, no window closed or opened,
            // the document with its tick under its file.
            QVERIFY(dialogs.openRequests.isEmpty() && dialogs.saveRequests.isEmpty());
            QCOMPARE(ActionsWindow::Existing(), overview);
            QVERIFY(overview->isVisible());
            QVERIFY(!OperationsWindow::Existing());
            QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
            QVERIFY(DataLayer::PersistenceDirty());
            QVERIFY(Completed());
            return;
        }
        if (command == "FileQuit" || command == "last window closed") {
            QVERIFY(!ActionsWindow::Existing());
            QVERIFY(!App::AnyWindowVisible());
        } else if (command == "FileNew") {
            QVERIFY(OperationsWindow::Existing());
            QVERIFY(!DataLayer::RowFind("actual", "a1"));
        } else {
            QVERIFY(OperationsWindow::Existing());
            QCOMPARE(DataLayer::PersistenceFolderItem(), m_other);
            QVERIFY(!Completed());
        }
    }

    // Quit with unsaved changes asks once, whether the main window is the
    // active one or only open; given up, every window closes.
    void quitAsksOnce_data()
    {
        QTest::addColumn<bool>("activated");
        QTest::newRow("main window active") << true;
        QTest::newRow("main window open, never active") << false;
    }
    void quitAsksOnce()
    {
        QFETCH(bool, activated);
        App::SetMainWindowActivated(activated);
        Activate(ActionsWindow::Instance());
        DataLayer::PersistenceMarkAsChanged(RowA1());
        ScriptedDialogs::Instance().askAnswers.enqueue(true);
        QVERIFY(MainMenuBar::Dispatch("FileQuit", ActionsWindow::Existing()));
        Flush();
        QCOMPARE(ScriptedDialogs::Instance().questions.size(), 1);
        QVERIFY(!OperationsWindow::Existing() && !ActionsWindow::Existing());
        QVERIFY(!App::AnyWindowVisible());
    }

    // Open or Examples, then the file dialog cancelled: the document is
    // closed, as the menu bar window says. Nothing brings its rows back
    // (Re-center all opens no main window, the overview lists nothing), no
    // lock holds its file, and Open reads it again as it was saved.
    void cancelledOpenClosesTheDocument_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("unsaved"); // a change given up at the question
        QTest::newRow("Open") << "FileOpen" << false;
        QTest::newRow("Open, a change given up") << "FileOpen" << true;
        QTest::newRow("Examples") << "ExamplesMenuItem" << false;
    }
    void cancelledOpenClosesTheDocument()
    {
        QFETCH(QString, command);
        QFETCH(bool, unsaved);
        auto& dialogs = ScriptedDialogs::Instance();
        const QString lock = QFileInfo(m_path).dir().filePath(".current.json.lock");
        QVERIFY(QFile::exists(lock));
        if (unsaved) {
            TypeIn("note", kTyped);
            dialogs.askAnswers.enqueue(true);
        }
        const uint64_t document = DataLayer::DocumentGeneration();
        App::SetMenuBarWindowOffered(true);
        QVERIFY(MainMenuBar::Dispatch(command, m_window)); // the open dialog is cancelled
        App::SetMenuBarWindowOffered(false);
        Flush();

        QCOMPARE(dialogs.questions.size(), unsaved ? 1 : 0);
        QCOMPARE(dialogs.openRequests.size(), 1);
        QVERIFY(!OperationsWindow::Existing());
        QVERIFY(DataLayer::DocumentGeneration() != document);
        QVERIFY(!DataLayer::PersistenceOpened());
        QVERIFY(DataLayer::PersistenceFolderItem().isEmpty());
        QVERIFY(!DataLayer::RowFind("actual", "a1"));
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(DataLayer::Realm(), QStringLiteral("NOTDEFINED"));
        QVERIFY(!QFile::exists(lock));
        QMainWindow* bar = App::MenuBarWindow();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->findChild<QLabel*>()->text(),
                 QStringLiteral("No data file is open. Use the File menu to open or create one."));
        QVERIFY(MainMenuBar::Dispatch("RecenterWindowsMenuItem", bar));
        QVERIFY(!OperationsWindow::Existing());
        QVERIFY(ActionsWindow::Existing());
        QCOMPARE(ActionsWindow::Existing()->LinesModel()->rowCount(), 0);

        // Open reads the file as it was saved.
        dialogs.openAnswers.enqueue({m_path});
        QVERIFY(MainMenuBar::Dispatch("FileOpen", ActionsWindow::Existing()));
        Flush();
        OperationsWindow* w = OperationsWindow::Existing();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("current.json"));
        QVERIFY(DataLayer::RowFind("actual", "a1"));
        QVERIFY(Stored("note").isEmpty());
        QCOMPARE(dialogs.questions.size(), unsaved ? 1 : 0);
    }

    // A sample that cannot be copied into Documents (as on a full disk):
    // the message says so, and the document open before comes back in its
    // window under its file's name, as after a read that fails.
    void sampleNotCopiedLeavesTheDocumentOpen()
    {
        const QString examples = QDir(TestEnv::Home()).filePath("Examples");
        const QString sample = Fixture::WriteFile(examples, "Sample.json", kDocument);
        QFile::remove(QDir(TestEnv::Documents()).filePath("Sample.json"));
        ScriptedDialogs::Instance().openAnswers.enqueue({sample});
        QVERIFY(App::CloseMainWindowForReplace());
        Flush();
        QVERIFY(!OperationsWindow::Existing());
        {
            FileSizeLimit small(64);
            QVERIFY(small.ok());
            QVERIFY(!DataLayer::PersistenceOpenExample(examples));
        }
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.last().startsWith("Error writing PERSISTENCE file."));
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
        OperationsWindow* w = OperationsWindow::Existing();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("current.json"));
        QVERIFY(DataLayer::RowFind("actual", "a1"));
    }

    // Save As from the main window onto one of the program's own files: the
    // message says why nothing was written; the window still names the open
    // file and its Save button still offers the edit; the file of the
    // program's own and the open data file are as they were, also once the
    // open file's lock is released.
    void saveAsOntoAFileOfTheProgramKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings file") << "settings";
        QTest::newRow("log") << "log";
        QTest::newRow("lock of the open file") << "lock";
    }
    void saveAsOntoAFileOfTheProgramKeepsTheEdit()
    {
        QFETCH(QString, kind);
        QString target;
        if (kind == "settings") {
            target = SettingsManagement::SettingsFolderItem();
        } else if (kind == "log") {
            Utils::SetLogOn(true);
            Utils::Log(QStringLiteral("a line of the log"));
            Utils::SetLogOn(false);
            target = Utils::LogFilePath();
        } else {
            target = QFileInfo(m_path).absoluteDir().filePath(".current.json.lock");
        }
        QVERIFY(QFileInfo::exists(target));
        const QByteArray before = Fixture::ReadFile(target);
        const QByteArray file = Fixture::ReadFile(m_path);
        DataLayer::PersistenceMarkAsChanged(RowA1());
        DataLayer::SetPersistenceDirty(true);
        QVERIFY(m_window->MainToolBar1()->SaveButton->isEnabled());
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.saveAnswers.enqueue(target);
        dialogs.askAnswers.enqueue(true);
        QVERIFY(MainMenuBar::Dispatch("FileSaveAs", m_window));
        Flush();
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].contains(QDir::toNativeSeparators(target)), qPrintable(dialogs.messages[0]));
        QCOMPARE(OperationsWindow::Existing(), m_window);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("current.json"));
        QVERIFY(m_window->MainToolBar1()->SaveButton->isEnabled());
        QVERIFY(DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
        if (kind == "settings") {
            // Still the settings (which the program itself may write meanwhile).
            const auto settings = Json::Parse(Fixture::ReadFile(target).toStdString());
            QVERIFY(settings && settings->is_object());
            QVERIFY(Json::Find(settings->as_object(), "lastopenedfiles"));
            QVERIFY(!Json::Find(settings->as_object(), "actual"));
        } else {
            QCOMPARE(Fixture::ReadFile(target), before);
        }
        DataLayer::ReleaseDataFile();
        QCOMPARE(Fixture::ReadFile(m_path), file);
    }

    // A recent file that cannot be read: the message says why, and the
    // document still open comes back in its window under its file's name;
    // with none open, the menu bar window says so.
    void failedRecentRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("gone") << "gone";
        QTest::newRow("damaged, no document open") << "damaged, none open";
    }
    void failedRecentRead()
    {
        QFETCH(QString, kind);
        const QString bad = Fixture::WriteFile(TestEnv::Documents(), "bad.json", "{\"actual\": [");
        auto* entry = new RecentMenuItemClass(bad, 2, MainMenuBar::Instance().RecentFilesMenu());
        MainMenuBar::Instance().RecentFilesMenu()->addAction(entry);
        if (kind == "gone")
            QVERIFY(QFile::remove(bad));
        const bool none = kind.endsWith("none open");
        if (none) {
            CloseAll();
            Fixture::ResetCoreAndSettings();
            App::SetMenuBarWindowOffered(true);
        }
        const std::string before = Json::WriteCompact(DataLayer::Persistence());
        entry->trigger();
        App::SetMenuBarWindowOffered(false);
        Flush();

        auto& dialogs = ScriptedDialogs::Instance();
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages.first().contains("bad.json"));
        QCOMPARE(Json::WriteCompact(DataLayer::Persistence()), before);
        if (none) {
            QVERIFY(!OperationsWindow::Existing());
            QVERIFY(App::MenuBarWindow() && App::MenuBarWindow()->isVisible());
            QCOMPARE(App::MenuBarWindow()->findChild<QLabel*>()->text(), QStringLiteral("No data file is open. Use the File menu to open or create one."));
            return;
        }
        QCOMPARE(DataLayer::PersistenceFolderItem(), m_path);
        OperationsWindow* w = OperationsWindow::Existing();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("current.json"));
        QCOMPARE(Utils::FilePrefix(), QStringLiteral("current"));
    }
};

QM_TEST_MAIN(TestDocumentCommands)
#include "test_document_commands.moc"
